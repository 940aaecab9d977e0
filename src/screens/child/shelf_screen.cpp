/*
 * Shows the child's books as a scrolling grid of cover tiles on two tabs and carries out what the
 * tiles ask for. A state notification, new props or construction requests a build, which derives
 * the shown list, refreshes the live tiles and then lays out the screen. Laying out, scrolling and
 * viewport resizes end in one step that makes tiles near the view and drops distant ones. Tiles
 * are keyed by book id and find their place through an id-to-index map, so the list and map must
 * be renewed before tiles are touched. Actions that wait share one busy flag and check afterwards
 * that the screen still exists.
 */
#include "screens/child/shelf_screen.h"

#include "base/detached_task.h"
#include "core/device_voice.h"
#include "data/app_state.h"
#include "data/sync_channel.h"
#include "screens/child/shelf_parts.h"
#include "story/services.h"
#include "theme/tokens.h"
#include "ui/after_first_show.h"
#include "ui/busy_flag.h"
#include "ui/kid_toast.h"
#include "ui/layout.h"
#include "ui/modal_dialog.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/book_cover.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/kid_modal.h"
#include "widgets/kid_scene.h"
#include "widgets/outlined_title.h"
#include "widgets/scroll_look.h"
#include "widgets/story_book_cover.h"
#include "widgets/story_framed_picture.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
// A sequel or a new ending needs the server; the book itself still reads.
const QString kShelfForkOffline = QStringLiteral("连不上网，点原书再试一次");

constexpr qreal kShelfRowGap = 12;
constexpr qreal kShelfTabGap = 12;
constexpr qreal kShelfChoiceCoverW = 68;
constexpr qreal kShelfChoiceCoverH = 82;

// The finished book's choice: its cover and title, then the three ways on.
QWidget *shelfChoiceContent(const BookPtr &book, DialogHandle<ShelfScreen::Choice> dialog)
{
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(14);
    auto *cover = new StoryFramedPicture({.src = book->coverAsset(), .radius = 12});
    cover->setFixedSize(int(kShelfChoiceCoverW), int(kShelfChoiceCoverH));
    rowLayout->addWidget(cover, 0, Qt::AlignVCenter);
    rowLayout->addWidget(new OutlinedTitle({.text = BookCover::titleText(*book),
                                            .size = T::Type::headingLarge,
                                            .maxLines = 2,
                                            .textAlign = Qt::AlignLeft}),
                         1, Qt::AlignVCenter);
    using Choice = ShelfScreen::Choice;
    // An empty choice is the cancel button: it dismisses the dialog without a Choice, where the
    // other buttons close it with one. chooseBook() stops when it gets no value back.
    const auto button = [dialog](const QString &label, KI icon, KidButtonKind kind, std::optional<Choice> choice) {
        return new KidButton({.label = label,
                              .icon = icon,
                              .kind = kind,
                              .onTap =
                                  [dialog, choice] {
                                      if (choice)
                                          dialog.close(*choice);
                                      else
                                          dialog.dismiss();
                                  },
                              .fullWidth = true});
    };
    // The modal draws no scrim of its own, as chooseBook() already gives the dialog
    // KidModal::scrimColor() as its barrier colour.
    return new KidModal({.children =
                             {
                                 row,
                                 button(QStringLiteral("读一读"), KI::play, KidButtonKind::primary, Choice::read),
                                 button(QStringLiteral("再讲一集"), KI::plus, KidButtonKind::cream, Choice::sequel),
                                 button(QStringLiteral("换个结尾"), KI::repeat, KidButtonKind::cream, Choice::ending),
                                 button(QStringLiteral("取消"), KI::close, KidButtonKind::quiet, std::nullopt),
                             },
                         .scrim = false});
}

}  // namespace

// Creates the fixed widgets once. build() later changes just their props and visibility, and the
// tiles are the only widgets that come and go after this.
ShelfScreen::ShelfScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // Made without a parent, so that the scene can take it as its child at the end of the
    // constructor, once the header, tabs, panel, grid and empty text hang below it.
    m_body = new QWidget;
    m_header = new KidHeader({.onBack = [this] { go(QString(Routes::childHome)); },
                              .title = QStringLiteral("我的书架")},
                             m_body);
    m_tabs = new QWidget(m_body);
    m_mineTab = new KidButton({.label = QStringLiteral("我写的"), .icon = KI::book}, m_tabs);
    m_favTab = new KidButton({.label = QStringLiteral("收藏"), .icon = KI::heart}, m_tabs);
    m_panel = new ShelfFeedbackPanel({}, m_body);
    m_panel->hide();
    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // placeGrid() sets the size of the grid body from the computed content height. The tiles sit
    // in no layout, so a resizable body would just be fitted to the viewport and leave nothing to
    // scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_gridBody = new QWidget;
    m_gridBody->setAutoFillBackground(false);
    m_scroll->setWidget(m_gridBody);
    // After setWidget(), which makes the widget paint its background.
    applyScrollLook(m_scroll, ScrollLook::kid);
    // The viewport can change size while the screen does not, for example when a scroll bar takes
    // or frees room. eventFilter() then places the tiles for the new width.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showTilesInView(); });
    m_empty = new TextBlock({}, m_body);
    m_scene = new KidScene({.child = m_body, .bg = SceneBg::nightWash, .maxTextScale = 1.3}, this);

    // Any change of the state asks for a new build, so the actions below need not refresh the grid
    // themselves after changing a book.
    if (AppState *state = appState())
        connect(state, &AppState::notified, this, [this] { requestBuild(); });
    requestBuild();
}

ShelfScreen::~ShelfScreen() = default;

void ShelfScreen::setProps(Props props)
{
    // Compared before the move below overwrites the old props. A visit that differs just in book,
    // copy or returned draft keeps the current scroll position, because the offset then still
    // counts as applied.
    const bool sameView = props.favorites == m_props.favorites && props.place == m_props.place;
    m_props = std::move(props);
    if (!sameView) {
        // Another tab or place: its covers, from its own offset.
        m_offsetApplied = false;
    }
    requestBuild();
}

AppState *ShelfScreen::appState() const
{
    return RootScope::appStateOf(this);
}

void ShelfScreen::go(const QString &location, QVariant extra)
{
    if (Navigator *navigator = RootScope::navigatorOf(this))
        navigator->go(location, std::move(extra));
}

bool ShelfScreen::isCurrentRoute() const
{
    // The shelf lives only at its own location; once something has gone
    // elsewhere the screen is on its way out.
    const Navigator *navigator = RootScope::navigatorOf(this);
    // Without a navigator nothing can have led away from the shelf, so it counts as current. The
    // path alone is compared, so it does not matter which tab is open.
    return !navigator || navigator->currentLocation().path() == QLatin1String(Routes::shelf);
}

// ------------------------------------------------------------------ what shows

bool ShelfScreen::isArriving(const Book &book, const Props &props)
{
    // Checked before the favourites test, so the draft that was just saved glows on either tab.
    // The other arrivals are left to the first tab.
    if (props.returnedDraft && book.id == *props.returnedDraft)
        return true;
    if (props.favorites)
        return false;
    // A draft that was not just saved arrives only as a kept copy: it must record the draft it
    // came from and also be the one named by the props. A plain draft whose id is in props.copy
    // does not glow.
    if (book.life == BookLifecycle::draft)
        return book.copiedFromDraftId.has_value() && props.copy && book.id == *props.copy;
    return props.book && book.id == *props.book;
}

// Filters for the tab, restores a remembered order, then lifts one arriving book to the front.
// Example: the state has A, B, C, D and the remembered order is C, X, A. C and A come first, X is
// skipped as it is gone, and B and D follow: C, A, B, D. If D then arrives as the finished book,
// the result is D, C, A, B.
QList<BookPtr> ShelfScreen::shownBooks(const AppState &state, const Props &props)
{
    // A list of its own: filtering and moving below leave the state's order untouched.
    QList<BookPtr> books = state.myBooks();
    if (props.favorites)
        books.removeIf([](const BookPtr &b) { return !b->fav; });
    if (props.place) {
        // Each id of the order takes the first book of that id not taken yet.
        QHash<QString, QList<qsizetype>> byId;
        for (qsizetype i = 0; i < books.size(); ++i)
            byId[books[i]->id] << i;
        // Marked by position and not by id, so that two books sharing an id are both placed, each
        // once.
        std::vector<bool> taken(size_t(books.size()), false);
        QList<BookPtr> ordered;
        ordered.reserve(books.size());
        for (const QString &id : props.place->order()) {
            const auto at = byId.find(id);
            if (at == byId.end() || at->isEmpty())
                continue;
            // Taking the position out of the list makes a repeated id in the order fetch the next
            // book of that id, or nothing once they have run out.
            const qsizetype i = at->takeFirst();
            taken[size_t(i)] = true;
            ordered << books[i];
        }
        // Books the remembered order does not name, such as those made since, go to the end in the
        // state's order, so no book is lost from the shelf.
        for (qsizetype i = 0; i < books.size(); ++i) {
            if (!taken[size_t(i)])
                ordered << books[i];
        }
        books = ordered;
    }
    // On the favourites tab this loop moves nothing, since isArriving() accepts just the returned
    // draft there.
    if (props.copy || props.book) {
        for (qsizetype i = 0; i < books.size(); ++i) {
            const Book &b = *books[i];
            // The returned draft counts as arriving but must stay where it is: lifting it would
            // undo the order restored above, and the child would not find it where it was tapped.
            const bool returned = props.returnedDraft && b.id == *props.returnedDraft;
            if (!returned && isArriving(b, props)) {
                if (i > 0)
                    books.move(i, 0);
                break;
            }
        }
    }
    return books;
}

// A returned draft asks for its own message and gets it on either tab, since that check comes
// first. Otherwise the favourites tab has no message and the first tab shows the state's current
// one.
std::optional<DraftSaveFeedback> ShelfScreen::feedbackFor(const AppState &state, const Props &props)
{
    if (props.returnedDraft)
        return state.draftSaveFeedbackFor(props.returnedDraft);
    if (props.favorites)
        return std::nullopt;
    return state.draftSaveFeedback();
}

// ------------------------------------------------------------------ build

void ShelfScreen::build()
{
    AppState *state = appState();
    if (!state)
        return;
    const DeviceLayout layout = layoutOf(this);
    const bool phone = layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;

    // The tabs do not switch anything here. They navigate to the shelf's location for that tab,
    // and the new choice comes back through setProps().
    m_mineTab->setProps({.label = QStringLiteral("我写的"),
                         .icon = KI::book,
                         .kind = m_props.favorites ? KidButtonKind::quiet : KidButtonKind::cream,
                         .onTap = [this] { go(QString(Routes::shelf)); },
                         .compact = phone});
    m_favTab->setProps(
        {.label = QStringLiteral("收藏"),
         .icon = KI::heart,
         .kind = m_props.favorites ? KidButtonKind::cream : KidButtonKind::quiet,
         .onTap =
             [this] {
                 go(RouteLocation::build(QString(Routes::shelf), {{QStringLiteral("tab"), QStringLiteral("fav")}}));
             },
         .compact = phone});

    // The save message.
    const std::optional<DraftSaveFeedback> feedback = feedbackFor(*state, m_props);
    m_panel->setVisible(feedback.has_value());
    if (feedback) {
        // Copied, since the callbacks below run long after the local feedback has gone.
        const QString id = feedback->bookId;
        const DraftSaveFeedback shown = *feedback;
        // The two buttons have separate conditions: opening the latest version depends on the
        // message being a conflict, keeping one's own on the state still holding a conflict for
        // that id. A null callback stands for no such action.
        m_panel->setProps({
            .message = feedback->message,
            .onSpeak = [this, shown] { speakSaveFeedback(shown); },
            .onOpenLatest = feedback->isConflict ? std::function<void()>([this, id] { openLatest(id); }) : nullptr,
            .onKeepMine = state->hasDraftConflict(id)
                              ? std::function<void()>([this, id] { TaskGuard::launch(this, keepMyDraft(id)); })
                              : nullptr,
            .reserveTwoLines = m_props.returnedDraft && *m_props.returnedDraft == id && !feedback->isConflict,
        });
    }

    // The covers.
    m_shownBooks = shownBooks(*state, m_props);
    const QList<BookPtr> &books = m_shownBooks;
    // m_shownBooks, m_shownIds and m_shownIndex describe one order: entry i of both lists is the
    // same book, and the index maps its id back to i. They are refilled together, because
    // showTilesInView() uses an index from one in the others.
    m_shownIds.clear();
    m_shownIds.reserve(books.size());
    m_shownIndex.clear();
    for (const BookPtr &b : books) {
        m_shownIndex.insert(b->id, int(m_shownIds.size()));
        m_shownIds << b->id;
    }
    // Collected from all the child's books and not from the filtered list, so a draft on the
    // favourites tab is still marked as copied when its copy is not a favourite.
    m_copiedFrom.clear();
    for (const BookPtr &b : state->myBooks()) {
        if (b->life == BookLifecycle::draft && b->copiedFromDraftId)
            m_copiedFrom.insert(*b->copiedFromDraftId);
    }
    // Set before arrange(), because placeGrid() and showTilesInView() do nothing while the scroll
    // area is hidden.
    m_scroll->setVisible(!books.isEmpty());
    m_empty->setVisible(books.isEmpty());
    if (books.isEmpty()) {
        m_empty->setProps({.text = m_props.favorites ? QStringLiteral("点封面下面的心，就能收藏喜欢的书。")
                                                     : QStringLiteral("还没有书，回首页讲一个故事吧。"),
                           .style = T::fun(phone ? T::Type::lead : T::Type::titleLarge, {.height = 1.35}),
                           .alignment = Qt::AlignCenter});
    }
    // Stale tiles must go before arrange(): placeGrid() looks up each tile's index with a default
    // of 0, so a tile whose book has gone would land on the first place.
    updateTiles(*state);
    arrange();
}

// Serves new tiles as well as refreshed ones. It reads m_copiedFrom, so build() has to fill that
// set first.
ShelfTile::Props ShelfScreen::tileProps(const BookPtr &book, const AppState &state)
{
    const ShelfGrid grid = ShelfGrid::forLayout(layoutOf(this));
    const bool draft = book->life == BookLifecycle::draft;
    // Being a copy wins over having been copied. If B was copied from A, B is the copy and A the
    // latest; if C is then copied from B, B still shows as a copy. Finished books have no role.
    std::optional<DraftCoverRole> role;
    if (draft && book->copiedFromDraftId)
        role = DraftCoverRole::copy;
    else if (draft && m_copiedFrom.contains(book->id))
        role = DraftCoverRole::latest;
    const QString id = book->id;
    std::optional<QColor> arrival;
    if (isArriving(*book, m_props))
        arrival = draft ? state.storyTheme().accent() : ShelfLook::kFinishedGlow;
    // The callbacks find the book by id when they run: a reload may have
    // replaced the record.
    const auto onBook = [this, id](void (ShelfScreen::*act)(const BookPtr &)) {
        return [this, id, act] {
            if (AppState *s = appState())
                if (BookPtr b = s->bookById(id))
                    (this->*act)(b);
        };
    };
    // arrivalActive turns false for all tiles once one has started its glow, so a tile that is
    // dropped and made again by scrolling does not glow a second time.
    return {
        .book = book,
        .aspect = grid.aspect,
        .underCover = grid.underCover,
        .role = role,
        .sync = draftSyncBadge(state, *book),
        .heroTag = reduceMotion() ? QString() : StoryBookCover::heroTag(id),
        .arrival = arrival,
        .arrivalActive = !m_arrivalPlayed,
        .onArrivalStart =
            [this, id] {
                // Remembered before anything is spoken. Just the returned draft is announced; a
                // kept copy or a finished book glows in silence.
                m_arrivalPlayed = true;
                if (m_props.returnedDraft && *m_props.returnedDraft == id)
                    announceDraftArrival(id);
            },
        .onCover = onBook(&ShelfScreen::tapCover),
        .onOpen = onBook(&ShelfScreen::openCover),
        .onFavorite = onBook(&ShelfScreen::toggleFavorite),
    };
}

// Refreshes the tiles that exist and deletes those whose book has left the list. It makes none:
// that waits for showTilesInView(), which knows the view and the geometry.
void ShelfScreen::updateTiles(const AppState &state)
{
    QHash<QString, QPointer<ShelfTile>> kept;
    for (const BookPtr &book : std::as_const(m_shownBooks)) {
        // Null for a book whose row is too far from the view to have a tile, which is the usual
        // case on a long shelf.
        QPointer<ShelfTile> tile = m_tiles.value(book->id);
        if (!tile)
            continue;
        tile->setProps(tileProps(book, state));
        kept.insert(book->id, tile);
    }
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        // Deleting a tile leaves its map entry in place with a cleared QPointer, so the iteration
        // stays valid. The whole map is replaced after the loop.
        if (it.value() && !kept.contains(it.key()))
            delete it.value().data();
    }
    m_tiles = kept;
}

void ShelfScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The scene holds the body, and arrange() reads the body's rectangle, so the scene gets its
    // new size first.
    m_scene->setGeometry(rect());
    arrange();
}

bool ShelfScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeGrid();
    return Widget::eventFilter(watched, event);
}

// Stacks the header, the tabs and the message panel, and gives the remaining height to the grid.
// Example: with a header 60 high and tabs 44 high, the tabs start at 72 and the next row at 72 +
// 44 + 12 = 128. A panel 50 high goes there and the grid starts at 190. On a phone in landscape
// the panel stands beside the tabs at 72, and the grid starts at the larger of 128 and 72 + 50 +
// 12 = 134.
void ShelfScreen::arrange()
{
    const QRect area = m_body->rect();
    if (area.isEmpty())
        return;
    const DeviceLayout layout = layoutOf(this);
    const bool sideBySide = layout == DeviceLayout::phoneLandscape;
    qreal y = 0;
    m_header->setGeometry(0, 0, area.width(), m_header->sizeHint().height());
    y += m_header->height() + kShelfRowGap;

    const QSize mine = m_mineTab->sizeHint();
    const QSize fav = m_favTab->sizeHint();
    const int tabsH = std::max(mine.height(), fav.height());
    const int tabsW = mine.width() + int(kShelfTabGap) + fav.width();
    m_tabs->setGeometry(0, int(y), tabsW, tabsH);
    m_mineTab->setGeometry(0, 0, mine.width(), tabsH);
    m_favTab->setGeometry(mine.width() + int(kShelfTabGap), 0, fav.width(), tabsH);
    qreal below = y + tabsH + kShelfRowGap;
    // isVisibleTo() tells whether the panel would show along with the body. Plain isVisible() is
    // false until the window is shown and would leave the panel without a place in the first
    // layout.
    if (m_panel->isVisibleTo(m_body)) {
        if (sideBySide) {
            const int x = tabsW + int(kShelfTabGap);
            // At least 1, so that wide tabs on a narrow screen cannot pass a zero or negative
            // width to heightForWidth().
            const int w = std::max(1, area.width() - x);
            const int h = m_panel->heightForWidth(w);
            m_panel->setGeometry(x, int(y), w, h);
            below = std::max<qreal>(below, y + h + kShelfRowGap);
        } else {
            const int h = m_panel->heightForWidth(area.width());
            m_panel->setGeometry(0, int(below), area.width(), h);
            below += h + kShelfRowGap;
        }
    }
    const QRect rest(0, int(below), area.width(), std::max(0, area.height() - int(below)));
    // The grid and the empty text share one rectangle, since build() shows exactly one of them.
    m_scroll->setGeometry(rest);
    m_empty->setGeometry(rest);
    // Called directly as well as through the event filter: if the viewport keeps its size there is
    // no resize event, yet the shown books may have changed.
    placeGrid();
}

// Sizes the grid body for all shown books, moves the existing tiles, applies the starting offset
// if that is still due, and then has the missing tiles made.
void ShelfScreen::placeGrid()
{
    const int width = m_scroll->viewport()->width();
    const int viewportH = m_scroll->viewport()->height();
    if (width <= 0 || !m_scroll->isVisibleTo(this))
        return;
    const ShelfGrid grid = ShelfGrid::forLayout(layoutOf(this));
    const qreal content = grid.contentHeight(int(m_shownIds.size()), width);
    m_gridBody->resize(width, int(std::ceil(content)));
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        if (it.value())
            it.value()->setGeometry(grid.tileRect(m_shownIndex.value(it.key()), width).toRect());
    }
    // Done once for a tab or place, so that later builds and resizes do not pull the child back.
    // An empty shelf or a viewport without height leaves it due for a later pass.
    if (!m_offsetApplied && viewportH > 0 && !m_shownIds.isEmpty()) {
        m_offsetApplied = true;
        const qreal offset = grid.initialOffset(m_shownIds, m_props.place, width, viewportH);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // setValue() clamps to the current range, which may still belong to the old content, so
        // the range is set first. Example: a content height of 1000.4 in a viewport of 600 gives
        // 1001 - 600 = 401 as the maximum.
        bar->setRange(0, std::max(0, int(std::ceil(content)) - viewportH));
        bar->setValue(int(std::round(offset)));
    }
    // Needed even after setValue(), because valueChanged is not emitted when the value stays the
    // same.
    showTilesInView();
}

// Uses a narrow range for making tiles and a wider one for keeping them, so that small scrolls
// back and forth do not make and delete the same row. Example: at offset 1000 with a viewport of
// 600, rows between 400 and 2200 are made and those between -200 and 2800 are kept.
void ShelfScreen::showTilesInView()
{
    AppState *state = appState();
    const int width = m_scroll->viewport()->width();
    const int viewportH = m_scroll->viewport()->height();
    if (!state || width <= 0 || viewportH <= 0 || !m_scroll->isVisibleTo(this))
        return;
    const ShelfGrid grid = ShelfGrid::forLayout(layoutOf(this));
    const int count = int(m_shownBooks.size());
    const qreal top = m_scroll->verticalScrollBar()->value();
    // Tiles are made a screen ahead on either side, so that a scroll or a
    // Tab finds the next row there, and dropped two screens away (unless
    // they hold the focus).
    const auto [makeFrom, makeTo] = grid.indicesBetween(top - viewportH, top + 2.0 * viewportH, count, width);
    const auto [keepFrom, keepTo] = grid.indicesBetween(top - 2.0 * viewportH, top + 3.0 * viewportH, count, width);
    const QWidget *focus = window()->focusWidget();
    bool changed = false;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        // The default is -1 because 0 is a real index: an unknown id must not pass for the first
        // book.
        const int index = m_shownIndex.value(it.key(), -1);
        ShelfTile *tile = it.value();
        if (tile && ((index >= keepFrom && index < keepTo) || (focus && tile->isAncestorOf(focus)))) {
            ++it;
            continue;
        }
        // Also reached with a null tile, one that was destroyed elsewhere; deleting null does
        // nothing, and the dead entry is erased.
        delete tile;
        it = m_tiles.erase(it);
        changed = true;
    }
    for (int i = makeFrom; i < makeTo; ++i) {
        if (m_tiles.value(m_shownIds[i]))
            continue;
        auto *tile = new ShelfTile(tileProps(m_shownBooks[i], *state), m_gridBody);
        tile->setGeometry(grid.tileRect(i, width).toRect());
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        tile->show();
        m_tiles.insert(m_shownIds[i], tile);
        changed = true;
    }
    if (!changed)
        return;
    // Reading order follows the shown order.
    std::vector<std::pair<int, ShelfTile *>> made;
    // A hash has no useful order, so the tiles are sorted by their shown index before each is
    // linked to the next for the Tab key.
    made.reserve(size_t(m_tiles.size()));
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        made.emplace_back(m_shownIndex.value(it.key()), it.value());
    std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 1; i < made.size(); ++i)
        QWidget::setTabOrder(made[i - 1].second, made[i].second);
}

double ShelfScreen::scrollOffset() const
{
    return m_scroll && m_scroll->isVisibleTo(this) ? m_scroll->verticalScrollBar()->value() : 0.0;
}

// ------------------------------------------------------------------ actions

void ShelfScreen::tapCover(const BookPtr &book)
{
    if (book->life == BookLifecycle::draft)
        TaskGuard::launch(this, openDraft(book));
    else
        TaskGuard::launch(this, chooseBook(book), {.whenOffline = kShelfForkOffline});
}

void ShelfScreen::openCover(const BookPtr &book)
{
    if (book->life == BookLifecycle::draft)
        TaskGuard::launch(this, openDraft(book));
    else
        readBook(book);
}

void ShelfScreen::readBook(const BookPtr &book)
{
    go(RouteLocation::build(Routes::bookRead(book->id), {{QStringLiteral("from"), QStringLiteral("shelf")},
                                                         {QStringLiteral("listen"), QStringLiteral("1")}}));
}

// Not a coroutine itself: it runs straight through and returns the task of openDraftFrom(). The
// order, offset and tab are therefore read during the call. They travel as a DraftShelfPlace, the
// type from which shownBooks() and placeGrid() restore the shelf.
QCoro::Task<> ShelfScreen::openDraft(BookPtr draft)
{
    // The place is taken now, before the shelf changes under the wait.
    const QString id = draft ? draft->id : QString();
    const DraftShelfPlace place(id, m_shownIds, scrollOffset(), m_props.favorites);
    const QString location = RouteLocation::build(Routes::story(id), {{QStringLiteral("from"), QStringLiteral("shelf")},
                                                                      {QStringLiteral("cover"), QStringLiteral("1")}});
    return openDraftFrom(this, QString(Routes::shelf), m_busy, std::move(draft), location, place.toExtra());
}

// Asks what to do with a finished book, then reads it or has the state make a sequel or a new
// ending and opens that. A second call while one is running returns at once.
QCoro::Task<> ShelfScreen::chooseBook(BookPtr book)
{
    AppState *state = appState();
    if (!state || !book || m_busy)
        co_return;
    QPointer<ShelfScreen> self(this);
    QPointer<AppState> stateGuard(state);
    // Lives in the coroutine's frame, so the screen stays busy through the dialog and the request,
    // whichever way the coroutine ends.
    BusyFlag busy(this, m_busy);
    // Named arguments: GCC 12 destroys a std::function converted from a
    // lambda for a coroutine's parameter twice, and the captured book with it.
    std::function<QWidget *(DialogHandle<Choice>)> content = [book](DialogHandle<Choice> dialog) {
        return shelfChoiceContent(book, dialog);
    };
    ModalDialog::Options options{.barrierColor = KidModal::scrimColor(),
                                 .maxWidth = KidModal::kMaxWidth,
                                 .animate = !reduceMotion(),
                                 .semanticLabel = BookCover::titleText(*book)};
    const std::optional<Choice> choice = co_await showModalDialog<Choice>(this, content, options);
    // The screen or the state may have gone while the dialog was open. The raw state pointer is
    // used below only because its guard has been checked here.
    if (!choice || !self || !stateGuard)
        co_return;
    if (*choice == Choice::read) {
        // The dialog has gone by now.
        readBook(book);
        co_return;
    }
    // Checked after the choice and not before the dialog, so that a child who has reached the
    // limit can still read the book.
    if (state->limitReached()) {
        go(QString(Routes::rest));
        co_return;
    }
    const ForkMode mode = *choice == Choice::sequel ? ForkMode::sequel : ForkMode::ending;
    // Keyed by book and mode, so a failed sequel and a failed new ending of one book each keep a
    // key of their own.
    const QPair<QString, int> keyOf(book->id, int(mode));
    if (!m_forkKeys.contains(keyOf))
        m_forkKeys.insert(keyOf, state->newId(QStringLiteral("fork")));
    const QString key = m_forkKeys.value(keyOf);
    // A failure leaves the key, so that trying again sends the same one.
    const BookPtr made = co_await state->forkBook(book, mode, key);
    // Must come before m_forkKeys is touched, as that map belongs to the screen.
    if (!self)
        co_return;
    // An exception from the wait skips this line, which is how a failed attempt keeps its key.
    // Once the call has returned, the next request for this book and mode gets a new one.
    m_forkKeys.remove(keyOf);
    if (made)
        go(Routes::story(made->id));
}

void ShelfScreen::toggleFavorite(const BookPtr &book)
{
    AppState *state = appState();
    if (!state || !book)
        return;
    // Worked out before the change is launched, as that may alter the record. Undo sets the
    // opposite of this value instead of toggling: after adding a favourite it asks for false,
    // whatever has happened to the book in between.
    const bool now = !book->fav;
    const QString id = book->id;
    TaskGuard::launch(this, state->setFavorite(book, now));
    QPointer<AppState> stateGuard(state);
    QPointer<ShelfScreen> self(this);
    showKidToast(this, now ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏"), QStringLiteral("撤销"),
                 [self, stateGuard, id, now] {
                     // The book as the state holds it now: a reload may have replaced the record.
                     if (!self || !stateGuard)
                         return;
                     if (BookPtr current = stateGuard->bookById(id))
                         TaskGuard::launch(self, stateGuard->setFavorite(current, !now));
                 });
}

QCoro::Task<> ShelfScreen::keepMyDraft(QString bookId)
{
    AppState *state = appState();
    if (!state || m_busy)
        co_return;
    QPointer<ShelfScreen> self(this);
    BusyFlag busy(this, m_busy);
    const BookPtr copy = co_await keepDraftCopy(this, state, bookId);
    // If the child has moved to another screen during the wait, navigating now would pull them
    // back to the shelf.
    if (!self || !copy || !isCurrentRoute())
        co_return;
    go(RouteLocation::build(QString(Routes::shelf), {{QStringLiteral("copy"), copy->id}}));
}

void ShelfScreen::openLatest(const QString &bookId)
{
    AppState *state = appState();
    if (!state)
        return;
    const BookPtr book = state->bookById(bookId);
    if (!book)
        return;
    // Cleared only once the book has been found, so that the message stays when there is nothing
    // to open.
    state->clearDraftSaveFeedback(bookId);
    TaskGuard::launch(this, openDraft(book));
}

// Waits for the next turn of the event loop, so the speech does not start inside the tile's own
// callback. The route and the message are looked up at that point, and nothing is said if either
// has changed or the app is not resumed.
void ShelfScreen::announceDraftArrival(const QString &bookId)
{
    QPointer<ShelfScreen> self(this);
    QTimer::singleShot(0, this, [self, bookId] {
        if (!self || !self->isCurrentRoute())
            return;
        AppState *state = self->appState();
        if (!state)
            return;
        const std::optional<DraftSaveFeedback> feedback = state->draftSaveFeedbackFor(bookId);
        if (feedback && state->appResumed())
            self->speakSaveFeedback(*feedback);
    });
}

// Chooses between two voices. A draft with unsynced changes and no conflict is spoken by the
// device while the sync channel is missing or not authenticated; with an authenticated channel, or
// without a device voice, the same message goes to the narrator.
void ShelfScreen::speakSaveFeedback(const DraftSaveFeedback &feedback)
{
    AppState *state = appState();
    Services *services = RootScope::servicesOf(this);
    if (!state)
        return;
    const BookPtr draft = state->bookById(feedback.bookId);
    const SyncChannel *channel = state->syncChannel();
    const bool channelDown = !channel || !channel->authenticated();
    if (draft && draft->draftSyncDirty && !feedback.isConflict && channelDown && DeviceVoice::available()) {
        // Stops the narrator first, so that the two voices do not talk over each other.
        if (services && services->narrator())
            services->narrator()->stop();
        detachedTask(DeviceVoice::speak(feedback.message), "shelf save message");
        return;
    }
    if (services && services->narrator())
        detachedTask(services->narrator()->speak(feedback.message), "shelf save message");
}
