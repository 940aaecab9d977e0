/*
 * Draws tappable idea cards and arranges a titled group of them. StoryChoices turns its items into
 * cards, reusing existing ones, and tells them which is highlighted and which are dimmed. A card
 * compares new props with old ones and starts animations for what changed; their values are
 * combined by lift(), scaleNow() and rotationNow() and read in paint(), so each animation step
 * merely asks for a repaint. Cover pictures arrive asynchronously and are matched to the latest
 * request by a counter. In StoryChoices one routine, arrange(), both measures and places, which
 * keeps the reported height and the real layout in step.
 */
#include "screens/story/idea_card.h"

#include "core/sfx.h"
#include "paint/box_shadow.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/haptics.h"
#include "ui/layout.h"
#include "ui/lerp.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/tweened.h"
#include "widgets/art_image.h"
#include "widgets/idea_art_icon.h"
#include "widgets/story_focus.h"
#include "widgets/story_picture.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

constexpr qreal kIdeaDepth = 6;
constexpr qreal kIdeaRadius = 24;
constexpr qreal kIdeaReach = 52;  // lift, enlargement and glow together

struct IdeaCardMetrics
{
    // ideaMetrics() fills these by position and all share one type, so reordering them would
    // compile and silently swap values. label is a font size, coverH the height of a cover
    // picture.
    qreal minW, maxW, minH, padX, padY, gap, label, coverH;
};

IdeaCardMetrics ideaMetrics(bool compact)
{
    return compact ? IdeaCardMetrics{86, 120, 104, 10, 10, 7, T::Type::body, 62}
                   : IdeaCardMetrics{148, 180, 132, 10, 14, 10, T::Type::subtitle, 86};
}

// The card's own colour moved 45% of the way to ink, so the ledge suits whichever colour the card
// has.
QColor ideaLedge(const QColor &color)
{
    return lerpValue(color, T::kInk, 0.45);
}

}  // namespace

// ===================================================================== IdeaCard

IdeaCard::IdeaCard(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_pop(new AnimationController(this, kPopMs, kPopReverseMs))
    , m_breath(new AnimationController(this, kBreathMs))
    , m_taps(new TapHandler(this))
    , m_icon(new IdeaArtIcon({}, this))
{
    // The icon widget stays hidden and serves as a source for paint(), which draws its image. A
    // visible child would not follow the tilt, scale and opacity of the card's painter.
    m_icon->hide();
    auto repaint = [this] { markNeedsPaint(); };
    // The tweens start at the values the props ask for, so a card created dimmed does not fade in
    // to that state.
    m_dimOpacity = std::make_unique<Tweened<qreal>>(this, m_props.dimmed ? 0.55 : 1.0, kDimMs, Curve(), repaint);
    m_dimScale = std::make_unique<Tweened<qreal>>(this, m_props.dimmed && !reduceMotion() ? 0.9 : 1.0, kDimMs, Curve(),
                                                  repaint);
    m_press = std::make_unique<Tweened<qreal>>(this, 1.0, kPressMs, Curve(), repaint);
    connect(m_pop, &AnimationController::valueChanged, this, repaint);
    connect(m_breath, &AnimationController::valueChanged, this, repaint);
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        m_press->setTarget(pressed && !reduceMotion() ? 0.94 : 1.0);
        markNeedsPaint();
    });
    // Pointer taps and activation through StoryFocus both end in tap(), so they give the same
    // feedback.
    m_taps->setOnTap([this] { tap(); });
    StoryFocus::makeActivatable(this, [this] { tap(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No animation here: a card created highlighted appears already raised.
    syncHighlight(false);
    requestBuild();
}

IdeaCard::~IdeaCard() = default;

void IdeaCard::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // StoryChoices::build() sets props on its cards every time it runs, so animations are touched
    // only when the flag really changed; otherwise a rebuild would restart the pop.
    if (old.highlighted != m_props.highlighted)
        syncHighlight(true);
    if (old.dimmed != m_props.dimmed) {
        m_dimOpacity->setTarget(m_props.dimmed ? 0.55 : 1.0);
        m_dimScale->setTarget(m_props.dimmed && !reduceMotion() ? 0.9 : 1.0);
    }
    // These four are the props sizeHint() depends on. Other changes need a repaint but no new
    // layout.
    if (old.label != m_props.label || old.compact != m_props.compact || old.cover != m_props.cover
        || old.iconSize != m_props.iconSize)
        updateGeometry();
    requestBuild();
}

void IdeaCard::mediaChanged()
{
    // Brings running motion to its end state. The dimming remains visible through opacity alone,
    // at full size; lift() and rotationNow() check the setting themselves.
    if (reduceMotion()) {
        m_breath->stop();
        m_dimScale->jumpTo(1.0);
        m_dimOpacity->jumpTo(m_props.dimmed ? 0.55 : 1.0);
    }
    Widget::mediaChanged();
}

void IdeaCard::syncHighlight(bool animate)
{
    // Jumps the pop to its end. A highlighted card still starts breathing here if motion is
    // allowed, which covers cards created highlighted.
    if (reduceMotion() || !animate) {
        m_pop->setValue(m_props.highlighted ? 1.0 : 0.0);
        if (m_props.highlighted && !reduceMotion())
            m_breath->repeat(true);
        else
            m_breath->reset();
        return;
    }
    if (m_props.highlighted) {
        m_pop->forward();
        m_breath->repeat(true);
    } else {
        m_pop->reverse();
        m_breath->reset();
    }
}

// 0 is resting and 1 is raised. easeOutBack runs past 1 before it settles, so callers must cope
// with values above 1.
qreal IdeaCard::lift() const
{
    if (reduceMotion())
        return m_props.highlighted ? 1.0 : 0.0;
    return m_pop->curved(Curve::easeOutBack(), Curve::easeOutCubic());
}

qreal IdeaCard::opacityNow() const
{
    return m_dimOpacity->value();
}

qreal IdeaCard::scaleNow() const
{
    const qreal v = lift();
    const qreal b = reduceMotion() ? 0 : m_breath->value();
    // The breath is multiplied by v, so it has no effect on a resting card. Fully raised, the
    // scale moves between 1.22 and 1.24; a press brings 1.22 down to about 1.15.
    return (1 + 0.22 * v + 0.02 * b * v) * m_press->value() * m_dimScale->value();
}

qreal IdeaCard::rotationNow() const
{
    // The tilt is in radians and straightens out as the card rises: 0.025, about 1.4 degrees,
    // becomes 0 at full lift.
    return reduceMotion() ? 0 : m_props.tilt * (1 - lift());
}

qreal IdeaCard::pictureHeight() const
{
    const IdeaCardMetrics m = ideaMetrics(m_props.compact);
    return m_props.cover ? m.coverH : 1.45 * m_props.iconSize;
}

qreal IdeaCard::labelSize() const
{
    return ideaMetrics(m_props.compact).label;
}

QSize IdeaCard::sizeHint() const
{
    const IdeaCardMetrics m = ideaMetrics(m_props.compact);
    TextPainter text(
        {.text = m_props.label, .style = T::fun(labelSize(), {.color = T::kInk}), .alignment = Qt::AlignHCenter});
    text.layout(m.maxW - 2 * m.padX);
    // A cover asks for the full inner width, so cards with covers come out at maxW. Without one,
    // an icon size of 34 gives 49.3; with a label 90 wide that makes 110 with padding, raised to
    // the minimum of 148.
    const qreal picture = m_props.cover ? m.maxW - 2 * m.padX : 1.45 * m_props.iconSize;
    const qreal w = std::clamp(std::max(picture, text.width()) + 2 * m.padX, m.minW, m.maxW);
    // For that card with a label 30 high, 28 + 49.3 + 10 + 30 = 117.3, so the minimum of 132 wins.
    const qreal h = std::max(m.minH, 2 * m.padY + pictureHeight() + m.gap + text.height());
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize IdeaCard::minimumSizeHint() const
{
    return sizeHint();
}

void IdeaCard::build()
{
    m_icon->setProps({.emoji = m_props.emoji, .text = m_props.label, .size = 1.45 * m_props.iconSize});
    m_icon->resize(QSizeF(1.45 * m_props.iconSize, 1.45 * m_props.iconSize).toSize());
    // Without a callback the card is inert in every respect: taps, keyboard focus, cursor and the
    // state given to assistive technology.
    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Semantics::set(this, {.label = m_props.label, .enabled = enabled, .onTap = m_props.onTap});
    // The raised card and its glow are painted beyond the widget's own rectangle, so that room is
    // declared on all sides.
    setOverflow(QMargins(int(kIdeaReach), int(kIdeaReach), int(kIdeaReach), int(kIdeaReach)));
    loadCover();
    markNeedsPaint();
}

void IdeaCard::loadCover()
{
    const QString source = m_props.cover.value_or(QString());
    // build() calls this each time, so an unchanged source must keep the picture it has.
    if (source == m_coverSource)
        return;
    m_coverSource = source;
    m_cover = QImage();
    // Counted up even when the new source is empty, so that a picture still on its way for the old
    // source is dropped on arrival.
    const int generation = ++m_coverGeneration;
    if (source.isEmpty())
        return;
    QPointer<IdeaCard> self(this);
    // The lambda captures nothing and takes its data as parameters. Those are copied into the
    // coroutine and outlive the suspension, whereas captures would vanish with the lambda object
    // when loadCover() returns.
    auto load = [](QPointer<IdeaCard> card, QString url, int gen) -> QCoro::Task<> {
        const QImage picture = co_await storyLoadPicture(url);
        // The card may have been deleted during the wait, so the pointer is tested before the
        // counter is read through it.
        if (!card || gen != card->m_coverGeneration)
            co_return;
        card->m_cover = picture;
        card->markNeedsPaint();
    };
    load(self, source, generation);
}

void IdeaCard::tap()
{
    // The activation set up in the constructor does not depend on a callback being there, so that
    // is checked here.
    if (!m_props.onTap)
        return;
    Haptics::selectionClick();
    Sfx::tap();
    m_props.onTap();
}

void IdeaCard::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const IdeaCardMetrics m = ideaMetrics(m_props.compact);
    const qreal v = lift();
    const QRectF box(QPointF(0, 0), QSizeF(size()));

    painter.save();
    painter.setOpacity(std::clamp(opacityNow(), 0.0, 1.0));
    // Moves the origin to the card's centre, raised by up to 8, so that rotation and scaling turn
    // about the middle. The translation after them puts the card's own coordinates back.
    painter.translate(box.center() + QPointF(0, -8 * v));
    painter.rotate(qRadiansToDegrees(rotationNow()));
    painter.scale(scaleNow(), scaleNow());
    painter.translate(-box.center());

    BoxDecoration face = T::sticker(m_props.color, kIdeaDepth, kIdeaRadius, {.ledge = ideaLedge(m_props.color)});
    if (v > 0) {
        // Clamped because lift() can exceed 1. At 0.5 the glow has alpha 89, a blur of 17 and a
        // spread of 2.
        const qreal strength = std::clamp(v, 0.0, 1.0);
        face.shadows.append(BoxShadow{.color = T::withAlpha(T::kGold, int(255 * 0.7 * strength)),
                                      .blurRadius = 34 * strength,
                                      .spread = 4 * strength});
    }
    face.paint(painter, box);

    // The picture, then the label, centred.
    TextPainter text(
        {.text = m_props.label, .style = T::fun(labelSize(), {.color = T::kInk}), .alignment = Qt::AlignHCenter});
    // Laid out for the real width, which can be narrower than the hint when StoryChoices squeezes
    // cards into a row.
    text.layout(box.width() - 2 * m.padX);
    const qreal pictureH = pictureHeight();
    const qreal contentH = pictureH + m.gap + text.height();
    // Centred, but not closer to the top than the padding. In a box 132 high with content of 89.3,
    // the picture starts at 21.35.
    qreal y = box.top() + std::max(m.padY, (box.height() - contentH) / 2);
    if (m_props.cover) {
        const QRectF pic(box.left() + m.padX, y, box.width() - 2 * m.padX, pictureH);
        QPainterPath clip;
        clip.addRoundedRect(pic, 10, 10);
        painter.save();
        // Intersecting keeps a clip already set on the painter, and the surrounding save and
        // restore limit the rounded clip to the picture.
        painter.setClipPath(clip, Qt::IntersectClip);
        if (!m_cover.isNull()) {
            storyDrawCover(painter, pic, m_cover);
        } else {
            painter.fillRect(pic, KidPalette::kArtPlaceholder[1]);
        }
        painter.restore();
    } else {
        m_icon->ensureBuilt();
        // Rendered at the target's pixel ratio, so the icon stays sharp on dense screens.
        const QImage icon = m_icon->renderPainted(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        const QMargins over = m_icon->overflow();
        // The image includes the icon's overflow, so the target is widened by the same margins and
        // the icon itself fills the pictureH square.
        painter.drawImage(QRectF(box.center().x() - pictureH / 2 - over.left(), y - over.top(),
                                 pictureH + over.left() + over.right(), pictureH + over.top() + over.bottom()),
                          icon);
    }
    y += pictureH + m.gap;
    text.paint(painter, QPointF(box.left() + m.padX, y));
    // Drawn before restore(), so the ring tilts and grows with the card. Its radius is 4 larger,
    // like its distance, to run parallel to the corners.
    if (hasFocus())
        StoryFocus::paintRing(painter, box.adjusted(-4, -4, 4, 4), kIdeaRadius + 4);
    painter.restore();
}

// ================================================================= StoryChoices

StoryChoices::StoryChoices(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_title(new TextBlock({}, this))
{
    m_gap = std::make_unique<Tweened<qreal>>(this, 14.0, kGapMs, Curve(), [this] {
        // Only the large row uses the animated gap; the wrapped layout has fixed spacing and needs
        // no new arrangement per step.
        if (m_props.large)
            arrange(width(), true);
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and wrapped rows could not
    // claim their height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

StoryChoices::~StoryChoices() = default;

void StoryChoices::setProps(Props props)
{
    m_props = std::move(props);
    updateGeometry();
    requestBuild();
}

qreal StoryChoices::gap() const
{
    return m_gap->value();
}

void StoryChoices::build()
{
    const DeviceLayout layout = layoutOf(this);
    const qreal screenW = media().size.width();
    const bool phone = layout == DeviceLayout::phone;
    // A large group scales its icons with the screen: 6% of 800 is 48, kept between 32 and 61.
    const qreal iconSize = m_props.large ? std::clamp(0.06 * screenW, 32.0, 61.0) : (phone ? 29.0 : 34.0);
    m_title->setProps({.text = m_props.title,
                       .style = T::display(std::clamp(0.032 * screenW, 21.0, 37.0), {.color = T::kText}),
                       .alignment = Qt::AlignHCenter,
                       .heading = true});
    // Surplus cards are removed from the end and the rest reused, so a card keeps its running
    // animations across rebuilds.
    while (m_cards.size() > m_props.items.size())
        delete m_cards.takeLast();
    for (qsizetype i = 0; i < m_props.items.size(); ++i) {
        const Item &item = m_props.items[i];
        // Matching is by text, so items with the same text are highlighted together.
        const bool highlighted = m_props.highlighted && *m_props.highlighted == item.text;
        // The callback holds its own copies of onPick and the text, so it does not depend on the
        // item staying in place. Without onPick it stays empty, which makes the card inert.
        // Dimming applies to the cards that do not match an existing highlight.
        IdeaCard::Props card{
            .emoji = item.emoji,
            .label = item.text,
            .color = kPalette[(i + 1) % kPalette.size()],
            .tilt = i % 2 == 0 ? -0.025 : 0.025,
            .iconSize = iconSize,
            .compact = phone,
            .onTap = m_props.onPick ? std::function<void()>([pick = m_props.onPick, text = item.text] { pick(text); })
                                    : std::function<void()>(),
            .highlighted = highlighted,
            .dimmed = m_props.highlighted.has_value() && *m_props.highlighted != item.text,
            .cover = m_props.cover,
        };
        if (i < m_cards.size()) {
            m_cards[i]->setProps(card);
        } else {
            auto *w = new IdeaCard(card, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            w->show();
            m_cards.append(w);
        }
    }
    for (qsizetype i = 1; i < m_cards.size(); ++i)
        QWidget::setTabOrder(m_cards[i - 1], m_cards[i]);
    // The wider gap makes room for the enlarged card.
    m_gap->setTarget(m_props.highlighted ? 36.0 : 14.0);
    arrange(width(), true);
    updateGeometry();
}

// Returns the total height for a width. With apply false nothing is moved, which lets
// heightForWidth() use it as a measurement.
int StoryChoices::arrange(int width, bool apply) const
{
    const DeviceLayout layout = layoutOf(this);
    const int titleH = m_title->heightForWidth(width);
    if (apply)
        m_title->setGeometry(0, 0, width, titleH);
    int y = titleH;
    if (m_cards.isEmpty())
        return y;
    if (m_props.large) {
        y += layout == DeviceLayout::phoneLandscape ? 30 : 28;
        const qreal rowW = std::min<qreal>(520, width);
        const qreal gap = m_gap->value();
        // Equal shares of a row at most 520 wide. Three cards get 164 each at a gap of 14 and
        // about 149 at a gap of 36, so the shares shrink while the gap opens.
        const qreal share = (rowW - gap * (m_cards.size() - 1)) / m_cards.size();
        qreal rowH = 0;
        for (IdeaCard *card : m_cards)
            rowH = std::max<qreal>(rowH, card->sizeHint().height());
        qreal x = (width - rowW) / 2;
        for (IdeaCard *card : m_cards) {
            const qreal w = std::min<qreal>(share, card->sizeHint().width());
            if (apply)
                card->setGeometry(QRectF(x + (share - w) / 2, y, w, rowH).toRect());
            x += share + gap;
        }
        return int(std::ceil(y + rowH));
    }
    // A centred wrap.
    const int spacing = layout == DeviceLayout::phone ? 8 : 16;
    const int runSpacing = layout == DeviceLayout::phone ? 10 : 16;
    y += 16;
    QList<QList<IdeaCard *>> runs{{}};
    int runW = 0;
    for (IdeaCard *card : m_cards) {
        const int w = card->sizeHint().width();
        // The first card of a run is accepted even if it is too wide, so no run stays empty. With
        // a width of 340, spacing of 16 and cards of 148, two make 312 and the third would reach
        // 476, so it starts a new run.
        if (!runs.last().isEmpty() && runW + spacing + w > width) {
            runs.append(QList<IdeaCard *>());
            runW = 0;
        }
        runW += (runs.last().isEmpty() ? 0 : spacing) + w;
        runs.last().append(card);
    }
    for (const auto &run : runs) {
        int total = 0, h = 0;
        for (IdeaCard *card : run) {
            total += card->sizeHint().width();
            h = std::max(h, card->sizeHint().height());
        }
        total += spacing * int(run.size() - 1);
        int x = (width - total) / 2;
        for (IdeaCard *card : run) {
            const QSize s = card->sizeHint();
            if (apply)
                card->setGeometry(x, y, s.width(), h);
            x += s.width() + spacing;
        }
        y += h + runSpacing;
    }
    // Takes off the spacing added after the last run; there is at least one, as the case without
    // cards returned earlier.
    return y - runSpacing;
}

QSize StoryChoices::sizeHint() const
{
    // 520 is the widest the large row gets.
    const int w = m_props.large ? 520 : 600;
    return {w, heightForWidth(w)};
}

int StoryChoices::heightForWidth(int width) const
{
    return arrange(width, false);
}

void StoryChoices::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    arrange(width(), true);
}
