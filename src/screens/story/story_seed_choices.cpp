/*
 * Shows story openings as picture cards under a headline, with a button for another set when the
 * child is younger. StorySeedChoices::build() matches its cards to the controller's visible seeds,
 * and arrange() both measures and places them, so the reported height and the real layout agree.
 * Each card paints its own picture and texts; heightAt() sets the texts up just as paint() does,
 * and the two must change together. While a choice is being made the cards get no callback, which
 * disables them.
 */
#include "screens/story/story_seed_choices.h"

#include "core/sfx.h"
#include "paint/text_painter.h"
#include "story/story_controller.h"
#include "theme/tokens.h"
#include "ui/haptics.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/task_guard.h"
#include "widgets/art_image.h"
#include "widgets/kid_button.h"
#include "widgets/story_focus.h"
#include "widgets/story_picture.h"
#include "widgets/text_block.h"

#include <QPainter>

namespace {

constexpr qreal kSeedDepth = 4;
constexpr qreal kSeedRadius = 16;
constexpr qreal kSeedBorder = 2.2;
constexpr qreal kSeedGap = 5;
constexpr int kSeedCardGap = 10;

BoxDecoration seedFace()
{
    return T::sticker(T::kCreamTop, kSeedDepth, kSeedRadius, {.borderW = kSeedBorder, .ledge = T::kTan});
}

TextStyle seedLabelStyle()
{
    return T::sans(T::Type::fine, {.color = T::kMuted, .weight = 700});
}

TextStyle seedTitleStyle(bool compact)
{
    return T::fun(compact ? T::Type::small : T::Type::subtitle, {.color = T::kText});
}

}  // namespace

// ================================================================ StorySeedCard

StorySeedCard::StorySeedCard(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_taps(new TapHandler(this))
{
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        markNeedsPaint();
    });
    // Touch and keyboard both go through tap(), so they share its check, haptics and sound.
    m_taps->setOnTap([this] { tap(); });
    StoryFocus::makeActivatable(this, [this] { tap(); });
    requestBuild();
}

void StorySeedCard::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // Only another seed drops the picture for build() to fetch anew; a changed callback or size
    // keeps it.
    if (!(old.seed == m_props.seed))
        m_picture = QImage();
    requestBuild();
}

qreal StorySeedCard::pictureHeight(qreal width) const
{
    // At a width of 200 the picture would be 136 high: it stays so on a normal card, and a compact
    // one cuts it to 86.
    return std::min(0.68 * width, m_props.compact ? 86.0 : 220.0);
}

int StorySeedCard::heightAt(int width) const
{
    TextPainter label({.text = m_props.seed.label(), .style = seedLabelStyle(), .alignment = Qt::AlignHCenter});
    // The 12 is a margin of 6 on each side, matching the x of 6 in paint(). At another width the
    // text could wrap differently and the height would be wrong.
    label.layout(width - 12);
    TextPainter title(
        {.text = m_props.seed.title(), .style = seedTitleStyle(m_props.compact), .alignment = Qt::AlignHCenter});
    title.layout(width - 12);
    // For a normal card 200 wide this is 136 + 5 + 10 = 151 plus both text heights, rounded up so
    // the last line is not cut.
    return int(std::ceil(pictureHeight(width) + kSeedGap + label.height() + title.height() + 10));
}

void StorySeedCard::build()
{
    if (m_picture.isNull())
        m_picture = storyAssetImage(m_props.seed.imageKey());
    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    // Takes a disabled card out of the tab order, and also stops its keys, because
    // makeActivatable() tests this policy.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Semantics::set(this, {.label = m_props.seed.accessibleLabel(), .enabled = enabled, .onTap = m_props.onTap});
    // The face paints beyond the widget's box, so that margin is declared, rounded up to whole
    // pixels to cover fractional edges.
    const QMarginsF over = seedFace().overflow();
    setOverflow(QMargins(int(std::ceil(over.left())), int(std::ceil(over.top())), int(std::ceil(over.right())),
                         int(std::ceil(over.bottom()))));
    markNeedsPaint();
}

void StorySeedCard::tap()
{
    // setProps() replaces the callback at once, but the tap handler is disabled only in build(). A
    // tap in between ends here, since calling an empty std::function throws.
    if (!m_props.onTap)
        return;
    Haptics::selectionClick();
    Sfx::tap();
    m_props.onTap();
}

void StorySeedCard::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    const BoxDecoration face = seedFace();
    face.paint(painter, box);
    painter.save();
    // The clip keeps the picture and the pressed tint within the rounded inner face. It is lifted
    // before the veil of a disabled card, which covers the whole face, and before the ring, which
    // lies outside it.
    painter.setClipPath(face.innerShape(box));
    const QRectF pic(box.left(), box.top(), box.width(), pictureHeight(box.width()));
    storyDrawCover(painter, pic, m_picture);
    qreal y = pic.bottom() + kSeedGap;
    TextPainter label({.text = m_props.seed.label(), .style = seedLabelStyle(), .alignment = Qt::AlignHCenter});
    label.layout(box.width() - 12);
    label.paint(painter, QPointF(6, y));
    y += label.height();
    TextPainter title(
        {.text = m_props.seed.title(), .style = seedTitleStyle(m_props.compact), .alignment = Qt::AlignHCenter});
    title.layout(box.width() - 12);
    title.paint(painter, QPointF(6, y));
    if (m_pressed)
        painter.fillRect(box, T::withAlpha(T::kText, 22));
    painter.restore();
    if (!m_props.onTap) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::withAlpha(T::kCreamTop, 110));
        painter.drawPath(face.shape(box));
    }
    // The rectangle grows by 3 and paintRing() keeps its stroke of 3 inside it, so the ring runs
    // just outside the card, with the radius going from 16 to 19.
    if (hasFocus())
        StoryFocus::paintRing(painter, box.adjusted(-3, -3, 3, 3), kSeedRadius + 3);
}

// ============================================================= StorySeedChoices

StorySeedChoices::StorySeedChoices(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
    , m_title(new TextBlock({}, this))
    , m_rotate(
          new KidButton({.label = QStringLiteral("换一组"), .icon = KI::repeat, .kind = KidButtonKind::quiet}, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a Qt layout would not ask heightForWidth(), and wrapped titles or a second
    // row would not get their height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void StorySeedChoices::setProps(Props props)
{
    m_props = props;
    requestBuild();
}

void StorySeedChoices::build()
{
    StorySessionController *c = m_props.controller;
    if (!c)
        return;
    const DeviceLayout layout = layoutOf(this);
    const bool younger = c->younger();
    const qreal screenW = media().size.width();
    const QString headline = c->showMicCoach() && younger ? QStringLiteral("点话筒说，也可以选图")
                                                          : QStringLiteral("选一个故事开头");
    m_title->setProps({.text = headline,
                       .style = T::display(std::clamp(0.032 * screenW, 21.0, 37.0), {.color = T::kText}),
                       .alignment = Qt::AlignHCenter,
                       .heading = true});
    const bool busy = c->choosingSeed();
    m_rotate->setVisible(younger);
    m_rotate->setProps({.label = QStringLiteral("换一组"),
                        .icon = KI::repeat,
                        .kind = KidButtonKind::quiet,
                        .onTap = busy ? std::function<void()>() : std::function<void()>([c] { c->rotateStorySeeds(); }),
                        .minHeight = layout == DeviceLayout::phoneLandscape ? 48.0 : 64.0,
                        .minWidth = 64,
                        .compact = layout == DeviceLayout::phoneLandscape});

    const QList<StorySeed> seeds = c->visibleSeeds();
    // Cards are reused by position: going from 4 seeds to 3 deletes the last card and gives the
    // others new props.
    while (m_cards.size() > seeds.size())
        delete m_cards.takeLast();
    QPointer<QWidget> self(this);
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        // Copied, because the callback that captures it lives on after the list is gone.
        const StorySeed seed = seeds[i];
        StorySeedCard::Props card{
            .seed = seed,
            .compact = layout == DeviceLayout::phoneLandscape,
            .onTap = busy ? std::function<void()>() : std::function<void()>([self, c, seed] {
                if (self)
                    TaskGuard::launch(self, c->chooseStorySeed(seed));
            }),
        };
        if (i < m_cards.size()) {
            m_cards[i]->setProps(card);
        } else {
            auto *w = new StorySeedCard(card, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            w->show();
            m_cards.append(w);
        }
    }
    // The tab chain is set anew at each build, since cards come and go: the button first when it
    // is visible, then the cards in order.
    QWidget *previous = younger ? static_cast<QWidget *>(m_rotate) : nullptr;
    for (StorySeedCard *card : m_cards) {
        if (previous)
            QWidget::setTabOrder(previous, card);
        previous = card;
    }
    updateGeometry();
    // Placed directly, because new cards at an unchanged size bring no resize event and would stay
    // unplaced.
    arrange(width(), true);
}

int StorySeedChoices::arrange(int width, bool apply) const
{
    const int w = std::min(width, kMaxWidth);
    const int left = (width - w) / 2;
    const bool younger = m_props.controller && m_props.controller->younger();
    const int titleH = m_title->heightForWidth(w);
    int headH = titleH;
    if (younger) {
        const QSize rotate = m_rotate->sizeHint();
        // The taller of the two sets the head's height and the other is centred: a title of 30
        // beside a button of 64 sits at y 17.
        headH = std::max(titleH, rotate.height());
        if (apply) {
            m_title->setGeometry(left, (headH - titleH) / 2, w - rotate.width() - 8, titleH);
            m_rotate->setGeometry(left + w - rotate.width(), (headH - rotate.height()) / 2, rotate.width(),
                                  rotate.height());
        }
    } else if (apply) {
        m_title->setGeometry(left, 0, w, titleH);
    }
    int y = headH + 6;
    const int perRow = younger ? 2 : 3;
    // For a w of 320, two across are (320 - 10) / 2 = 155 wide and three across (320 - 20) / 3 =
    // 100.
    const int cardW = younger ? (w - kSeedCardGap) / 2 : (w - 2 * kSeedCardGap) / 3;
    for (qsizetype start = 0; start < m_cards.size(); start += perRow) {
        const qsizetype end = std::min<qsizetype>(start + perRow, m_cards.size());
        const int count = int(end - start);
        int rowH = 0;
        // The whole row takes the height of its tallest card, so bottom edges line up when one
        // title wraps.
        for (qsizetype i = start; i < end; ++i)
            rowH = std::max(rowH, m_cards[i]->heightAt(cardW));
        const int rowW = count * cardW + (count - 1) * kSeedCardGap;
        // Centres a row that is not full: a single card of 155 in 320 starts 82 from the left
        // edge.
        int x = left + (w - rowW) / 2;
        for (qsizetype i = start; i < end; ++i) {
            if (apply)
                m_cards[i]->setGeometry(x, y, cardW, rowH);
            x += cardW + kSeedCardGap;
        }
        y += rowH + kSeedCardGap;
    }
    // Each row adds a gap below itself; the one after the last row is taken off again.
    return y - kSeedCardGap;
}

QSize StorySeedChoices::sizeHint() const
{
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

int StorySeedChoices::heightForWidth(int width) const
{
    // Measures without moving a child, so a layout may ask for several widths in turn.
    return arrange(width, false);
}

void StorySeedChoices::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    arrange(width(), true);
}
