/*
 * Carries the working parts of the child's book shelf: resuming a draft, the step text and sync
 * badge of a draft, the grid arithmetic, the book tile with its arrival glow, and the save message
 * panel. In the tile and the panel, setProps() stores the new props and requests a build, and
 * build() hands them to the child widgets and then lays these out. The tile keeps a glow only
 * while its props carry an arrival colour, and the glow starts itself once its page has come in.
 * The grid keeps no state beyond its sizes; its pixel measures go back to coverWidth(), so tile
 * places, visible ranges and scroll offsets agree. A tile fits its grid cell only when it gets the
 * same aspect and underCover as the grid.
 */
#include "screens/child/shelf_parts.h"

#include "data/app_state.h"
#include "paint/box_decoration.h"
#include "theme/story_theme.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/busy_flag.h"
#include "ui/curve.h"
#include "ui/hero.h"
#include "ui/kid_toast.h"
#include "ui/navigator.h"
#include "ui/page_entrance.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "widgets/book_cover.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"
#include "widgets/story_prompt_line.h"
#include "widgets/story_theme_watch.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Equal to ShelfGrid::kButtonRow, so the heart fills the row under the cover exactly; a larger one
// would reach into the space after the row.
constexpr qreal kShelfHeartSize = 64;
constexpr qreal kShelfHeartIcon = 25;
constexpr qreal kShelfHeartGap = 8;
constexpr qreal kShelfPanelPadX = 10;
constexpr qreal kShelfPanelPadY = 6;
constexpr qreal kShelfChoiceGap = 4;
// How far a narrow tile's open button may give way: its side padding, and
// its text size as a share of the standard one.
constexpr qreal kShelfOpenMinPadding = 8;
constexpr qreal kShelfOpenMinFontFactor = 0.75;
const QString kShelfWaveAsset = QStringLiteral("assets/images/mascot-wave.png");

QString shelfPageText(const QString &before, int page, const QString &after)
{
    return before + QString::number(page) + after;
}

}  // namespace

// A coroutine that may outlive the tap that started it. The path, draft, location and extra are
// taken by value and so live in its frame, but busy is a reference into the caller and must stay
// valid as long as the screen does.
QCoro::Task<> openDraftFrom(QWidget *screen, QString screenPath, bool &busy, BookPtr draft, QString location,
                            QVariant extra)
{
    // A screen without a navigator counts as standing at its path. The check runs twice, before
    // and after the wait, because the child may go elsewhere in between.
    const auto standsAtItsPath = [screenPath](const QWidget *at) {
        const Navigator *navigator = RootScope::navigatorOf(at);
        return !navigator || navigator->currentLocation().path() == screenPath;
    };
    AppState *state = RootScope::appStateOf(screen);
    if (!state || !draft || !standsAtItsPath(screen))
        co_return;
    // Tested before busy, so a tap after the time is up leads to the rest page even while another
    // draft is still opening.
    if (state->limitReached()) {
        if (Navigator *navigator = RootScope::navigatorOf(screen))
            navigator->go(QString(Routes::rest));
        co_return;
    }
    if (busy)
        co_return;
    // Both objects can be destroyed during the co_await below; the raw pointers must not be used
    // after it, only these guards.
    QPointer<QWidget> self(screen);
    QPointer<AppState> stateGuard(state);
    // Sets the screen's flag for the rest of this coroutine, so a second tap during the wait ends
    // at the busy test above instead of opening twice.
    BusyFlag running(screen, busy);
    const BookPtr resumed = co_await state->draftForResume(draft);
    // The fetched version decides, not the one that was tapped: a book that has been finished
    // meanwhile is no longer opened as a draft.
    if (!self || !stateGuard || !standsAtItsPath(self) || !resumed || resumed->life != BookLifecycle::draft)
        co_return;
    // Comes after the last early return, so a failed or abandoned opening leaves the save message
    // standing.
    state->clearDraftSaveFeedback(draft->id);
    if (Navigator *navigator = RootScope::navigatorOf(self))
        navigator->go(location, std::move(extra));
}

// ------------------------------------------------------------------ labels

QString draftStepLabel(const Book &book)
{
    // The page number follows from the count of pages the draft already has. With 3 pages, the
    // stages that work on the next page say 4 (n + 1), those about the newest page say 3 (n), and
    // review says 2 (n - 1).
    const int n = int(book.pages.size());
    switch (book.resumeStage()) {
    case DraftResumeStage::ready:
        return shelfPageText(QStringLiteral("接着讲第 "), n + 1, QStringLiteral(" 页"));
    case DraftResumeStage::ideas:
        return shelfPageText(QStringLiteral("选第 "), n + 1, QStringLiteral(" 页的点子"));
    case DraftResumeStage::confirming:
        return shelfPageText(QStringLiteral("等你确认第 "), n + 1, QStringLiteral(" 页"));
    case DraftResumeStage::drawing:
        return shelfPageText(QStringLiteral("接着画第 "), n + 1, QStringLiteral(" 页"));
    case DraftResumeStage::revealed:
        return shelfPageText(QStringLiteral("第 "), n, QStringLiteral(" 页画好啦"));
    case DraftResumeStage::redraw:
        return shelfPageText(QStringLiteral("修改第 "), n, QStringLiteral(" 页"));
    case DraftResumeStage::review:
        return shelfPageText(QStringLiteral("回看第 "), n - 1, QStringLiteral(" 页"));
    case DraftResumeStage::naming:
        return QStringLiteral("给绘本起名");
    case DraftResumeStage::completionRetry:
        return QStringLiteral("书名选好啦");
    case DraftResumeStage::safe:
        return shelfPageText(QStringLiteral("给第 "), n + 1, QStringLiteral(" 页换个点子"));
    }
    // The switch has no default, so a compiler can warn about a stage that was added without a
    // text; a value outside the enum gives an empty string.
    return {};
}

// The order of the tests is the priority: a draft that has both a conflict and unsynced changes
// shows newer, not pending.
std::optional<DraftCoverSync> draftSyncBadge(const AppState &state, const Book &book)
{
    if (state.demoMode() || book.life != BookLifecycle::draft)
        return std::nullopt;
    // A revision of -1 marks a draft as newer. It has to be caught here, since it would also pass
    // the plain revision test below and show as synced.
    if (state.hasDraftConflict(book.id) || book.draftSyncRevision == -1)
        return DraftCoverSync::newer;
    if (book.draftSyncDirty)
        return DraftCoverSync::pending;
    if (book.draftSyncRevision)
        return DraftCoverSync::synced;
    return std::nullopt;
}

// ------------------------------------------------------------------ grid

ShelfGrid ShelfGrid::forLayout(DeviceLayout layout)
{
    switch (layout) {
    case DeviceLayout::tablet:
        return {.columns = 4, .aspect = 0.8, .columnGap = 18, .rowGap = 18, .underCover = 10};
    case DeviceLayout::tabletPortrait:
        return {.columns = 2, .aspect = 0.8, .columnGap = 18, .rowGap = 18, .underCover = 10};
    case DeviceLayout::phoneLandscape:
        return {.columns = 4, .aspect = 1.7, .columnGap = 7, .rowGap = 7, .underCover = 10};
    case DeviceLayout::phone:
        return {.columns = 2, .aspect = 1.12, .columnGap = 8, .rowGap = 13, .underCover = 5};
    }
    return {};
}

// Takes the gaps between columns and both side insets off before sharing out the width. A tablet
// grid 1000 wide gives (1000 - 54 - 6) / 4 = 235. A grid too narrow for its gaps gives 0 rather
// than a negative width.
qreal ShelfGrid::coverWidth(qreal gridWidth) const
{
    return std::max<qreal>(0, (gridWidth - (columns - 1) * columnGap - 2 * kInsetX) / columns);
}

qreal ShelfGrid::coverHeight(qreal gridWidth) const
{
    return coverWidth(gridWidth) / aspect;
}

// Continues the tablet example: a cover 235 wide is 293.75 high, and with 10 + 64 + 4 below it the
// tile is 371.75 high.
qreal ShelfGrid::tileHeight(qreal gridWidth) const
{
    return coverHeight(gridWidth) + underCover + kButtonRow + kRowTail;
}

// Rounds up, so a partly filled last row counts as a row: 9 tiles in 4 columns need 3 rows.
int ShelfGrid::rows(int count) const
{
    return count <= 0 ? 0 : (count + columns - 1) / columns;
}

qreal ShelfGrid::contentHeight(int count, qreal gridWidth) const
{
    const int r = rows(count);
    // There is one gap fewer than there are rows; the max keeps an empty grid at its two insets,
    // 17, instead of taking a gap away.
    return r * tileHeight(gridWidth) + kInsetTop + kInsetBottom + std::max(0, r - 1) * rowGap;
}

QRectF ShelfGrid::tileRect(int index, qreal gridWidth) const
{
    const int row = index / columns;
    const int column = index % columns;
    const qreal w = coverWidth(gridWidth);
    return {kInsetX + column * (w + columnGap), kInsetTop + row * (tileHeight(gridWidth) + rowGap), w,
            tileHeight(gridWidth)};
}

std::pair<int, int> ShelfGrid::indicesBetween(qreal top, qreal bottom, int count, qreal gridWidth) const
{
    const int r = rows(count);
    const qreal step = tileHeight(gridWidth) + rowGap;
    if (r == 0 || bottom <= top || step <= 0)
        return {0, 0};
    // A row reaches into the span when it starts before its bottom and ends after its top.
    const int firstRow = std::max(0, int(std::floor((top - kInsetTop - tileHeight(gridWidth)) / step)) + 1);
    const int lastRow = std::min(r - 1, int(std::ceil((bottom - kInsetTop) / step)) - 1);
    if (lastRow < firstRow)
        return {0, 0};
    // The last row may be partly filled, so its end is capped at count; 12 becomes 10 in the
    // example.
    return {firstRow * columns, std::min(count, (lastRow + 1) * columns)};
}

qreal ShelfGrid::initialOffset(const QStringList &shownIds, const std::optional<DraftShelfPlace> &place,
                               qreal gridWidth, qreal viewportHeight) const
{
    if (!place)
        return 0;
    const int r = rows(int(shownIds.size()));
    // The furthest the grid can scroll; 0 when everything fits the viewport or nothing is shown.
    const qreal maximum = std::max<qreal>(0, r * tileHeight(gridWidth) + kInsetTop + kInsetBottom + (r - 1) * rowGap
                                                 - viewportHeight);
    // The saved offset may come from a longer shelf or another window size, so it is brought into
    // today's range first.
    const qreal saved = std::clamp<qreal>(place->offset(), 0, maximum);
    const qsizetype index = shownIds.indexOf(place->draftShelf());
    // The draft is no longer among the shown books, so there is no cover to bring into view.
    if (index < 0)
        return saved;
    // From low, where the cover's bottom meets the viewport's bottom, to high, where the row's top
    // meets its top, the whole cover is visible. Tablet grid 1000 wide, 12 tiles, viewport 600,
    // draft at index 5: rowTop is 394.75, low is 88.5 and high is 394.75, so a saved 0 becomes
    // 88.5 and a saved 200 stays. A cover taller than the viewport is aligned by its top.
    const qreal rowTop = qreal(index / columns) * (tileHeight(gridWidth) + rowGap) + kInsetTop;
    const qreal low = std::clamp<qreal>(rowTop + std::min(coverHeight(gridWidth), viewportHeight) - viewportHeight, 0,
                                        maximum);
    const qreal high = std::min(maximum, rowTop);
    // std::clamp needs its lower bound not to exceed the upper one, which the max guarantees.
    return std::clamp(saved, low, std::max(low, high));
}

// ------------------------------------------------------------------ arrival glow

ShelfArrival::ShelfArrival(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_motion(new AnimationController(this, kGlowMs))
{
    // The glow lies on top of the cover, so taps have to pass through it to reach the cover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    // The glow keeps its full time under reduce motion too.
    m_motion->setAlwaysRun(true);
    connect(m_motion, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    // paint() draws nothing once the motion is completed, so this last repaint wipes the glow
    // away. Under reduce motion it is at full strength until then.
    connect(m_motion, &AnimationController::ended, this, [this] { markNeedsPaint(); });
    // The shadow reaches past the widget's own rectangle; the overflow reserves that reach plus 2
    // pixels. These values must match the decoration in paint(), or the light is cut off.
    const BoxDecoration reach{.radius = kRadius, .shadows = {BoxShadow{.blurRadius = kBlur, .spread = kSpread}}};
    setOverflow(reach.overflowPixels() + QMargins(2, 2, 2, 2));
    requestBuild();
}

// Does not reset m_started: new props may change the colour of a glow but never play it a second
// time.
void ShelfArrival::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Rises from 0.5 to 1 over the first 0.18 of the time, holds until 0.38, then fades to 0 at the
// end. Over 1250 ms that is full strength from 225 ms to 475 ms. At t = 0.09 the result is 0.75.
qreal ShelfArrival::alphaAt(double t, bool reduceMotion)
{
    if (reduceMotion)
        return 1.0;
    if (t < 0.18)
        return t / 0.36 + 0.5;
    return 1.0 - Curve::interval(0.38, 1.0).transform(t);
}

bool ShelfArrival::glowing() const
{
    return m_started && m_motion->isAnimating();
}

void ShelfArrival::build()
{
    // Tried on each build as well as after the first show, because active may turn true only later
    // through setProps().
    waitForLanding();
    markNeedsPaint();
}

void ShelfArrival::afterFirstShow()
{
    waitForLanding();
}

void ShelfArrival::waitForLanding()
{
    // m_waiting keeps repeated builds from queuing a second callback while one is outstanding.
    if (m_started || m_waiting || !m_props.active || !isVisible())
        return;
    // The page must have come in (and the cover landed from its flight).
    m_waiting = true;
    // The tile deletes its glow when the arrival colour goes, which may happen before the page has
    // come in.
    QPointer<ShelfArrival> self(this);
    PageEntrance::whenEntered(this, [self] {
        if (!self)
            return;
        // Cleared before the test, so a glow that turned inactive while waiting can wait again
        // when it becomes active. The props are read afresh here for the same reason.
        self->m_waiting = false;
        if (self->m_props.active && !self->m_started)
            self->start();
    });
}

void ShelfArrival::start()
{
    if (m_started)
        return;
    // Set before onStart runs, so a callback that hands in new props cannot start the glow again.
    m_started = true;
    if (m_props.onStart)
        m_props.onStart();
    m_motion->forward(0.0);
    markNeedsPaint();
}

void ShelfArrival::paint(QPainter &painter)
{
    if (!m_started || m_motion->isCompleted())
        return;
    const qreal alpha = alphaAt(m_motion->value(), reduceMotion());
    if (alpha <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = m_props.color;
    // The glow colour's own alpha scales the result, and the shadow takes 0.3 of the border's. For
    // an opaque colour at t = 0 the border has 0.5 and the shadow 0.15.
    border.setAlphaF(float(std::clamp<qreal>(alpha, 0, 1) * m_props.color.alphaF()));
    QColor shadow = m_props.color;
    shadow.setAlphaF(float(0.3 * border.alphaF()));
    const BoxDecoration glow{.borderColor = border,
                             .borderWidth = kBorder,
                             .radius = kRadius,
                             .shadows = {BoxShadow{.color = shadow, .blurRadius = kBlur, .spread = kSpread}}};
    // The soft light stays around the cover; over it only the ring shows.
    const QRectF box(rect());
    painter.save();
    QPainterPath outside;
    outside.addRect(QRectF(paintedRect()));
    // Clips to everything painted except the rounded shape itself, so the shadow does not tint the
    // cover. The clip must be lifted again before paintBody(), which draws inside that shape.
    painter.setClipPath(outside.subtracted(glow.shape(box)));
    glow.paintShadows(painter, box);
    painter.restore();
    glow.paintBody(painter, box);
}

// ------------------------------------------------------------------ tile

ShelfTile::ShelfTile(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_cover(new BookCover({}, this))
    , m_open(new KidButton({.kind = KidButtonKind::cream}, this))
    , m_heart(new RoundButton({.icon = KI::heart}, this))
{
    requestBuild();
}

void ShelfTile::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void ShelfTile::build()
{
    // Without a book the children keep what they last showed and no layout is done.
    const BookPtr &book = m_props.book;
    if (!book)
        return;
    const bool draft = book->life == BookLifecycle::draft;
    std::optional<BookCover::DraftBadge> badge;
    if (m_props.role)
        badge = BookCover::DraftBadge{.role = *m_props.role, .progress = draftStepLabel(*book)};
    m_cover->setProps({.book = book,
                       .onTap = m_props.onCover,
                       .aspectRatio = m_props.aspect,
                       .actionLabel = draft ? std::nullopt : std::optional<QString>(QStringLiteral("选择读或继续讲")),
                       .draftBadge = badge,
                       .sync = m_props.sync});
    Hero::setTag(m_cover, m_props.heroTag);

    const DeviceLayout layout = layoutOf(this);
    const qreal labelSize = layout == DeviceLayout::phone            ? T::Type::caption
                            : layout == DeviceLayout::phoneLandscape ? T::Type::small
                                                                     : T::Type::bodyLarge;
    // Kept as a member because fitOpenButton() changes the button's props and needs the unfitted
    // ones to start from on each layout.
    m_openProps = {.label = draft ? QStringLiteral("接着编") : QStringLiteral("读一读"),
                   .icon = draft ? KI::mic : KI::play,
                   .kind = KidButtonKind::cream,
                   .onTap = m_props.onOpen,
                   .fontSize = labelSize,
                   .fullWidth = true};
    m_open->setProps(m_openProps);
    // Must precede place(), which gives the open button the full width when the heart is hidden.
    m_heart->setVisible(!draft);
    if (!draft) {
        m_heart->setProps({.icon = book->fav ? KI::heartFilled : KI::heart,
                           .label = QStringLiteral("收藏 ") + book->title,
                           .onTap = m_props.onFavorite,
                           .size = kShelfHeartSize,
                           .selected = book->fav,
                           .iconSize = kShelfHeartIcon,
                           .color = book->fav ? std::optional<QColor>(ShelfLook::kFavoriteHeart) : std::nullopt});
    }

    if (m_props.arrival) {
        if (!m_arrival)
            m_arrival = new ShelfArrival({.color = *m_props.arrival}, this);
        m_arrival->setProps(
            {.color = *m_props.arrival, .active = m_props.arrivalActive, .onStart = m_props.onArrivalStart});
        // A child created while its parent is already on screen stays hidden until it is shown
        // explicitly, and a hidden glow would not start.
        m_arrival->show();
    } else if (m_arrival) {
        // The QPointer turns null with the deletion, so place() skips the glow.
        delete m_arrival.data();
    }
    place();
    // Reading order: the cover, its button, the heart.
    QWidget::setTabOrder(m_cover, m_open);
    QWidget::setTabOrder(m_open, m_heart);
}

void ShelfTile::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void ShelfTile::place()
{
    const qreal w = width();
    // The lower bound avoids a division by zero for an aspect of 0.
    const qreal coverH = w / std::max(0.05, m_props.aspect);
    m_cover->setGeometry(QRectF(0, 0, w, coverH).toRect());
    if (m_arrival) {
        m_arrival->setGeometry(m_cover->geometry());
        m_arrival->raise();
    }
    const qreal rowTop = coverH + m_props.underCover;
    // Asks whether the heart would show once the tile does; isVisible() would be false while the
    // tile itself is still hidden and give the button too much width.
    const bool heart = m_heart->isVisibleTo(this);
    // A tile 193 wide leaves 193 - 64 - 8 = 121 for the button beside the heart.
    const qreal buttonW = heart ? w - kShelfHeartSize - kShelfHeartGap : w;
    fitOpenButton(buttonW);
    const qreal buttonH = std::min<qreal>(ShelfGrid::kButtonRow, m_open->heightForWidth(int(buttonW)));
    // A button lower than the row is centred in it: one 48 high sits 8 below the row's top.
    m_open->setGeometry(QRectF(0, rowTop + (ShelfGrid::kButtonRow - buttonH) / 2, buttonW, buttonH).toRect());
    if (heart)
        m_heart->setGeometry(QRectF(w - kShelfHeartSize, rowTop, kShelfHeartSize, kShelfHeartSize).toRect());
}

// Starts from the standard props each time, so a button that was shrunk grows back when the tile
// widens. Every setProps() is followed by ensureBuilt(), because the size hint is measured right
// after it.
void ShelfTile::fitOpenButton(qreal width)
{
    // In a narrow tile (four columns in a small window) the button's side
    // padding gives way first, then its text, rather than the label being
    // cut or broken over two lines.
    const KidButton::Props &shown = m_open->props();
    if (shown.padding != m_openProps.padding || shown.fontSize != m_openProps.fontSize)
        m_open->setProps(m_openProps);
    m_open->ensureBuilt();
    if (m_open->sizeHint().width() <= width)
        return;
    const KidButton::Metrics &m = m_open->metrics();
    const qreal content = m_open->sizeHint().width() - m.padding.left() - m.padding.right();
    // Shares what the content leaves between both sides. With width 121 and a hint of 150
    // including 20 padding per side, the content is 110; (121 - 110) / 2 = 5.5 is raised to 8, and
    // the text has to give way too.
    const qreal side = std::clamp((width - content) / 2, kShelfOpenMinPadding, m.padding.left());
    KidButton::Props fitted = m_openProps;
    fitted.padding = QMarginsF(side, m.padding.top(), side, m.padding.bottom());
    m_open->setProps(fitted);
    m_open->ensureBuilt();
    const qreal fontSize = m.fontSize;
    qreal factor = 1;
    // Measures again after each step, since parts that do not shrink make one step fall short. In
    // the example 126 is 5 too wide, so the factor becomes 1 - 6 / 110, about 0.95; the extra
    // pixel covers rounding. After four steps or at 0.75 the size stays as it is, even if the hint
    // is still wider.
    for (int step = 0; step < 4 && factor > kShelfOpenMinFontFactor; ++step) {
        const qreal over = m_open->sizeHint().width() - width;
        if (over <= 0)
            break;
        // The label and the icon shrink with the text size; the borders
        // and the gap between them do not.
        factor = std::max(kShelfOpenMinFontFactor, factor * (1 - (over + 1) / content));
        fitted.fontSize = fontSize * factor;
        m_open->setProps(fitted);
        m_open->ensureBuilt();
    }
}

// ------------------------------------------------------------------ save message

ShelfFeedbackPanel::ShelfFeedbackPanel(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_message(new StoryPromptLine({}, this))
    , m_openLatest(new StoryPromptLine({}, this))
    , m_keepMine(new StoryPromptLine({}, this))
    , m_theme(new StoryThemeWatch(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    requestBuild();
}

void ShelfFeedbackPanel::setProps(Props props)
{
    m_props = std::move(props);
    // The message and the choices change the height, so a surrounding layout has to ask for it
    // again.
    updateGeometry();
    requestBuild();
}

qreal ShelfFeedbackPanel::messageSize() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phone:
        return T::Type::small;
    case DeviceLayout::phoneLandscape:
        return T::Type::body;
    default:
        return T::Type::lead;
    }
}

qreal ShelfFeedbackPanel::messageMinHeight() const
{
    if (!m_props.reserveTwoLines || layoutOf(this) == DeviceLayout::phoneLandscape || width() >= kWrapWidth)
        return 0;
    // Two lines and some air, growing with the text scale: a text size of 20 at scale 1 gives 62.
    // Only a narrow panel reserves this room.
    return messageSize() * media().textScale * 2.5 + 12;
}

bool ShelfFeedbackPanel::wrapped() const
{
    // The same condition as wrap in arrange(), which takes the width as an argument; the two must
    // change together.
    return width() < kWrapWidth && (m_props.onOpenLatest || m_props.onKeepMine);
}

void ShelfFeedbackPanel::build()
{
    const StoryTheme theme = m_theme->theme();
    m_message->setProps({.text = m_props.message,
                         .iconAsset = theme.partnerAsset().value_or(kShelfWaveAsset),
                         .iconSize = 30,
                         .onTap = m_props.onSpeak,
                         .textSize = messageSize(),
                         .minHeight = messageMinHeight()});
    const qreal choiceSize = messageSize();
    m_openLatest->setVisible(bool(m_props.onOpenLatest));
    m_openLatest->setProps({.text = QStringLiteral("打开最新进度"),
                            .onTap = m_props.onOpenLatest,
                            .textSize = choiceSize,
                            .textColor = theme.accent()});
    m_keepMine->setVisible(bool(m_props.onKeepMine));
    m_keepMine->setProps({.text = QStringLiteral("保留我刚才编的"),
                          .onTap = m_props.onKeepMine,
                          .textSize = choiceSize,
                          .textColor = theme.accent()});
    Semantics::set(this, {.role = QAccessible::StaticText,
                          .label = m_props.message,
                          .liveRegion = true,
                          .excludeChildren = false});
    // Comes after the setProps() calls, as the layout measures the lines with their new texts.
    arrange(width(), true);
    markNeedsPaint();
}

// Measuring and placing share one calculation, so heightForWidth() reports the height that the
// placed parts take. With apply false no widget is moved.
int ShelfFeedbackPanel::arrange(int width, bool apply) const
{
    const qreal inner = std::max<qreal>(1, width - 2 * kShelfPanelPadX);
    QList<StoryPromptLine *> choices;
    if (m_props.onOpenLatest)
        choices << m_openLatest;
    if (m_props.onKeepMine)
        choices << m_keepMine;
    qreal choicesW = 0;
    for (StoryPromptLine *c : choices)
        choicesW += c->sizeHint().width() + kShelfChoiceGap;
    const bool wrap = width < kWrapWidth && !choices.isEmpty();
    const qreal messageW = wrap ? inner : std::max<qreal>(1, inner - choicesW);
    const qreal messageH = m_message->heightForWidth(int(messageW));
    qreal y = kShelfPanelPadY;
    qreal rowH = messageH;
    // Side by side, the tallest part sets the row and the others are centred in it; when wrapped,
    // the message has the row to itself.
    for (StoryPromptLine *c : choices)
        rowH = std::max<qreal>(rowH, wrap ? 0 : c->sizeHint().height());
    if (apply)
        m_message->setGeometry(QRectF(kShelfPanelPadX, y + (rowH - messageH) / 2, messageW, messageH).toRect());
    qreal x = wrap ? kShelfPanelPadX : kShelfPanelPadX + messageW + kShelfChoiceGap;
    // Wrapped choices share one line below the message. A message 40 high and choices 30 high make
    // 6 + 40 + 4 + 30 + 6 = 86.
    if (wrap)
        y += messageH + kShelfChoiceGap;
    qreal choicesH = 0;
    for (StoryPromptLine *c : choices) {
        const QSize hint = c->sizeHint();
        const qreal top = wrap ? y : kShelfPanelPadY + (rowH - hint.height()) / 2;
        if (apply)
            c->setGeometry(QRectF(x, top, hint.width(), hint.height()).toRect());
        x += hint.width() + kShelfChoiceGap;
        choicesH = std::max<qreal>(choicesH, hint.height());
    }
    const qreal bottom = wrap ? y + choicesH : kShelfPanelPadY + rowH;
    return int(std::ceil(bottom + kShelfPanelPadY));
}

QSize ShelfFeedbackPanel::sizeHint() const
{
    // 480 lies above kWrapWidth, so the preferred size is that of the unwrapped panel.
    return {480, heightForWidth(480)};
}

int ShelfFeedbackPanel::heightForWidth(int width) const
{
    return arrange(width, false);
}

void ShelfFeedbackPanel::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // A full build rather than only arrange(), because the message's text size and minimum height
    // depend on the layout class and the current width.
    requestBuild();
}

void ShelfFeedbackPanel::paint(QPainter &painter)
{
    const StoryTheme theme = m_theme->theme();
    painter.setRenderHint(QPainter::Antialiasing);
    BoxDecoration{.color = theme.ledge(),
                  .borderColor = T::withAlpha(theme.accent(), 125),
                  .borderWidth = 1,
                  .radius = kRadius}
        .paint(painter, QRectF(rect()));
}
