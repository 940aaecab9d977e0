/*
 * Shows the celebration page for one finished book. The constructor looks the book up and creates
 * the child widgets only when it exists; build() then hands them text, cover and button widths,
 * place() turns the current size into boxes, and tick() turns animation progress into cover
 * geometry and repaints. One controller drives the cover, the stars and the sticker, with a
 * different slice of its run for each. The boxes stored by place() are what tick() and the star
 * layer work from, so place() has to run before either shows anything useful. When the book is
 * missing, the page only sends the user home.
 */
#include "screens/story/finish_screen.h"

#include "core/sfx.h"
#include "data/app_state.h"
#include "paint/blur.h"
#include "paint/box_shadow.h"
#include "paint/text_painter.h"
#include "story/services.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/after_first_show.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/hero.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "widgets/collectible_icon.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/kid_icon.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/paint_layer.h"
#include "widgets/round_button.h"
#include "widgets/story_book_cover.h"
#include "widgets/story_theme_watch.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// In radians, about 8 degrees anticlockwise; it is converted where the painter needs degrees.
constexpr qreal kFinishStickerTurn = -0.1396;

qreal finishStickerDiameter(DeviceLayout layout)
{
    switch (layout) {
    case DeviceLayout::phone:
        return 57;
    case DeviceLayout::phoneLandscape:
        return 69;
    default:
        return 105;
    }
}

// build() passes this size to the mascot and place() uses it for the mascot's geometry and the
// room left to the bubble, so both must read it from here to agree. The default case serves the
// upright phone.
QSizeF finishMascotSize(DeviceLayout layout)
{
    switch (layout) {
    case DeviceLayout::tablet:
        return {230, 220};
    case DeviceLayout::tabletPortrait:
        return {110, 100};
    case DeviceLayout::phoneLandscape:
        return {108, 94};
    default:
        return {83, 84};
    }
}

// The largest cover box of the kit's aspect inside a box.
QRectF finishCoverIn(const QRectF &box)
{
    // kAspect is width over height, so the tighter side decides. Were it 0.75, a 300 by 300 box
    // would be limited by its height and give a 225 by 300 cover, centred in the box.
    const qreal w = std::min(box.width(), box.height() * StoryBookCover::kAspect);
    const qreal h = w / StoryBookCover::kAspect;
    return {box.center().x() - w / 2, box.center().y() - h / 2, w, h};
}

}  // namespace

// =================================================================== StarBurst

QPainterPath FinishScreen::StarBurst::star(QPointF centre, qreal radius, qreal rotation)
{
    QPainterPath path;
    // Eight corners, 45 degrees apart, alternate between the full radius and 0.38 of it, which
    // yields four points. A radius of 10 puts the inner corners 3.8 from the centre.
    for (int k = 0; k < 8; ++k) {
        const qreal angle = k * M_PI / 4 + rotation;
        const qreal r = k % 2 == 0 ? radius : 0.38 * radius;
        const QPointF p = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (k == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// A pure function of progress and size, with positions relative to the area's own top left corner.
// Both ends of the range give an empty list, so nothing is drawn before the burst or once it has
// finished.
QList<FinishScreen::StarBurst::Star> FinishScreen::StarBurst::starsAt(double t, QSizeF area)
{
    QList<Star> stars;
    if (t <= 0 || t >= 1)
        return stars;
    // Quick fade in, slow fade out, meeting at full strength at t = 0.2. At t = 0.1 the opacity is
    // 0.5, and at t = 0.6 it is back down to 0.5.
    const double fade = t < 0.2 ? t / 0.2 : (1 - t) / 0.8;
    const QPointF c(area.width() / 2, area.height() / 2);
    const qreal longest = std::max(area.width(), area.height());
    static constexpr std::array<qreal, 3> kRing{1.0, 0.82, 0.66};
    for (int i = 0; i < 8; ++i) {
        // Odd stars are turned a further 0.18 radians, about 10 degrees, so the ring looks less
        // regular.
        const qreal theta = 2 * M_PI * i / 8 + (i % 2 == 1 ? 0.18 : 0);
        // Stars start at 35% of their final distance rather than in the centre. With a longest
        // side of 400 the first star travels from 86.8 to 248, and the second, on the 0.82 ring,
        // ends near 203.
        const qreal distance = longest * 0.62 * (0.35 + 0.65 * t) * kRing[size_t(i % 3)];
        // The larger stars are those with i divisible by 3, which are also the ones on the
        // outermost ring. All shrink to 70% of their size by the end.
        stars.append({.centre = c + QPointF(std::cos(theta) * distance, std::sin(theta) * distance),
                      .radius = (i % 3 == 0 ? 11.0 : 7.0) * (1 - 0.3 * t),
                      .rotation = i + 0.6 * M_PI * t,
                      .cream = i % 2 == 1,
                      .opacity = fade});
    }
    return stars;
}

void FinishScreen::StarBurst::paint(QPainter &painter, const QRectF &area, double t, const QColor &color)
{
    const QList<Star> stars = starsAt(t, area.size());
    if (stars.isEmpty())
        return;
    // The empty case has returned already, so save() and restore() stay paired. The translation
    // turns the area-relative centres into painter coordinates.
    painter.save();
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Star &s : stars) {
        const QPainterPath path = star(s.centre, s.radius, s.rotation);
        const QColor fill = s.cream ? T::kCream : color;
        // A soft glow, then the star itself.
        BoxShadow glow{.color = T::withAlpha(fill, int(255 * std::clamp(0.55 * s.opacity, 0.0, 1.0))),
                       .blurRadius = 12};
        glow.paint(painter, QRectF(s.centre - QPointF(s.radius, s.radius), QSizeF(2 * s.radius, 2 * s.radius)),
                   s.radius);
        painter.setOpacity(std::clamp(s.opacity, 0.0, 1.0));
        painter.setBrush(fill);
        painter.drawPath(path);
        // Back to full opacity, or the next star's glow would be faded twice.
        painter.setOpacity(1);
    }
    painter.restore();
}

// ================================================================ FinishScreen

FinishScreen::FinishScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_celebration(new AnimationController(this, kCelebrationMs))
    , m_theme(new StoryThemeWatch(this))
{
    m_content = new QWidget;
    m_scene = new KidScene({.child = m_content, .bg = SceneBg::nightWash, .maxTextScale = 1.3}, this);
    // m_found is settled here. The child pointers below stay null when the book is missing, which
    // is why the other methods test m_found before they use them.
    AppState *app = RootScope::appStateOf(this);
    const BookPtr book = app ? app->bookById(m_props.bookId) : nullptr;
    m_found = book != nullptr;
    if (m_found) {
        m_header = new KidHeader({.onBack = [this] { navigate(QString(Routes::childHome)); },
                                  .title = QStringLiteral("完成啦"),
                                  .backLabel = QStringLiteral("返回")},
                                 m_content);
        m_mascot = new Mascot({.mood = Mood::cheer, .onTap = [this] { speakLine(); }, .idle = true}, m_content);
        m_bubble = new GuideBubble({.onTap = [this] { speakLine(); }}, m_content);
        // The cover flies in from (and out to) the other pages that show this
        // book's cover. A flight hides its ends with an opacity effect of its
        // own, so the rise's fade sits on a holder around the cover.
        m_coverHolder = new QWidget(m_content);
        m_cover = new StoryBookCover({}, m_coverHolder);
        Hero::setTag(m_cover, StoryBookCover::heroTag(m_props.bookId));
        // A widget holds one graphics effect at a time, and installing another deletes the first.
        // Keeping the fade on the holder leaves the cover's own slot free for the flight.
        m_coverFade = new QGraphicsOpacityEffect(m_coverHolder);
        m_coverHolder->setGraphicsEffect(m_coverFade);
        // Created after the header, mascot, bubble and cover, so the stars are stacked above them,
        // and before the buttons, which stay on top. The layer fills the content area from its
        // origin, so m_coverBox can be used in it unchanged.
        m_burst = new PaintLayer(m_content, [this](QPainter &painter, const QRectF &) {
            if (reduceMotion())
                return;
            StarBurst::paint(painter, m_coverBox, burstProgress(), m_theme->theme().accent());
        });
        // The layer lies over the back button, the mascot and the bubble and would otherwise
        // swallow their taps.
        m_burst->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without collectibles m_sticker stays null, and place() and tick() check for that. Only
        // the first collectible is drawn.
        if (!m_props.collectibles.isEmpty()) {
            m_sticker = new PaintLayer(m_content, [this](QPainter &painter, const QRectF &rect) {
                const DeviceLayout layout = layoutOf(this);
                const bool phone = layout == DeviceLayout::phone;
                const Collectible &first = m_props.collectibles.first();
                const qreal d = finishStickerDiameter(layout);
                const double s = stickerProgress();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setOpacity(std::clamp(s, 0.0, 1.0));
                // Shifting to the centre, scaling and shifting back makes the group grow about its
                // middle. At s = 0.5 it is half opaque, at 96% of its size and 5 below its resting
                // place.
                const qreal scale = 0.92 + 0.08 * s;
                painter.translate(rect.center() + QPointF(0, 10 * (1 - s)));
                painter.scale(scale, scale);
                painter.translate(-rect.center());
                TextPainter text(
                    {.text = QStringLiteral("获得") + first.name,
                     .style = T::sans(phone ? T::Type::body : T::Type::subtitle, {.color = T::kCream, .weight = 800})});
                text.layout();
                // On a phone the badge sits left of the text, elsewhere above it. With d = 57 and
                // text 80 wide the phone group is 57 + 11 + 80 = 148 wide; with d = 105 and text
                // 20 high the other form is 105 + 12 + 20 = 137 high.
                const qreal groupW = phone ? d + 11 + text.width() : std::max(d, text.width());
                const qreal groupH = phone ? std::max(d, text.height()) : d + 12 + text.height();
                const QPointF origin = rect.center() - QPointF(groupW / 2, groupH / 2);
                const QRectF badge(phone ? origin.x() : rect.center().x() - d / 2,
                                   phone ? rect.center().y() - d / 2 : origin.y(), d, d);
                painter.save();
                painter.translate(badge.center());
                painter.rotate(qRadiansToDegrees(kFinishStickerTurn));
                // The circle is centred on the origin after the translation, so the badge turns
                // about its own middle, with shadow and ledge turning along.
                const QRectF circle(-d / 2, -d / 2, d, d);
                BoxShadow{.color = T::withAlpha(KidPalette::kFinishShadow, 119),
                          .offset = QPointF(0, 14),
                          .blurRadius = 23}
                    .paint(painter, circle, d / 2);
                painter.setPen(Qt::NoPen);
                painter.setBrush(T::kAmberLedge);
                painter.drawEllipse(circle.translated(0, 6));
                const qreal border = phone ? 3 : 4;
                painter.setBrush(T::kHoney);
                painter.setPen(QPen(T::kInk, border));
                // The pen is centred on the outline, so the ellipse is inset by half the border to
                // keep the outer edge at d. For d = 57 and a border of 3, the ellipse is 54 across
                // and the ring reaches 57.
                painter.drawEllipse(circle.adjusted(border / 2, border / 2, -border / 2, -border / 2));
                const KI icon = CollectibleIcon::iconFor(first.icon);
                const QSizeF box = KidIcon::boxSize(icon, 0.54 * d);
                KidIcon::paintIcon(painter, icon, 0.54 * d, KidPalette::kFinishIcon,
                                   QPointF(-box.width() / 2, -box.height() / 2));
                // Ends the turn, so the text below is drawn upright and in the layer's coordinates
                // again.
                painter.restore();
                const QPointF textAt = phone ? QPointF(badge.right() + 11, rect.center().y() - text.height() / 2)
                                             : QPointF(rect.center().x() - text.width() / 2, badge.bottom() + 12);
                text.paint(painter, textAt);
            });
            m_sticker->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The sticker's words are painted, not held by a text widget, so the label has to be
            // given to assistive technology separately.
            Semantics::set(m_sticker, {.role = QAccessible::StaticText,
                                       .label = QStringLiteral("获得") + m_props.collectibles.first().name});
        }
        // isMini picks both labels and the second button's destination: the shelf for a mini book,
        // the child's home for others.
        const bool mini = book->isMini;
        const QString id = m_props.bookId;
        m_listen = new KidButton(
            {.label = mini ? QStringLiteral("听我的故事") : QStringLiteral("听完整故事"),
             .icon = KI::play,
             .onTap = [this, id] { navigate(Routes::bookRead(id) + QStringLiteral("?from=finish&listen=1")); }},
            m_content);
        m_shelf = new KidButton(
            {.label = mini ? QStringLiteral("去书架") : QStringLiteral("放进书架"),
             .icon = KI::book,
             .kind = KidButtonKind::cream,
             .onTap = [this, mini] { navigate(mini ? QString(Routes::shelf) : QString(Routes::childHome)); }},
            m_content);
        // Each call places its second widget after its first, so the pairs must be made in this
        // order to give back, mascot, bubble, listen, shelf.
        QWidget::setTabOrder(m_header->backButton(), m_mascot);
        QWidget::setTabOrder(m_mascot, m_bubble);
        QWidget::setTabOrder(m_bubble, m_listen);
        QWidget::setTabOrder(m_listen, m_shelf);
    }
    connect(m_celebration, &AnimationController::valueChanged, this, [this] { tick(); });
    // A change in the app state leads to a new build(), which picks up another nickname or notices
    // that the book has gone.
    if (app)
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    requestBuild();
}

FinishScreen::~FinishScreen() = default;

void FinishScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// The cover rises over the first 0.4667 of the 900 ms, which is 420 ms.
double FinishScreen::coverProgress() const
{
    return m_celebration->interval(0, 0.4667, Curve::easeOutCubic());
}

// Runs from 450 to 750 ms, so the sticker waits until the cover has settled.
double FinishScreen::stickerProgress() const
{
    return m_celebration->interval(0.5, 0.8333, Curve::easeOut());
}

// Runs from 210 ms to the end, overlapping the cover's rise. It reaches 1 with the controller,
// where starsAt() returns no stars.
double FinishScreen::burstProgress() const
{
    return m_celebration->interval(0.2333, 1.0, Curve::easeOutCubic());
}

// The one source of the sentence for the bubble, the mascot's label and the narrator, so what is
// shown and what is spoken agree.
QString FinishScreen::line() const
{
    AppState *app = RootScope::appStateOf(this);
    const Child *child = app ? app->activeChild() : nullptr;
    return (child ? child->nickname : QString()) + QStringLiteral("，你把故事讲成一本书啦！");
}

void FinishScreen::speakLine()
{
    if (Services *services = RootScope::servicesOf(this))
        services->narrator()->speak(line());
}

void FinishScreen::afterFirstShow()
{
    if (!m_found) {
        // Nothing to celebrate: the book is gone (deleted, or a wrong id).
        if (!m_leaving) {
            // build() shares this flag. It can run again on any app notification, and the flag
            // keeps it from navigating home a second time.
            m_leaving = true;
            navigate(QString(Routes::childHome));
        }
        return;
    }
    // With reduced motion the controller goes straight to its end: cover and sticker at rest, no
    // stars. The sound and the spoken line are played either way.
    if (reduceMotion())
        m_celebration->setValue(1.0);
    else
        m_celebration->forward(0.0);
    Sfx::celebrate();
    speakLine();
}

// Covers reduced motion being switched on while the celebration is running.
void FinishScreen::mediaChanged()
{
    if (reduceMotion())
        m_celebration->setValue(1.0);
    Widget::mediaChanged();
}

void FinishScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap outside the controls completes the celebration.
    m_celebration->setValue(1.0);
    // Accepted, so the press does not travel on to the parent widget.
    event->accept();
}

void FinishScreen::navigate(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}

void FinishScreen::build()
{
    if (!m_found)
        return;
    AppState *app = RootScope::appStateOf(this);
    const BookPtr book = app ? app->bookById(m_props.bookId) : nullptr;
    if (!book) {
        // The book went away while shown.
        if (!m_leaving) {
            m_leaving = true;
            navigate(QString(Routes::childHome));
        }
        return;
    }
    const DeviceLayout layout = layoutOf(this);
    // app cannot be null here: without it book would be null too, and the method would have
    // returned above.
    const Child *child = app->activeChild();
    const QString nickname = child ? child->nickname : QString();
    const QSizeF mascot = finishMascotSize(layout);
    // This passes a whole new set of props, so mood, tap handler and idle are repeated from the
    // constructor.
    m_mascot->setProps({.mood = Mood::cheer,
                        .onTap = [this] { speakLine(); },
                        .width = mascot.width(),
                        .height = mascot.height(),
                        .idle = true,
                        .label = line()});
    m_bubble->setProps({.text = line(), .onTap = [this] { speakLine(); }});
    m_cover->setProps({.title = book->title, .coverUrl = book->coverAsset(), .author = nickname});
    const bool phone = layout == DeviceLayout::phone;
    // Starts from the button's present props to keep its label, icon and callback, and changes
    // only the widths. The minimum of 190 matches the one in place().
    for (KidButton *button : {m_listen, m_shelf}) {
        KidButton::Props p = button->props();
        p.fullWidth = phone;
        p.minWidth = phone ? 0 : 190;
        button->setProps(p);
    }
    // Comes after the props, because the size hints and the bubble's height depend on them.
    place();
    tick();
}

void FinishScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_scene->setGeometry(rect());
    place();
}

void FinishScreen::place()
{
    // The scene is sized first, since the size of its child m_content is read below.
    m_scene->setGeometry(rect());
    if (!m_found)
        return;
    const DeviceLayout layout = layoutOf(this);
    const bool phone = layout == DeviceLayout::phone;
    const QRectF area(QPointF(0, 0), QSizeF(m_content->size()));
    const qreal headerH = m_header->sizeHint().height();
    m_header->setGeometry(QRectF(0, 0, area.width(), headerH).toRect());
    const qreal gap = layout == DeviceLayout::tablet || layout == DeviceLayout::tabletPortrait ? 19 : phone ? 13 : 8;
    // Buttons at the bottom.
    const qreal buttonGap = phone ? 7 : 16;
    const QSize listen = m_listen->sizeHint();
    const QSize shelf = m_shelf->sizeHint();
    const qreal buttonH = std::max(listen.height(), shelf.height());
    const qreal bottom = area.bottom() - 4;
    if (phone) {
        // Two equal halves: a width of 375 gives 184 each, the second starting at 191.
        const qreal each = (area.width() - buttonGap) / 2;
        m_listen->setGeometry(QRectF(0, bottom - buttonH, each, buttonH).toRect());
        m_shelf->setGeometry(QRectF(each + buttonGap, bottom - buttonH, each, buttonH).toRect());
    } else {
        // The pair is centred. For a width of 1000 and hints of 200 and 160, the widths are 200
        // and 190 and the left edge is at 297.
        const qreal lw = std::max<qreal>(190, listen.width());
        const qreal sw = std::max<qreal>(190, shelf.width());
        const qreal left = (area.width() - lw - sw - buttonGap) / 2;
        m_listen->setGeometry(QRectF(left, bottom - buttonH, lw, buttonH).toRect());
        m_shelf->setGeometry(QRectF(left + lw + buttonGap, bottom - buttonH, sw, buttonH).toRect());
    }
    // What remains between header and buttons, with a gap on both sides. For a bottom of 796,
    // header 60, gap 19 and buttons 56, it starts at 79 and is 642 high.
    const QRectF body(0, headerH + gap, area.width(), bottom - buttonH - gap - (headerH + gap));
    const QSizeF mascot = finishMascotSize(layout);
    const bool bubbleUnder = layout == DeviceLayout::tablet || layout == DeviceLayout::phoneLandscape;
    const qreal stickerD = finishStickerDiameter(layout);
    const bool sticker = m_sticker != nullptr;

    // Places mascot and bubble inside a box: bubble underneath in the column layouts, beside the
    // mascot in the stacked ones.
    auto placeGreeting = [&](const QRectF &box) {
        if (bubbleUnder) {
            const qreal bubbleW = std::min<qreal>(box.width(), 300);
            const qreal bubbleH = m_bubble->heightForWidth(int(bubbleW));
            const qreal total = mascot.height() + 10 + bubbleH;
            // Centred vertically, but held at the box's top when the pair is taller than the box.
            // A mascot of 220 and a bubble of 90 make 320, so a box of 500 leaves 90 above.
            const qreal top = box.top() + std::max<qreal>(0, (box.height() - total) / 2);
            m_mascot->setGeometry(
                QRectF(box.center().x() - mascot.width() / 2, top, mascot.width(), mascot.height()).toRect());
            m_bubble->setGeometry(
                QRectF(box.center().x() - bubbleW / 2, top + mascot.height() + 10, bubbleW, bubbleH).toRect());
        } else {
            // On a phone 375 wide the bubble gets 375 - 83 - 5 = 287 and the row fills the width.
            // On wider screens the 420 limit applies and the row is centred.
            const qreal bubbleW = std::min<qreal>(box.width() - mascot.width() - 5, 420);
            const qreal bubbleH = m_bubble->heightForWidth(int(bubbleW));
            const qreal rowW = mascot.width() + 5 + bubbleW;
            const qreal left = box.center().x() - rowW / 2;
            m_mascot->setGeometry(QRectF(left, box.top(), mascot.width(), mascot.height()).toRect());
            m_bubble->setGeometry(
                QRectF(left + mascot.width() + 5, box.top() + (mascot.height() - bubbleH) / 2, bubbleW, bubbleH)
                    .toRect());
        }
    };

    // Stacked layouts: greeting, then cover, then on a phone a strip for the sticker. The strip is
    // taken off the cover's height: 57 + 20 = 77 plus a gap of 13.
    if (layout == DeviceLayout::phone || layout == DeviceLayout::tabletPortrait) {
        const qreal greetH = mascot.height();
        placeGreeting(QRectF(body.left(), body.top(), body.width(), greetH));
        qreal rest = body.height() - greetH - gap;
        qreal stickerH = 0;
        if (sticker && phone) {
            stickerH = std::max<qreal>(stickerD + 20, 60);
            rest -= stickerH + gap;
        }
        const QRectF coverArea(body.left(), body.top() + greetH + gap, body.width(), rest);
        QRectF coverMax = phone ? QRectF(0, 0, std::min<qreal>(252, coverArea.width()),
                                         std::min<qreal>(416, coverArea.height()))
                                : QRectF(0, 0, 0.52 * coverArea.width(), std::min<qreal>(665, coverArea.height()));
        coverMax.moveCenter(coverArea.center());
        m_coverBox = finishCoverIn(coverMax);
        if (sticker) {
            if (phone) {
                m_stickerBox = QRectF(body.left(), coverArea.bottom() + gap, body.width(), stickerH);
            } else {
                const qreal w = 0.2 * coverArea.width();
                const qreal h = stickerD + 60;
                // The factors place the box at 98% of the free width and 67.5% of the free height.
                // Its left edge falls at 0.784 of the area's width, while the cover, at most 0.52
                // wide and centred, ends by 0.76, so the two stay apart.
                m_stickerBox = QRectF(coverArea.left() + (coverArea.width() - w) * (1 + 0.96) / 2,
                                      coverArea.top() + (coverArea.height() - h) * (1 + 0.35) / 2, w, h);
            }
        }
    } else {
        // Side by side columns in the ratio 85 : 100 : 68, the last one dropped without a sticker.
        // A body 1050 wide with gaps of 19 leaves 1012 for 253 shares, so a unit is 4 and the
        // columns are 340, 400 and 272.
        const qreal shares = 85 + 100 + (sticker ? 68 : 0);
        const qreal unit = (body.width() - gap * (sticker ? 2 : 1)) / shares;
        const QRectF greet(body.left(), body.top(), 85 * unit, body.height());
        const QRectF coverArea(greet.right() + gap, body.top(), 100 * unit, body.height());
        placeGreeting(greet);
        QRectF coverMax(0, 0, coverArea.width(), std::min<qreal>(600, 0.98 * coverArea.height()));
        coverMax.moveCenter(coverArea.center());
        m_coverBox = finishCoverIn(coverMax);
        if (sticker)
            m_stickerBox = QRectF(coverArea.right() + gap, body.top(), 68 * unit, body.height());
    }
    m_burst->setGeometry(area.toRect());
    if (m_sticker)
        m_sticker->setGeometry(m_stickerBox.toRect());
    // The cover's geometry derives from m_coverBox, so a new box has to be applied at the current
    // progress.
    tick();
}

void FinishScreen::tick()
{
    if (!m_found)
        return;
    const double c = reduceMotion() ? 1.0 : coverProgress();
    // The cover starts at 95% of its size and 12 below its place. Halfway it is at 97.5% and 6
    // below.
    const qreal scale = 0.95 + 0.05 * c;
    const QSizeF size = m_coverBox.size() * scale;
    const QPointF centre = m_coverBox.center() + QPointF(0, 12 * (1 - c));
    // The holder leaves room for the cover's shadows, which fade with it.
    const QRect coverRect = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect();
    // The overflow is read on the next line, so the cover has to be built by then.
    m_cover->ensureBuilt();
    const QMargins reach = m_cover->overflow();
    // The holder grows by the margins and the cover is offset by the same amount inside it, so the
    // cover lands on coverRect. With margins of 20 and a cover at (100, 200), the holder is at
    // (80, 180) and the cover at (20, 20) within it.
    m_coverHolder->setGeometry(coverRect.marginsAdded(reach));
    m_cover->setGeometry(QRect(QPoint(reach.left(), reach.top()), coverRect.size()));
    // At rest the effect is switched off, which spares Qt the offscreen rendering an enabled
    // effect needs.
    m_coverFade->setEnabled(c < 1.0);
    m_coverFade->setOpacity(c);
    // Stars and sticker read their progress while painting, so a repaint is enough to move them
    // on.
    m_burst->markNeedsPaint();
    if (m_sticker)
        m_sticker->markNeedsPaint();
}

// Defined here because the header only declares PaintLayer, and the conversion to QWidget needs
// its full definition.
QWidget *FinishScreen::sticker() const
{
    return m_sticker;
}
