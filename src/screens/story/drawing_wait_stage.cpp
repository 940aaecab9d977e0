/*
 * Keeps a child busy while a picture is being made, with a looping scene of a guide, a swinging
 * brush badge and stars to tap. One looping controller drives the motion: each value it reports
 * runs tick(), which gives the stars new targets, calls place() to move everything and repaints
 * the badge. Taps go from a star to tapStar(), which raises the count behind the counter text and
 * the glow and lights that star for a while. build() fills in texts and sizes before place()
 * measures them. Under reduce motion the loop rests, so taps and their timers call tick()
 * themselves.
 */
#include "screens/story/drawing_wait_stage.h"

#include "base/clock.h"
#include "core/sfx.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/haptics.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/tweened.h"
#include "widgets/art_image.h"
#include "widgets/indeterminate.h"
#include "widgets/kid_icon.h"
#include "widgets/mascot.h"
#include "widgets/paint_layer.h"
#include "widgets/story_focus.h"
#include "widgets/story_picture.h"
#include "widgets/story_theme_watch.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

// The note card's greatest width; the column around it may be 40 px wider.
constexpr qreal kWaitNoteMax = 460;

// A place as a fraction of the free travel from the centre: -1 puts the star against the left or
// top edge, 1 against the right or bottom one.
struct WaitStarSpot
{
    qreal x, y;
};
// Indexed by the star's position, so it needs one entry for each star the stage creates.
constexpr std::array<WaitStarSpot, 5> kWaitStarSpots{
    {{-0.78, -0.64}, {0.76, -0.58}, {-0.76, 0.56}, {0.78, 0.52}, {0.0, -0.78}}};

// waitSizesFor() fills these by order, not by name, so a new or moved field must be matched in
// each of its returns.
struct WaitSizes
{
    qreal guide, headline, note, badge, badgeIcon, progress;
    bool stars;
};

WaitSizes waitSizesFor(DeviceLayout layout)
{
    switch (layout) {
    case DeviceLayout::phone:
        return {116, T::Type::titleLarge, T::Type::bodyLarge, 38, 18, 190, true};
    // The low landscape screen has no stars, and build() and place() then drop the counter as
    // well.
    case DeviceLayout::phoneLandscape:
        return {78, T::Type::titleLarge, T::Type::bodyLarge, 38, 18, 190, false};
    default:
        return {162, T::Type::display, T::Type::title, 48, 22, 250, true};
    }
}

}  // namespace

// ============================================================== DrawingWaitStar

DrawingWaitStar::DrawingWaitStar(int position, std::function<void(int)> onTap, QWidget *parent)
    : Widget(parent)
    , m_position(position)
    , m_onTap(std::move(onTap))
    , m_taps(new TapHandler(this))
{
    auto repaint = [this] { markNeedsPaint(); };
    // Both start at 0.92, the opacity tick() gives an unlit star and the middle of its pulse, so a
    // new star does not fade in.
    m_scale = std::make_unique<Tweened<qreal>>(this, 0.92, kSettleMs, Curve(), repaint);
    m_opacity = std::make_unique<Tweened<qreal>>(this, 0.92, kSettleMs, Curve(), repaint);
    // The tap's swell shows under reduce motion too.
    m_scale->setAlwaysRun(true);
    m_opacity->setAlwaysRun(true);
    // Touch, keyboard and assistive technology share this one action, so a tap counts the same
    // whichever way it comes.
    auto act = [this] {
        if (m_onTap)
            m_onTap(m_position);
    };
    m_taps->setOnTap(act);
    StoryFocus::makeActivatable(this, act);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    // A lit star paints outside its 48 px box: at scale 1.45 the circle's outer edge lies 24 ×
    // 1.45 = 34.8 px from the centre, about 11 px past the box.
    setOverflow(QMargins(12, 12, 12, 12));
    Semantics::set(this, {.label = kLabel, .onTap = act});
}

DrawingWaitStar::~DrawingWaitStar() = default;

void DrawingWaitStar::setTarget(qreal scale, qreal opacity)
{
    m_scale->setTarget(scale);
    m_opacity->setTarget(opacity);
}

qreal DrawingWaitStar::scaleNow() const
{
    return m_scale->value();
}

qreal DrawingWaitStar::opacityNow() const
{
    return m_opacity->value();
}

void DrawingWaitStar::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = m_scale->value();
    painter.setOpacity(std::clamp(m_opacity->value(), 0.0, 1.0));
    // With the origin in the middle, the star swells evenly on all sides instead of from its top
    // left corner.
    painter.translate(kSize / 2.0, kSize / 2.0);
    painter.scale(s, s);
    const QRectF circle(-kSize / 2.0 + 1, -kSize / 2.0 + 1, kSize - 2, kSize - 2);
    painter.setBrush(T::withAlpha(T::kWhite, 140));
    painter.setPen(QPen(T::withAlpha(T::kInk, 89), 2));
    painter.drawEllipse(circle);
    // Shape and colour follow different remainders, so neighbours differ: position 0 is an amber
    // star, 2 a violet star and 3 amber sparkles.
    const KI icon = m_position % 2 == 0 ? KI::star : KI::sparkles;
    const QColor color = m_position % 3 == 0 ? T::kAmber : T::kViolet;
    const QSizeF box = KidIcon::boxSize(icon, 20);
    KidIcon::paintIcon(painter, icon, 20, color, QPointF(-box.width() / 2, -box.height() / 2));
    if (hasFocus())
        StoryFocus::paintRing(painter, circle.adjusted(-4, -4, 4, 4), kSize / 2.0 + 4);
}

// ============================================================= DrawingWaitStage

DrawingWaitStage::DrawingWaitStage(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_loop(new AnimationController(this, kLoopMs))
    , m_theme(new StoryThemeWatch(this))
{
    Widget::setOverflowBoundary(this);
    // Created before the guide and the texts, the stars lie beneath them where they overlap.
    for (int i = 0; i < 5; ++i) {
        auto *star = new DrawingWaitStar(
            i, [this](int position) { tapStar(position); }, this);
        m_stars.append(star);
    }
    m_guideBox = new QWidget(this);
    m_glow = new PaintLayer(m_guideBox, [this](QPainter &painter, const QRectF &rect) {
        QColor accent = m_theme->theme().accent();
        // Read at each repaint, so tapStar() only has to mark the glow dirty to brighten it.
        accent.setAlphaF(glowOpacity());
        QRadialGradient gradient(rect.center(), rect.width() / 2);
        gradient.setColorAt(0.2, accent);
        gradient.setColorAt(1.0, T::withAlpha(accent, 0));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(rect);
    });
    m_mascot = new Mascot({.mood = Mood::think}, m_guideBox);
    m_badge = new PaintLayer(m_guideBox, [this](QPainter &painter, const QRectF &rect) {
        const WaitSizes sizes = waitSizesFor(layoutOf(this));
        const qreal v = reduceMotion() ? 0 : m_loop->value();
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal d = sizes.badge;
        painter.translate(rect.center());
        // Swings up to 0.18 radians, about 10 degrees, each way and twice per loop; with v at 0
        // under reduce motion it stands straight.
        painter.rotate(qRadiansToDegrees(0.18 * std::sin(4 * M_PI * v)));
        const QRectF circle(-d / 2, -d / 2, d, d);
        painter.setPen(Qt::NoPen);
        // The ledge goes first, 3 px lower, so that only its bottom rim shows under the disc.
        painter.setBrush(T::kAmberLedge);
        painter.drawEllipse(circle.translated(0, 3));
        painter.setBrush(T::kSun);
        painter.setPen(QPen(T::kInk, 2.5));
        // Inset by half the pen's width, which keeps the outline within the badge's diameter.
        painter.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
        const QSizeF icon = KidIcon::boxSize(KI::brush, sizes.badgeIcon);
        KidIcon::paintIcon(painter, KI::brush, sizes.badgeIcon, T::kInk,
                           QPointF(-icon.width() / 2, -icon.height() / 2));
    });
    // The glow and the badge overlap the guide, and its taps must pass through them.
    m_glow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_headline = new TextBlock({}, this);
    m_noteCard = new PaintLayer(this, [](QPainter &painter, const QRectF &rect) {
        T::sticker(T::kCreamTop, 4, 16).paint(painter, rect);
    });
    // A child of the card, so hiding the card hides the text too.
    m_note = new TextBlock({}, m_noteCard);
    m_progress = new Indeterminate({.label = QStringLiteral("正在出图")}, this);
    m_counter = new TextBlock({}, this);
    connect(m_loop, &AnimationController::valueChanged, this, [this] { tick(); });
    // A new theme can change the fallback artwork as well as the paper and accent colours, so the
    // picture is looked up again before the repaint.
    connect(m_theme, &StoryThemeWatch::changed, this, [this] {
        loadBackground();
        markNeedsPaint();
    });
    requestBuild();
}

DrawingWaitStage::~DrawingWaitStage() = default;

void DrawingWaitStage::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Slow wins over redraw when both are set.
QString DrawingWaitStage::headlineFor(bool slow, bool redraw)
{
    return slow ? kSlowHeadline : redraw ? kRedrawHeadline : kHeadline;
}

QString DrawingWaitStage::counterFor(int taps)
{
    if (taps < 1)
        return QStringLiteral("点点旁边的星星，帮画笔加魔法");
    return QStringLiteral("已收集 ") + QString::number(taps) + QStringLiteral(" 颗画笔魔法星");
}

// Starts at 0.28 and gains 0.08 per tap: 3 taps give 0.52, and from 9 taps on it stays at 1, the
// highest alpha a colour takes.
qreal DrawingWaitStage::glowOpacity() const
{
    return std::min(0.28 + 0.08 * m_tappedStars, 1.0);
}

// Several taps on one star leave several entries in the list; the set merges them.
QSet<int> DrawingWaitStage::litStars() const
{
    return QSet<int>(m_lit.begin(), m_lit.end());
}

void DrawingWaitStage::afterFirstShow()
{
    syncMotion();
}

void DrawingWaitStage::mediaChanged()
{
    syncMotion();
    Widget::mediaChanged();
}

// Run on first show and whenever the media settings change. The parked value does not show, as
// tick(), place() and the badge each test reduce motion themselves.
void DrawingWaitStage::syncMotion()
{
    if (reduceMotion()) {
        m_loop->setValue(0.25);
        tick();
        return;
    }
    // A loop that is already running is left alone, so a settings change does not make the stars
    // jump back to the start.
    if (!m_loop->isAnimating())
        m_loop->repeat();
}

void DrawingWaitStage::tapStar(int position)
{
    Haptics::selectionClick();
    Sfx::magic();
    ++m_tappedStars;
    // Each tap adds its own entry and timer, and each timer removes one entry. Tapped at 0 and 500
    // ms, a star loses one entry at 700 but stays lit until 1200.
    m_lit.append(position);
    QPointer<DrawingWaitStage> self(this);
    Clock::instance().singleShot(kLitMs, this, [self, position] {
        if (!self)
            return;
        self->m_lit.removeOne(position);
        self->tick();
    });
    m_counter->setText(counterFor(m_tappedStars));
    m_glow->markNeedsPaint();
    // Lights the star at once, without waiting for the loop, and lays out again because the new
    // counter text may need another height.
    tick();
}

// A lit star swells to 1.45 and fades to 0.35. The others pulse between 0.80 and 1.04, each
// shifted by 1.3 radians per position so they do not move together, or rest at 1 under reduce
// motion.
void DrawingWaitStage::tick()
{
    const bool still = reduceMotion();
    const qreal v = m_loop->value();
    const QSet<int> lit = litStars();
    for (DrawingWaitStar *star : m_stars) {
        const int i = star->position();
        const qreal a = 2 * M_PI * v + 1.3 * i;
        if (lit.contains(i))
            star->setTarget(1.45, 0.35);
        else
            star->setTarget(still ? 1.0 : 0.92 + 0.12 * std::sin(a), 0.92);
    }
    place();
    m_badge->markNeedsPaint();
}

void DrawingWaitStage::loadBackground()
{
    const QString source = m_props.backgroundUrl.value_or(ArtImage::assetPath(m_theme->theme().artKey()));
    // build() comes here every time, so an unchanged source must not load again or blank the
    // picture.
    if (source == m_backgroundSource)
        return;
    m_backgroundSource = source;
    m_background = QImage();
    // Numbers the request, so that a slow older load cannot replace a newer picture: if a second
    // source is asked for, the first result arrives with number 1 against 2 and is dropped.
    const int generation = ++m_backgroundGeneration;
    QPointer<DrawingWaitStage> self(this);
    // Everything is passed as an argument because a coroutine keeps its parameters but not the
    // lambda's captures, which would be gone with this function while the load still waits.
    auto load = [](QPointer<DrawingWaitStage> stage, QString url, int gen) -> QCoro::Task<> {
        const QImage picture = co_await storyLoadPicture(url);
        // The stage may have been destroyed during the wait, so the pointer is tested before its
        // generation is read.
        if (!stage || gen != stage->m_backgroundGeneration)
            co_return;
        stage->m_background = picture;
        stage->markNeedsPaint();
    };
    load(self, source, generation);
}

void DrawingWaitStage::build()
{
    const WaitSizes sizes = waitSizesFor(layoutOf(this));
    m_mascot->setProps({.mood = Mood::think,
                        .onTap = m_props.onMascotTap,
                        .width = sizes.guide,
                        .height = sizes.guide,
                        .idle = !reduceMotion()});
    m_headline->setProps({.text = headlineFor(m_props.slow, m_props.redraw),
                          .style = T::display(sizes.headline, {.color = T::kText}),
                          .alignment = Qt::AlignHCenter,
                          .heading = true});
    // A note of nothing but spaces counts as empty and hides the card; place() trims it the same
    // way and leaves no gap for it.
    const QString note = m_props.note.trimmed();
    m_noteCard->setVisible(!note.isEmpty());
    m_note->setProps({.text = QStringLiteral("「") + note + QStringLiteral("」"),
                      .style = T::fun(sizes.note, {.color = T::kText, .height = 1.35}),
                      .alignment = Qt::AlignHCenter,
                      .maxLines = 3});
    m_progress->setProps({.label = QStringLiteral("正在出图"), .width = sizes.progress});
    m_counter->setProps({.text = counterFor(m_tappedStars),
                         .style = T::sans(T::Type::body, {.color = T::kText, .weight = 600}),
                         .alignment = Qt::AlignHCenter});
    m_counter->setVisible(sizes.stars);
    for (DrawingWaitStar *star : m_stars)
        star->setVisible(sizes.stars);
    loadBackground();
    place();
    markNeedsPaint();
}

void DrawingWaitStage::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

// Runs on every step of the loop as well as on build and resize. It first sums the heights of the
// visible parts, then walks down the same parts with the same gaps, so a part added to one half
// must be added to the other.
void DrawingWaitStage::place()
{
    const WaitSizes sizes = waitSizesFor(layoutOf(this));
    const bool still = reduceMotion();
    const qreal v = m_loop->value();
    const qreal w = width();
    const qreal h = height();
    // The stars around the edges.
    for (DrawingWaitStar *star : m_stars) {
        const int i = star->position();
        // Drifts 7 px up and down in the same phase as the pulse in tick(), so a star is largest
        // at its lowest point.
        const qreal dy = still ? 0 : 7 * std::sin(2 * M_PI * v + 1.3 * i);
        const WaitStarSpot spot = kWaitStarSpots[size_t(i)];
        // In a 400 px wide stage the first star gets 176 × 0.22, so its left edge is at about 39
        // px.
        star->move(QPointF((w - DrawingWaitStar::kSize) / 2 * (1 + spot.x),
                           (h - DrawingWaitStar::kSize) / 2 * (1 + spot.y) + dy)
                       .toPoint());
    }
    // The centred column.
    const qreal colW = std::min<qreal>(w - 32, kWaitNoteMax + 40);
    // Half as large again as the guide, to leave room for the glow: 116 px gives a 174 px box with
    // 29 px on each side.
    const qreal guideBox = sizes.guide * 1.5;
    const qreal headH = m_headline->heightForWidth(int(colW));
    const QString note = m_props.note.trimmed();
    const qreal noteW = std::min<qreal>(kWaitNoteMax, colW);
    // The 28 and 20 are the card's padding, 14 px at each side and 10 px above and below, as used
    // again when the note is placed.
    const qreal noteTextH = note.isEmpty() ? 0 : m_note->heightForWidth(int(noteW - 28));
    const qreal noteH = note.isEmpty() ? 0 : noteTextH + 20;
    // The bar has a fixed size and no size hint.
    const qreal progressH = m_progress->height();
    const qreal counterH = sizes.stars ? m_counter->heightForWidth(int(colW)) : 0;
    const qreal gap = 12;
    const qreal total = guideBox + gap + headH + (noteH > 0 ? gap + noteH : 0) + gap + progressH
                        + (counterH > 0 ? gap + counterH : 0);
    // Centred while it fits; a column that is too tall starts 8 px from the top and runs over the
    // bottom.
    qreal y = std::max<qreal>(8, (h - total) / 2);
    const qreal left = (w - colW) / 2;
    m_guideBox->setGeometry(QRectF((w - guideBox) / 2, y, guideBox, guideBox).toRect());
    m_glow->setGeometry(m_guideBox->rect());
    const qreal inset = (guideBox - sizes.guide) / 2;
    m_mascot->setGeometry(QRectF(inset, inset, sizes.guide, sizes.guide).toRect());
    const qreal bob = still ? 0 : 4.5 * std::sin(2 * M_PI * v);
    // The extra 8 px leave 4 px around the disc, enough for the ledge 3 px below it.
    const qreal badgeBox = sizes.badge + 8;
    const qreal badgeRight = inset + sizes.guide + 6;
    // A positive bob lifts the badge, by at most 4.5 px.
    const qreal badgeBottom = inset + sizes.guide - 6 - bob;
    m_badge->setGeometry(QRectF(badgeRight - badgeBox + 4, badgeBottom - badgeBox + 4, badgeBox, badgeBox).toRect());
    m_badge->raise();
    y += guideBox + gap;
    m_headline->setGeometry(QRectF(left, y, colW, headH).toRect());
    y += headH;
    if (noteH > 0) {
        y += gap;
        m_noteCard->setGeometry(QRectF((w - noteW) / 2, y, noteW, noteH).toRect());
        m_note->setGeometry(QRectF(14, 10, noteW - 28, noteTextH).toRect());
        y += noteH;
    }
    y += gap;
    m_progress->move(QPointF((w - m_progress->width()) / 2, y).toPoint());
    y += progressH;
    if (counterH > 0) {
        y += gap;
        m_counter->setGeometry(QRectF(left, y, colW, counterH).toRect());
    }
}

// Paints three layers: solid paper, the faint picture once it has loaded, and a wash that keeps
// the texts readable. Until then the paper and the wash stand alone.
void DrawingWaitStage::paint(QPainter &painter)
{
    const StoryTheme theme = m_theme->theme();
    const QColor paper = theme.paper();
    painter.fillRect(rect(), paper);
    if (!m_background.isNull()) {
        painter.save();
        painter.setOpacity(m_props.backgroundUrl ? 0.22 : 0.16);
        storyDrawCover(painter, QRectF(rect()), m_background);
        painter.restore();
    }
    const qreal radius = 0.85 * std::min(width(), height());
    // The radius is held at 1 or more so that the gradient stays valid in a stage without size.
    QRadialGradient wash(QRectF(rect()).center(), std::max<qreal>(1, radius));
    // The wash covers 72 percent in the middle and 90 percent at the rim, tinted with the accent,
    // so the picture shows most behind the guide. Beyond the radius the rim colour carries on to
    // the corners.
    wash.setColorAt(0, T::withAlpha(paper, int(255 * 0.72)));
    wash.setColorAt(1, T::withAlpha(T::over(theme.accent(), 46, paper), int(255 * 0.9)));
    painter.fillRect(rect(), wash);
}
