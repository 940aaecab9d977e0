// The bookshelf: what it shows and in which order, where its grid opens,
// its tiles and save message, its choices, and the composed window.
#include "app_fixture.h"
#include "screen_window.h"
#include "scripted_story_ports.h"
#include "shelf_books.h"
#include "task_outcome.h"
#include "window_composition.h"

#include "screens/child/shelf_parts.h"
#include "screens/child/shelf_screen.h"
#include "story/services.h"
#include "test_runner.h"
#include "ui/frame_ticker.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "widgets/book_cover.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"
#include "widgets/text_block.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tst_shelf_screen {

namespace {

// Lets queued work finish; called after a tap, a scroll or a clock step, before the result is
// looked at.
void shelfSettle()
{
    ScreenWindow::settle();
}

// A shelf window: the demonstration state (or one with a client that never
// connects), one child, books, and a router that records where it went.
struct ShelfHost
{
    // Exactly one of the two modes is on. The demonstration is loaded and logged in here; the
    // signed-in mode skips that and has a client which reaches nothing, so tests of badges and
    // network failures use it.
    explicit ShelfHost(bool signedIn = false, QSize size = {1280, 810})
        : app({.demonstration = !signedIn, .unreachable = signedIn})
    {
        if (!signedIn) {
            app.load();
            runTask(app.state->login(QStringLiteral("13800000000")));
        }
        state = app.state.get();
        // The child's id is kept because add() gives it to the books it makes.
        child = state->addChild(QStringLiteral("小米"), AgeBucket::older, QStringLiteral("🐰")).id;
        // The inner assignment keeps a pointer to the same narrator the ports receive, so a test
        // can read what was spoken.
        services = std::make_unique<Services>(Services::Ports{.narrator = narrator = new ScriptedNarrator});
        window = std::make_unique<ScreenWindow>(
            state, ScreenWindow::Options{.routes = {QStringLiteral("/child/shelf"), QStringLiteral("/child/home"),
                                                    QStringLiteral("/child/rest"), QStringLiteral("/story/:draftId"),
                                                    QStringLiteral("/books/:bookId/read")},
                                         .initial = QStringLiteral("/child/shelf"),
                                         .size = size,
                                         .services = services.get()});
        router = window->router();
    }

    // Puts the book straight into the state without telling the listeners; open() does that. The
    // fewer minutes ago, the nearer the front of the shelf. The returned pointer is the stored
    // record, so a test can still change it before opening.
    BookPtr add(const QString &id, BookLifecycle life, int pages, int minutesAgo)
    {
        BookPtr book = shelfBook(id, child, life, pages, minutesAgo);
        state->books().append(book);
        return book;
    }
    // Twelve books: drafts d1..d4 and finished f1..f8, newest first by number.
    void addMany()
    {
        for (int i = 1; i <= 12; ++i) {
            // True for 1, 4, 7 and 10, so the ids are d1, d4, d7, d10 and f2, f3, f5, f6, f8, f9,
            // f11, f12: the number runs through all twelve books, not through each kind. The
            // drafts get 2, 1, 4 and 3 pages, the finished books 4 each.
            const bool draft = i % 3 == 1;
            add(draft ? QStringLiteral("d%1").arg(i) : QStringLiteral("f%1").arg(i),
                draft ? BookLifecycle::draft : BookLifecycle::finished, draft ? i % 4 + 1 : 4, i);
        }
    }
    // Shows the screen with the books added so far. The listeners are told first, since add() is
    // silent; the two settles with 300 ms between them end the changes of look, so composed
    // pictures start from a steady window.
    ShelfScreen *open(ShelfScreen::Props props = {})
    {
        state->notifyListeners();
        screen = window->show(new ShelfScreen(std::move(props), window->host()));
        shelfSettle();
        // The buttons' looks settle.
        app.clock->advance(300);
        shelfSettle();
        return screen;
    }
    QString location() const { return router->currentLocation().toString(); }
    [[nodiscard]] QWidget *host() const { return window->host(); }

    // Destruction runs from the bottom up: the window goes before the services and the fixture
    // whose state it was given. Keep the fixture first and the window after the services.
    AppFixture app;
    AppState *state = nullptr;
    QString child;
    ScriptedNarrator *narrator = nullptr;
    std::unique_ptr<Services> services;
    std::unique_ptr<ScreenWindow> window;
    Router *router = nullptr;
    ShelfScreen *screen = nullptr;
};

// Reduces books to ids, so that a failed comparison of orders can be read.
QStringList idsOf(const QList<BookPtr> &books)
{
    QStringList out;
    for (const BookPtr &b : books)
        out << b->id;
    return out;
}

}  // namespace

class TestShelfScreen : public QObject
{
    Q_OBJECT

private slots:
    // The setting is static, so each test starts with motion on whatever ran before it.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    // ------------------------------------------------------------ labels

    void stepLabels_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("step");  // DraftStep, -1 for none
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("label");
        // The page named depends on the step. With 2 pages, ready and safe speak of the coming
        // one, 2 + 1 = 3, and ideas and confirming do the same from 1 page; revealed and redraw
        // speak of the last drawn page, 3; review goes one back, 4 - 1 = 3. Naming gives no page
        // at all.
        QTest::newRow("ready") << 2 << -1 << QString() << "接着讲第 3 页";
        QTest::newRow("ideas") << 1 << int(DraftStep::ideas) << QString() << "选第 2 页的点子";
        QTest::newRow("confirming") << 1 << -1 << "小熊飞走了。"
                                    << "等你确认第 2 页";
        QTest::newRow("revealed") << 3 << int(DraftStep::revealed) << QString() << "第 3 页画好啦";
        QTest::newRow("redraw") << 3 << int(DraftStep::redraw) << QString() << "修改第 3 页";
        QTest::newRow("review: the page before the last") << 4 << int(DraftStep::review) << QString() << "回看第 3 页";
        QTest::newRow("naming") << 4 << int(DraftStep::naming) << QString() << "给绘本起名";
        QTest::newRow("safe") << 2 << int(DraftStep::safe) << QString() << "给第 3 页换个点子";
    }
    void stepLabels()
    {
        QFETCH(int, pages);
        QFETCH(int, step);
        QFETCH(QString, pending);
        QFETCH(QString, label);
        BookPtr book = shelfBook(QStringLiteral("d"), QStringLiteral("c"), BookLifecycle::draft, pages, 0);
        // With -1 the step stays as shelfBook() left it, which is what the ready and confirming
        // rows rely on.
        if (step >= 0)
            book->draftStep = DraftStep(step);
        // A draft waiting for confirmation has both the text and the flag, so the two are set
        // together.
        if (!pending.isEmpty()) {
            book->pending = pending;
            book->pendingConfirmation = true;
        }
        QCOMPARE(draftStepLabel(*book), label);
    }

    void syncBadges_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("finished");
        // -2 belongs to this table alone and means that the field is not touched; -1 is a real
        // value, the one that gives the newer badge.
        QTest::addColumn<int>("revision");  // -2: none
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<QString>("badge");  // empty: none
        // The revision and the changes here would give the pending badge when signed in; the
        // demonstration shows none.
        QTest::newRow("demonstration") << false << false << 3 << true << "";
        // A finished book shows no badge even with a revision and nothing unsynced, where a draft
        // would show synced.
        QTest::newRow("finished book") << true << true << 3 << false << "";
        QTest::newRow("moved on elsewhere") << true << false << -1 << false << "DraftCoverSync.newer";
        QTest::newRow("unsynced changes") << true << false << 3 << true << "DraftCoverSync.pending";
        QTest::newRow("synced") << true << false << 3 << false << "DraftCoverSync.synced";
        QTest::newRow("never synced") << true << false << -2 << false << "";
    }
    void syncBadges()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, finished);
        QFETCH(int, revision);
        QFETCH(bool, dirty);
        QFETCH(QString, badge);
        ShelfHost host(signedIn);
        BookPtr book = host.add(QStringLiteral("d1"), finished ? BookLifecycle::finished : BookLifecycle::draft, 2, 1);
        if (revision != -2)
            book->draftSyncRevision = revision;
        book->draftSyncDirty = dirty;
        const std::optional<DraftCoverSync> shown = draftSyncBadge(*host.state, *book);
        // Compared by name, with an empty string for no badge, so a failure prints which badge
        // came out.
        QCOMPARE(shown ? shown->toString() : QString(), badge);
    }

    // ------------------------------------------------------------ grid

    void initialOffset_data()
    {
        QTest::addColumn<double>("saved");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<double>("offset");
        // Tablet, 4 columns, grid 1000 wide: cover 235 × 293.75, tile
        // 371.75, row step 389.75; 12 covers = 3 rows, content 1168.25;
        // viewport 500: maximum 668.25.
        QTest::newRow("within range, draft in view") << 300.0 << "b5" << 300.0;
        QTest::newRow("beyond the maximum") << 5000.0 << "missing" << 668.25;
        QTest::newRow("negative") << -40.0 << "missing" << 0.0;
        // b9 is index 8, in the third row: its top is at 5 + 2 × 389.75 = 784.5 and its cover ends
        // at 784.5 + 293.75 = 1078.25. Less the viewport's 500 that gives 578.25, the smallest
        // scroll that shows the whole cover.
        QTest::newRow("draft below: its cover bottom at the bottom edge") << 0.0 << "b9" << 578.25;
        // The first row starts at 5, not 0, so bringing it back to the top edge stops at 5.
        QTest::newRow("draft above: its row top at the top edge") << 600.0 << "b1" << 5.0;
        QTest::newRow("draft no longer shown: the saved offset") << 250.0 << "gone" << 250.0;
    }
    void initialOffset()
    {
        QFETCH(double, saved);
        QFETCH(QString, draft);
        QFETCH(double, offset);
        QStringList ids;
        for (int i = 1; i <= 12; ++i)
            ids << QStringLiteral("b%1").arg(i);
        const ShelfGrid grid = ShelfGrid::forLayout(DeviceLayout::tablet);
        // The draft's position comes from its index in the ids; missing and gone are in no list,
        // so for them only the limits 0 and 668.25 apply to the saved offset.
        const DraftShelfPlace place(draft, ids, saved, false);
        QCOMPARE(grid.initialOffset(ids, place, 1000, 500), offset);
        // Without a place to return to, the grid opens at the very top.
        QCOMPARE(grid.initialOffset(ids, std::nullopt, 1000, 500), 0.0);
    }

    // ------------------------------------------------------------ order and arrival

    void shownOrder_data()
    {
        QTest::addColumn<bool>("favorites");
        QTest::addColumn<QStringList>("placeOrder");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QStringList>("shown");
        const QStringList none;
        // By update, newest first: d1 f2 f3 k4 (a kept copy of d1) f5.
        QTest::newRow("newest first") << false << none << ""
                                      << ""
                                      << "" << QStringList{"d1", "f2", "f3", "k4", "f5"};
        QTest::newRow("favourites only") << true << none << ""
                                         << ""
                                         << "" << QStringList{"f3", "f5"};
        // The remembered order leads: f5, then d1, with the deleted id passed over. Books it does
        // not mention come after it in their usual order, newest first.
        QTest::newRow("a place keeps its order, unknown ids skipped, others follow")
            << false << QStringList{"f5", "gone", "d1"} << ""
            << ""
            << "" << QStringList{"f5", "d1", "f2", "f3", "k4"};
        QTest::newRow("an arriving copy comes first") << false << none << "k4"
                                                      << ""
                                                      << "" << QStringList{"k4", "d1", "f2", "f3", "f5"};
        QTest::newRow("an arriving book comes first") << false << none << ""
                                                      << "f5"
                                                      << "" << QStringList{"f5", "d1", "f2", "f3", "k4"};
        // The favourites tab ignores both arrivals: k4 is no favourite and is not added, and f5 is
        // shown but keeps its place behind f3.
        QTest::newRow("a copy in the favourites tab stays") << true << none << "k4"
                                                            << "f5"
                                                            << "" << QStringList{"f3", "f5"};
        // d1 is the returned draft and yet stays second, where the remembered order has it, while
        // an arriving copy or book would be moved to the front.
        QTest::newRow("a returned draft is never moved") << false << QStringList{"f2", "d1"} << ""
                                                         << ""
                                                         << "d1" << QStringList{"f2", "d1", "f3", "k4", "f5"};
    }
    void shownOrder()
    {
        QFETCH(bool, favorites);
        QFETCH(QStringList, placeOrder);
        QFETCH(QString, copy);
        QFETCH(QString, book);
        QFETCH(QString, returned);
        QFETCH(QStringList, shown);
        ShelfHost host;
        // The minutes, 1 to 5, give the newest-first order that the rows start from.
        host.add(QStringLiteral("d1"), BookLifecycle::draft, 2, 1);
        host.add(QStringLiteral("f2"), BookLifecycle::finished, 3, 2);
        host.add(QStringLiteral("f3"), BookLifecycle::finished, 3, 3)->fav = true;
        host.add(QStringLiteral("k4"), BookLifecycle::draft, 2, 4)->copiedFromDraftId = QStringLiteral("d1");
        host.add(QStringLiteral("f5"), BookLifecycle::finished, 3, 5)->fav = true;
        ShelfScreen::Props props{.favorites = favorites};
        // Only what a row gives is set. An unset prop and an empty one are different values to the
        // screen, so empty columns leave the prop alone.
        if (!placeOrder.isEmpty())
            props.place = DraftShelfPlace(QStringLiteral("d1"), placeOrder, 0, favorites);
        if (!copy.isEmpty())
            props.copy = copy;
        if (!book.isEmpty())
            props.book = book;
        if (!returned.isEmpty())
            props.returnedDraft = returned;
        // Asked of the class with state and props alone, so the order is checked without building
        // a screen.
        QCOMPARE(idsOf(ShelfScreen::shownBooks(*host.state, props)), shown);
    }

    void arrivals_data()
    {
        QTest::addColumn<bool>("favorites");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("arriving");
        // All three ids are set in the props for each row. A returned draft arrives in either tab,
        // a copy or a book only in the tab with all of the child's books, and d9 matches none of
        // them.
        QTest::newRow("returned draft") << false << "d1" << true;
        QTest::newRow("returned draft, favourites tab") << true << "d1" << true;
        QTest::newRow("copy") << false << "k4" << true;
        QTest::newRow("copy, favourites tab") << true << "k4" << false;
        QTest::newRow("book") << false << "f2" << true;
        QTest::newRow("book, favourites tab") << true << "f2" << false;
        QTest::newRow("another draft") << false << "d9" << false;
    }
    void arrivals()
    {
        QFETCH(bool, favorites);
        QFETCH(QString, id);
        QFETCH(bool, arriving);
        const ShelfScreen::Props props{.favorites = favorites,
                                       .book = QStringLiteral("f2"),
                                       .copy = QStringLiteral("k4"),
                                       .returnedDraft = QStringLiteral("d1")};
        Book book;
        book.id = id;
        // The first letter decides the kind: f2 is finished, the others are drafts.
        book.life = id.startsWith(QLatin1Char('f')) ? BookLifecycle::finished : BookLifecycle::draft;
        if (id == QLatin1String("k4"))
            book.copiedFromDraftId = QStringLiteral("d1");
        QCOMPARE(ShelfScreen::isArriving(book, props), arriving);
    }

    // ------------------------------------------------------------ the window

    void composedTabs_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("favorites");
        QTest::newRow("tablet, mine") << QSize(1280, 810) << false;
        QTest::newRow("tablet, favourites") << QSize(1280, 810) << true;
        QTest::newRow("portrait, mine") << QSize(768, 1024) << false;
        QTest::newRow("phone landscape, mine") << QSize(844, 390) << false;
    }
    void composedTabs()
    {
        QFETCH(QSize, size);
        QFETCH(bool, favorites);
        ShelfHost host(false, size);
        host.addMany();
        // Finished books with an even number become favourites: f2, f6, f8 and f12, the four
        // counted below.
        for (BookPtr &b : host.state->books())
            b->fav = b->life == BookLifecycle::finished && b->id.mid(1).toInt() % 2 == 0;
        ShelfScreen *screen = host.open({.favorites = favorites});
        QCOMPARE(screen->shownIds().size(), favorites ? 4 : 12);
        QVERIFY(screen->grid()->isVisible());
        // Cream marks the tab that is open and quiet the other one, so the two checks are mirror
        // images.
        QCOMPARE(screen->mineTab()->props().kind, favorites ? KidButtonKind::quiet : KidButtonKind::cream);
        QCOMPARE(screen->favoritesTab()->props().kind, favorites ? KidButtonKind::cream : KidButtonKind::quiet);
        QVERIFY_COMPOSED(host.host(), QStringLiteral("shelf.") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void composedEmptyTabs()
    {
        ShelfHost host;
        ShelfScreen *screen = host.open();
        // The message and the grid exclude each other: with no books at all the grid is hidden,
        // not just empty.
        QVERIFY(screen->emptyText()->isVisible());
        QVERIFY(!screen->grid()->isVisible());
        QVERIFY_COMPOSED(host.host(), QStringLiteral("shelf.empty"));
    }

    void composedDraftBadges()
    {
        // Signed in, because the demonstration shows no sync badges at all.
        ShelfHost host(true);
        BookPtr pending = host.add(QStringLiteral("d1"), BookLifecycle::draft, 2, 1);
        // Three states side by side: d1 has a revision and unsynced changes, d2 a revision and
        // none, and d3 the -1 that means another device is ahead.
        pending->draftSyncRevision = 2;
        pending->draftSyncDirty = true;
        host.add(QStringLiteral("d2"), BookLifecycle::draft, 3, 2)->draftSyncRevision = 4;
        host.add(QStringLiteral("d3"), BookLifecycle::draft, 1, 3)->draftSyncRevision = -1;
        BookPtr copy = host.add(QStringLiteral("k4"), BookLifecycle::draft, 3, 4);
        // This link gives two tiles their role: k4 becomes the copy and d2, which it points to,
        // the latest. d1 has no copy and so no role.
        copy->copiedFromDraftId = QStringLiteral("d2");
        copy->draftStep = DraftStep::revealed;
        host.add(QStringLiteral("f5"), BookLifecycle::finished, 4, 5)->fav = true;
        ShelfScreen *screen = host.open();
        QCOMPARE(screen->tileFor(QStringLiteral("d1"))->props().sync, std::optional(DraftCoverSync::pending));
        QCOMPARE(screen->tileFor(QStringLiteral("d2"))->props().sync, std::optional(DraftCoverSync::synced));
        QCOMPARE(screen->tileFor(QStringLiteral("d3"))->props().sync, std::optional(DraftCoverSync::newer));
        // The copy and its original carry their roles with the step text.
        QCOMPARE(screen->tileFor(QStringLiteral("k4"))->props().role, std::optional(DraftCoverRole::copy));
        QCOMPARE(screen->tileFor(QStringLiteral("d2"))->props().role, std::optional(DraftCoverRole::latest));
        QCOMPARE(screen->tileFor(QStringLiteral("d1"))->props().role, std::nullopt);
        const auto badge = screen->tileFor(QStringLiteral("k4"))->cover()->props().draftBadge;
        // Checked before it is read, as the badge is optional.
        QVERIFY(badge);
        QCOMPARE(badge->progress, std::optional<QString>(QStringLiteral("第 3 页画好啦")));
        // Drafts open, finished books read; only finished books have a heart.
        QCOMPARE(screen->tileFor(QStringLiteral("d1"))->openButton()->props().label, QStringLiteral("接着编"));
        QVERIFY(screen->tileFor(QStringLiteral("d1"))->heart()->isHidden());
        QCOMPARE(screen->tileFor(QStringLiteral("f5"))->openButton()->props().label, QStringLiteral("读一读"));
        QCOMPARE(screen->tileFor(QStringLiteral("f5"))->heart()->props().selected, std::optional(true));
        QVERIFY_COMPOSED(host.host(), QStringLiteral("shelf.draft-badges"));
    }

    // ------------------------------------------------------------ coming back

    void returnedDraftComesBackInViewAndGlows()
    {
        ShelfHost host;
        host.addMany();
        host.state->setAppResumed(true);
        // Prepending turns newest first into oldest first: f12, f11, d10, f9 and so on. d10 is
        // then the third tile of the first row, and the order differs from the default one, so
        // keeping it can be seen.
        QStringList order;
        for (const BookPtr &b : host.state->myBooks())
            order.prepend(b->id);  // the shelf showed them the other way round
        // The draft d10 stands in the first row of that order; the saved
        // offset (far down) would hide it.
        const DraftShelfPlace place(QStringLiteral("d10"), order, 900, false);
        // Set before the screen opens, so that the save message is already waiting when it is
        // first built.
        host.state->showDraftSaved(host.state->bookById(QStringLiteral("d10")));
        ShelfScreen *screen = host.open({.place = place, .returnedDraft = QStringLiteral("d10")});
        // The saved offset of 900 lies far below the first row, so the grid goes back to that
        // row's top at 5, the same rule as in initialOffset().
        QCOMPARE(screen->shownIds(), order);
        // Its row top at the top edge at most.
        QCOMPARE(screen->scrollOffset(), 5.0);
        ShelfTile *tile = screen->tileFor(QStringLiteral("d10"));
        QVERIFY(tile->arrival());
        QVERIFY(tile->arrival()->started());
        QVERIFY(screen->arrivalPlayed());
        // The glow takes the accent of the current story theme, not a fixed colour.
        QCOMPARE(tile->arrival()->color(), host.state->storyTheme().accent());
        // The save message shows and is spoken after the next turn.
        QVERIFY(screen->feedbackPanel()->isVisible());
        shelfSettle();
        QVERIFY(!host.narrator->spoken.isEmpty());
        // Voice and panel must give the same message.
        QCOMPARE(host.narrator->spoken.last(), screen->feedbackPanel()->props().message);
        host.app.clock->advance(400);
        shelfSettle();
        QVERIFY_COMPOSED(host.host(), QStringLiteral("shelf.returned-draft"));
        // Later rebuilds do not start it again; it ends after 1250 ms.
        host.app.clock->advance(ShelfArrival::kGlowMs);
        // Forces a rebuild after the glow has run out: open() moved the clock by 300, the step
        // above by 400, and kGlowMs comes on top. If a rebuild started the arrival anew, the tile
        // would be glowing again below.
        host.state->notifyListeners();
        shelfSettle();
        QVERIFY(!tile->arrival()->glowing());
        QVERIFY(!tile->props().arrivalActive);
    }

    void glowStrength_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<double>("alpha");
        // t is the part of the glow that has passed. The strength begins at 0.5 so the cover is
        // marked at once, is halfway between 0.5 and 1 at 0.09, full at 0.3, and halfway down to
        // nothing at 0.69.
        QTest::newRow("start") << 0.0 << false << 0.5;
        QTest::newRow("rising") << 0.09 << false << 0.75;
        QTest::newRow("full") << 0.3 << false << 1.0;
        QTest::newRow("falling") << 0.69 << false << 0.5;
        QTest::newRow("end") << 1.0 << false << 0.0;
        // At 0.9 the moving glow would be nearly gone; with reduced motion it holds at full
        // strength.
        QTest::newRow("reduce motion") << 0.9 << true << 1.0;
    }
    void glowStrength()
    {
        QFETCH(double, t);
        QFETCH(bool, reduce);
        QFETCH(double, alpha);
        // A small tolerance, because fractions such as 0.69 have no exact binary value.
        QVERIFY(qAbs(ShelfArrival::alphaAt(t, reduce) - alpha) < 1e-9);
    }

    void aTabChangeUpdatesTheScreenInPlace()
    {
        ShelfHost host;
        host.addMany();
        // Index 1 follows the order of adding, so this is f2, a finished book.
        host.state->books()[1]->fav = true;
        ShelfScreen *screen = host.open();
        QCOMPARE(screen->shownIds().size(), 12);
        // The same screen object gets new props, as when the router keeps a screen. ensureBuilt()
        // applies them, and the tiles of books no longer shown must be gone, not merely hidden.
        screen->setProps({.favorites = true});
        screen->ensureBuilt();
        shelfSettle();
        QCOMPARE(screen->shownIds(), QStringList{host.state->books()[1]->id});
        QCOMPARE(screen->favoritesTab()->props().kind, KidButtonKind::cream);
        QVERIFY(screen->tileFor(host.state->books()[1]->id));
        QVERIFY(!screen->tileFor(QStringLiteral("d1")));
    }

    // ------------------------------------------------------------ actions

    void openingADraftCarriesThePlaceOnce()
    {
        ShelfHost host;
        host.addMany();
        ShelfScreen *screen = host.open();
        // Scrolled a little before the tap, so the place has an offset of its own to carry; d4 is
        // in the first row.
        screen->grid()->verticalScrollBar()->setValue(120);
        ShelfTile *tile = screen->tileFor(QStringLiteral("d4"));
        // Two quick taps: one navigation.
        tile->openButton()->props().onTap();
        tile->openButton()->props().onTap();
        shelfSettle();
        QCOMPARE(host.location(), QStringLiteral("/story/d4?from=shelf&cover=1"));
        // The place travels in the router's extra, not in the address. It holds the draft, the
        // order shown and the offset, which is what the shelf needs to come back as it was.
        const std::optional<DraftShelfPlace> place = DraftShelfPlace::fromExtra(host.router->currentExtra());
        QVERIFY(place);
        QCOMPARE(place->draftShelf(), QStringLiteral("d4"));
        QCOMPARE(place->order(), screen->shownIds());
        QCOMPARE(place->offset(), 120.0);
        QVERIFY(!place->favorites());
    }

    void aDraftOpensOnlyWhileItMay_data()
    {
        QTest::addColumn<bool>("dayUsedUp");
        QTest::addColumn<bool>("shelfLeft");
        QTest::addColumn<QString>("location");
        QTest::newRow("the day used up: the rest page") << true << false << "/child/rest";
        QTest::newRow("the shelf already left: nothing") << false << true << "/child/home";
    }
    void aDraftOpensOnlyWhileItMay()
    {
        QFETCH(bool, dayUsedUp);
        QFETCH(bool, shelfLeft);
        QFETCH(QString, location);
        ShelfHost host;
        host.addMany();
        if (dayUsedUp)
            host.state->usageOf(host.child).sec = host.state->settings().limit * 60;
        ShelfScreen *screen = host.open();
        // The router moves on while the old screen still exists, so its button can be pressed
        // late; that tap must not pull the child into the story.
        if (shelfLeft)
            host.router->go(QStringLiteral("/child/home"));
        screen->tileFor(QStringLiteral("d4"))->openButton()->props().onTap();
        shelfSettle();
        QCOMPARE(host.location(), location);
        // Refusing to open must also release the guard against double taps, or the shelf would
        // stay locked.
        QVERIFY(!screen->busy());
        QVERIFY(!host.router->currentExtra().isValid());
    }

    void finishedBookChoices_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("location");
        QTest::newRow("read") << "读一读"
                              << "/books/f2/read?from=shelf&listen=1";
        // The new draft's id is not known beforehand, so only the start of the address is given
        // and the check further down uses startsWith().
        QTest::newRow("sequel") << "再讲一集"
                                << "/story/";
        QTest::newRow("new ending") << "换个结尾"
                                    << "/story/";
        QTest::newRow("cancel") << "取消"
                                << "/child/shelf";
    }
    void finishedBookChoices()
    {
        QFETCH(QString, label);
        QFETCH(QString, location);
        ShelfHost host;
        host.add(QStringLiteral("d1"), BookLifecycle::draft, 2, 1);
        host.add(QStringLiteral("f2"), BookLifecycle::finished, 4, 2);
        ShelfScreen *screen = host.open();
        screen->tileFor(QStringLiteral("f2"))->cover()->props().onTap();
        // The time of the opening animation and one more frame, so the dialog has surely come to
        // rest.
        host.app.clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        shelfSettle();
        // The shelf counts as busy while the question is open, which is why the tap on d1 below
        // has no effect.
        QVERIFY(screen->busy());
        auto dialogs = OverlayHost::of(host.host())->entriesOf<ModalDialog>();
        QCOMPARE(dialogs.size(), 1);
        // The dialog is the same in each row, so one row is enough to compare its picture.
        if (label == QLatin1String("读一读"))
            QVERIFY_COMPOSED(host.host(), QStringLiteral("shelf.choice"));
        // A tap on another cover meanwhile opens nothing more.
        screen->tileFor(QStringLiteral("d1"))->cover()->props().onTap();
        shelfSettle();
        QCOMPARE(host.location(), QStringLiteral("/child/shelf"));
        // Found by its spoken label and pressed through the accessibility layer, the way a screen
        // reader would.
        QWidget *button = Semantics::find(dialogs.first(), label);
        QVERIFY(button);
        QVERIFY(Semantics::activate(button));
        host.app.clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        shelfSettle();
        QVERIFY2(host.location().startsWith(location), qPrintable(host.location()));
        // Cancelling leaves the child on the shelf, so it has to be usable again; for the other
        // choices the state does not matter, as the shelf has been left.
        QVERIFY(!screen->busy() || location != QLatin1String("/child/shelf"));
        if (location == QLatin1String("/story/")) {
            // A new draft of the book, opened without a place.
            const QString id = host.router->currentLocation().path().mid(7);
            const BookPtr made = host.state->bookById(id);
            QVERIFY(made);
            QCOMPARE(made->life, BookLifecycle::draft);
            QVERIFY(made->fork);
            QVERIFY(!host.router->currentExtra().isValid());
        }
    }

    void sequelWithoutNetworkSaysSo()
    {
        // The client reaches nothing: the fork fails as "no connection".
        ShelfHost host(true);
        host.add(QStringLiteral("f2"), BookLifecycle::finished, 4, 2);
        ShelfScreen *screen = host.open();
        screen->tileFor(QStringLiteral("f2"))->cover()->props().onTap();
        host.app.clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        shelfSettle();
        auto dialogs = OverlayHost::of(host.host())->entriesOf<ModalDialog>();
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(Semantics::activate(Semantics::find(dialogs.first(), QStringLiteral("再讲一集"))));
        host.app.clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        // The failure comes back later, so its end is waited for. That busy ends at all is part of
        // the check: the child may try again.
        QTRY_VERIFY(!screen->busy());
        shelfSettle();
        QCOMPARE(host.location(), QStringLiteral("/child/shelf"));
        const auto toasts = OverlayHost::of(host.host())->entriesOf<KidToast>();
        // One message and no second one; the child stays on the shelf, since no draft was made to
        // open.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->text(), QStringLiteral("连不上网，点原书再试一次"));
    }

    // ------------------------------------------------------------ many books

    // However many books, the grid makes the tiles of the rows in view and a
    // screen either side; scrolled a screen at a time to the end, it makes
    // the rows coming in and drops those far away, so a shelf costs what a
    // few screens of it cost, not what all its books would.
    void aLongShelfMakesOnlyTheRowsNearItsView()
    {
        ShelfHost host;
        constexpr int kBooks = 400;
        for (int i = 0; i < kBooks; ++i) {
            const bool draft = i % 5 == 2;
            host.add(QStringLiteral("b%1").arg(i), draft ? BookLifecycle::draft : BookLifecycle::finished, 3, i);
        }
        ShelfScreen *screen = host.open();
        QCOMPARE(screen->shownIds().size(), kBooks);
        QScrollArea *grid = screen->grid();
        QScrollBar *bar = grid->verticalScrollBar();
        const int width = grid->viewport()->width();
        const int height = grid->viewport()->height();
        // Used to work out where tiles belong, independently of the tiles the screen has made.
        const ShelfGrid shape = ShelfGrid::forLayout(DeviceLayout::tablet);
        // The rows of five screens at most (two either side of the view
        // before they are dropped), each partly in at both ends.
        const int most = (int(std::ceil(5.0 * height / (shape.tileHeight(width) + shape.rowGap))) + 2) * shape.columns;
        // Counts the tiles that exist under the screen, shown or not, so rows kept but hidden
        // would also count.
        const auto made = [&] { return int(screen->findChildren<ShelfTile *>().size()); };
        // Counts only direct children of the grid's content, so layers inside a tile are left out.
        const auto layers = [&] {
            return int(grid->widget()
                           ->findChildren<QWidget *>(QStringLiteral("overflowLayer"), Qt::FindDirectChildrenOnly)
                           .size());
        };
        // The range runs from the first index touched by the view up to, but not including, the
        // second. Each tile in it must exist, be visible and lie exactly where the grid's
        // arithmetic puts it; an empty range counts as a failure, so the check cannot pass by
        // looking at nothing.
        const auto viewShown = [&] {
            const auto [from, to] = shape.indicesBetween(bar->value(), bar->value() + height, kBooks, width);
            for (int i = from; i < to; ++i) {
                ShelfTile *tile = screen->tileFor(screen->shownIds().at(i));
                if (!tile || !tile->isVisible() || tile->geometry() != shape.tileRect(i, width).toRect())
                    return false;
            }
            return to > from;
        };
        QVERIFY2(made() <= most, qPrintable(QStringLiteral("%1 tiles made").arg(made())));
        QVERIFY(viewShown());
        QVERIFY(!screen->tileFor(QStringLiteral("b399")));
        // A few overflow layers a tile in the grid, none for books not made.
        QVERIFY2(layers() <= 3 * made(), qPrintable(QStringLiteral("%1 layers").arg(layers())));

        // The peak is kept, since a moment with too many tiles would not show in a count taken at
        // the end.
        int mostMade = made();
        while (bar->value() < bar->maximum()) {
            // One viewport at a time, so each row passes through the view. The scroll bar cuts the
            // last step to its maximum, which ends the loop.
            bar->setValue(bar->value() + height);
            shelfSettle();
            QVERIFY2(viewShown(), qPrintable(QStringLiteral("at %1").arg(bar->value())));
            mostMade = std::max(mostMade, made());
        }
        QVERIFY2(mostMade <= most, qPrintable(QStringLiteral("%1 tiles made").arg(mostMade)));
        QVERIFY(screen->tileFor(QStringLiteral("b399")));
        // The first row has been dropped on the way, not kept because it was once made.
        QVERIFY(!screen->tileFor(QStringLiteral("b0")));
        QVERIFY(layers() <= 3 * made());

        // Back to the top at once.
        bar->setValue(0);
        // A jump over the whole shelf, where no made row can be reused from nearby: the rows at
        // the top must be made again and those at the end let go.
        shelfSettle();
        QVERIFY(viewShown());
        QVERIFY(!screen->tileFor(QStringLiteral("b399")));
        QVERIFY_COMPOSED(host.host(), QStringLiteral("shelf.many-books"));
    }

    // A draft saved far down a long shelf comes back where the child left
    // it: the grid opens there with its row made and the cover glowing.
    void aDraftFarDownALongShelfComesBackMade()
    {
        ShelfHost host;
        constexpr int kBooks = 400;
        for (int i = 0; i < kBooks; ++i) {
            const bool draft = i % 5 == 2;
            host.add(QStringLiteral("b%1").arg(i), draft ? BookLifecycle::draft : BookLifecycle::finished, 3, i);
        }
        host.state->setAppResumed(true);
        QStringList order;
        // The usual order this time, so b302 is at index 302 and its row can be worked out from
        // the grid.
        for (const BookPtr &b : host.state->myBooks())
            order << b->id;
        // 302 % 5 is 2, so this book is one of the drafts. At index 302 of four columns it stands
        // in row 75, counted from 0, far outside what a grid opened at the top would make.
        const QString draft = QStringLiteral("b302");
        const ShelfGrid shape = ShelfGrid::forLayout(DeviceLayout::tablet);
        // Where the child left the grid: the draft's row a little under the top.
        const qreal left = shape.tileRect(302, 1000).top() - 40;
        host.state->showDraftSaved(host.state->bookById(draft));
        // The row must exist as soon as the screen has opened: the glow belongs to a tile, and
        // without one there would be nothing to play it on.
        ShelfScreen *screen = host.open({.place = DraftShelfPlace(draft, order, left, false), .returnedDraft = draft});
        ShelfTile *tile = screen->tileFor(draft);
        QVERIFY(tile);
        QVERIFY(tile->arrival() && tile->arrival()->started());
        QWidget *viewport = screen->grid()->viewport();
        // The cover's rectangle is moved into viewport coordinates, where the visible part starts
        // at 0 whatever the scroll offset.
        const QRect cover(tile->cover()->mapTo(viewport, QPoint()), tile->cover()->size());
        QVERIFY2(viewport->rect().intersects(cover), "the returned cover is out of view");
        QVERIFY(!screen->tileFor(QStringLiteral("b0")));
        // Fewer than 40 tiles for 400 books: opening far down must not make the rows above.
        QVERIFY(screen->findChildren<ShelfTile *>().size() < kBooks / 10);
    }

    // Tab goes on past the rows made at first: the grid follows the focus
    // and makes the rows after it.
    void tabGoesOnPastTheRowsMadeAtFirst()
    {
        ShelfHost host;
        constexpr int kBooks = 80;
        for (int i = 0; i < kBooks; ++i)
            host.add(QStringLiteral("b%1").arg(i), BookLifecycle::finished, 3, i);
        ShelfScreen *screen = host.open();
        QWidget *top = host.host()->window();
        top->activateWindow();
        // Keyboard focus follows the active window, so the window is made active before the focus
        // is set.
        QApplication::setActiveWindow(top);
        shelfSettle();
        // The highest index that has a tile. Its value now is the line that the focus has to
        // cross.
        int furthest = 0;
        for (const QString &id : screen->shownIds()) {
            if (screen->tileFor(id))
                furthest = std::max(furthest, int(screen->shownIds().indexOf(id)));
        }
        const int madeAtFirst = furthest;
        screen->tileFor(QStringLiteral("b0"))->cover()->setFocus(Qt::TabFocusReason);
        shelfSettle();
        QWidget *viewport = screen->grid()->viewport();
        // Ends as soon as the focus passes the rows made at first. The limit of 300 turns a focus
        // that goes round in a circle into a failure instead of an endless loop.
        for (int step = 0; step < 300 && furthest <= madeAtFirst; ++step) {
            QTest::keyClick(top->focusWidget(), Qt::Key_Tab);
            shelfSettle();
            QWidget *focus = top->focusWidget();
            ShelfTile *tile = nullptr;
            // The focus may be on any part of a tile, such as its heart or button, so the parents
            // are climbed until the tile is found; null means the focus is outside the grid.
            for (QWidget *w = focus; w && !tile; w = w->parentWidget())
                tile = qobject_cast<ShelfTile *>(w);
            QVERIFY2(tile, qPrintable(QStringLiteral("step %1: the focus left the grid").arg(step)));
            // The whole focused part must be inside the view, not merely touch it, so the grid has
            // to scroll before the child loses sight of the focus.
            const QRect inView(focus->mapTo(viewport, QPoint()), focus->size());
            QVERIFY2(viewport->rect().contains(inView), qPrintable(QStringLiteral("step %1: out of view").arg(step)));
            furthest = std::max(furthest, int(screen->shownIds().indexOf(tile->props().book->id)));
        }
        // The loop also ends when its steps run out, so the result is checked once more here.
        QVERIFY2(furthest > madeAtFirst, qPrintable(QStringLiteral("reached %1 of %2").arg(furthest).arg(madeAtFirst)));
    }

    void favouriteUndoFindsTheBookById()
    {
        ShelfHost host;
        BookPtr book = host.add(QStringLiteral("f1"), BookLifecycle::finished, 4, 1);
        ShelfScreen *screen = host.open();
        // Marks the book at once and offers the undo in a toast, which stays open while the record
        // is changed below.
        screen->tileFor(QStringLiteral("f1"))->heart()->props().onTap();
        shelfSettle();
        QVERIFY(book->fav);
        const auto toasts = OverlayHost::of(host.host())->entriesOf<KidToast>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->text(), QStringLiteral("已收藏"));
        QCOMPARE(toasts.first()->actionLabel(), QStringLiteral("撤销"));
        // A reload replaces the record before the child taps undo.
        auto reloaded = std::make_shared<Book>(*book);
        // The state now holds a new object with the same id, and the one the heart was tapped on
        // is no longer in the list. An undo that kept the old pointer would change a record nobody
        // shows.
        host.state->books().replace(host.state->books().indexOf(book), reloaded);
        host.state->notifyListeners();
        shelfSettle();
        toasts.first()->pressAction();
        shelfSettle();
        // The new record is checked, not the old one, which this test still holds through its own
        // pointer.
        QVERIFY(!reloaded->fav);
        screen->ensureBuilt();
        QCOMPARE(screen->tileFor(QStringLiteral("f1"))->heart()->props().selected, std::optional(false));
    }
};

PELLORIA_TEST(TestShelfScreen)

}  // namespace tst_shelf_screen

#include "tst_shelf_screen.moc"
