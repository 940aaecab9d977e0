/*
 * Plays picture books through the reader screen and checks phase, page, voice, navigation and
 * painted window after each step. A ChildScreenHost supplies the state, window, navigator and
 * narrators, and readerBook() puts a finished book into that state for a ReaderScreen to show. The
 * tests then drive it from three sides: the fake clock ends timed motion, finishLine() ends a held
 * spoken line, and readerSettle() runs before the results are read. Widgets are read after
 * ensureBuilt(), while the controller can be asked directly. The clock must exist before the host
 * and outlive it.
 */
#include "child_screen_host.h"
#include "fake_clock.h"
#include "window_composition.h"

#include "screens/child/reader_screen.h"
#include "screens/child/reader_turn.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/app_lifecycle.h"
#include "ui/hero.h"
#include "ui/keyboard_navigation.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/page_entrance.h"
#include "ui/page_stack.h"
#include "ui/paged_view.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"
#include "widgets/book_cover_turn.h"
#include "widgets/kid_button.h"
#include "widgets/story_book_cover.h"
#include "widgets/story_caption.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_illustration.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QMap>
#include <QPaintEvent>
#include <QTest>

#include <algorithm>

namespace tst_reader_screen {

namespace {

// A finished book of three pages (or more, the pictures and texts going
// round) for the active child.
BookPtr readerBook(ChildScreenHost &host, bool voices = false, int pages = 3)
{
    // The draft gets all its pages before completeBook() turns it into a finished book, so no test
    // sees one that is half filled.
    BookPtr book = host.state().createDraft(false);
    const QStringList pictures{QStringLiteral("forest"), QStringLiteral("sailboat"), QStringLiteral("rabbit-meadow")};
    const QStringList texts{QStringLiteral("小兔子走进森林。"), QStringLiteral("它坐上一条小船。"),
                            QStringLiteral("最后它回到草地睡觉。")};
    // Pictures and texts repeat after three, so page 4 looks and reads like page 1. Ids and
    // narration addresses go on counting, which keeps the pages apart.
    for (int i = 0; i < pages; ++i) {
        StoryPage page;
        page.id = QStringLiteral("p%1").arg(i + 1);
        page.index = i + 1;
        page.text = texts[i % 3];
        page.illustration = pictures[i % 3];
        page.narr = QStringLiteral("https://media.example/narr-%1").arg(i + 1);
        // With voices, page 2 is left without a parent's recording, so the book has this voice on
        // some of its pages only.
        if (voices && i != 1)
            page.parentNarr = QStringLiteral("https://media.example/parent-%1").arg(i + 1);
        book->pages << page;
    }
    host.state().completeBook(book, QStringLiteral("小兔子的船"));
    return book;
}

void readerSettle()
{
    ChildScreenHost::settle();
}

// Whether a part of the reader's stage (as shares of its size) in a composed
// window shows the picture of this page as the page view draws it.
bool readerShows(const QImage &composed, ReaderScreen *screen, int page, const QRectF &part)
{
    PagedView *view = screen->pageView();
    // grab() draws the page widget by itself, even when something covers it or it lies out of
    // sight. That gives the picture to look for in the composed window.
    const QImage own = view->page(page)->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage window = composed.convertToFormat(QImage::Format_ARGB32);
    // The page's pixels are counted from the view's corner and the window's from its own, so this
    // offset is added when the window is read.
    const QPoint origin = view->mapTo(view->window(), QPoint());
    // The part is given in shares of the view: QRectF(0.6, 0.2, 0.2, 0.3) is the area from 60 to
    // 80 % across and from 20 to 50 % down.
    const QRect box(int(part.x() * view->width()), int(part.y() * view->height()), int(part.width() * view->width()),
                    int(part.height() * view->height()));
    int close = 0;
    int all = 0;
    // Every fourth pixel in both directions is enough to recognise a picture and keeps the check
    // quick.
    for (int y = box.top(); y <= box.bottom(); y += 4) {
        for (int x = box.left(); x <= box.right(); x += 4) {
            const QColor a = own.pixelColor(x, y);
            const QColor b = window.pixelColor(origin + QPoint(x, y));
            ++all;
            // The three channel differences are added up and must stay below 30, which forgives
            // smoothing and a faint shade but not another picture.
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30)
                ++close;
        }
    }
    // Four fifths of the samples have to agree. An area without samples counts as not shown, so a
    // test that expects "not shown" should choose a part that lies inside the page.
    return all > 0 && close >= all * 0.8;
}

}  // namespace

// The reader on the fake clock with scripted voices: the phases from the
// cover opening to the farewell, autoplay, the page turn, pausing on a
// background change, the voices, failures and the composed window.
class TestReaderScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeClock> m_clock;

private slots:
    void init()
    {
        // Created first, so that the widgets a test makes later find this clock.
        m_clock = std::make_unique<FakeClock>();
        // The setting is static and shared by all tests. It is put back here because a
        // reduced-motion test that fails half-way returns before its own last line resets it.
        MediaScope::setPlatformReduceMotion(false);
    }
    // The hosts are local to the test functions and already gone here, so the clock is dropped
    // after the widgets that used it.
    void cleanup() { m_clock.reset(); }

    void aWholeBookReadFromTheShelfWithAutoplay()
    {
        ChildScreenHost host;
        // A held narrator does not end a line until finishLine() is called, so the test decides
        // when the story goes on. Page texts go through pageNarrator, the guide's goodbye through
        // narrator.
        host.pageNarrator->hold = true;
        host.narrator->hold = true;
        const BookPtr book = readerBook(host);
        // With "listen" the reader starts by itself once the cover is open. "from" decides where
        // leaving the book leads.
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("shelf"), .listen = true},
                                        &host.window);
        host.show(screen);
        readerSettle();

        // The cover opens over 860 ms; the main button says so and is off.
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::opening);
        QVERIFY(screen->cover());
        QCOMPARE(screen->mainButton()->props().label, QStringLiteral("正在翻开"));
        QVERIFY(!screen->mainButton()->isEnabledButton());
        // Half of the 860 ms, to see the cover mid-way. The later step brings the total to 870,
        // just past the end.
        m_clock->advance(430);
        QVERIFY_COMPOSED(&host.window, "reader.opening");
        m_clock->advance(440);
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reading);
        QVERIFY(!screen->cover());

        // Page 1 is narrated at 0.7 with the caption lighting up.
        QCOMPARE(host.pageNarrator->spoken, QStringList{book->pages[0].text});
        QCOMPARE(host.pageNarrator->playedUrls.last(), book->pages[0].narr);
        QCOMPARE(host.pageNarrator->playedSpeeds.last(), std::optional<double>(0.7));
        QVERIFY(screen->controller()->playing());
        // A younger child without the parent's text setting starts without captions.
        QVERIFY(!screen->controller()->captionsShown());
        screen->controller()->toggleCaptions();
        QVERIFY(screen->controller()->captionsShown());
        // The narrator reports how far it has read. The figure appears in the controller at once
        // and in the caption after the next build.
        host.pageNarrator->reportProgress(4);
        readerSettle();
        screen->ensureBuilt();
        QCOMPARE(screen->controller()->highlighted(), 4);
        QCOMPARE(screen->caption()->props().highlighted, 4);
        QCOMPARE(screen->mainButton()->props().label, QStringLiteral("暂停"));
        QVERIFY_COMPOSED(&host.window, "reader.reading");

        // The page turns by itself (430 ms) and page 2 is narrated after.
        host.pageNarrator->finishLine();
        readerSettle();
        QCOMPARE(screen->controller()->pageIndex(), 1);
        // During a turn pageIndex() already names the new page, and turningFrom() keeps the old
        // one until the motion ends.
        QCOMPARE(screen->controller()->turningFrom(), std::optional<int>(0));
        QVERIFY(screen->pageTurn());
        QCOMPARE(screen->pageTurn()->objectName(), QStringLiteral("reader-page-hinge"));
        QVERIFY(screen->pageTurn()->props().forward);
        // 130 of 430 ms, about 30 % of the turn.
        m_clock->advance(130);
        QVERIFY_COMPOSED(&host.window, "reader.turn-early");
        // Early on the page being left still covers the stage by its hinge;
        // late in the turn it stands nearly edge-on and the new page shows.
        const QImage early = composeWindow(&host.window, QStringLiteral("reader.turn-early")).image;
        QVERIFY2(readerShows(early, screen, 0, QRectF(0.02, 0.2, 0.1, 0.3)), "early: the page being left by its hinge");
        QVERIFY2(!readerShows(early, screen, 1, QRectF(0.02, 0.2, 0.1, 0.3)), "early: the new page not yet");
        // Now 300 of 430 ms, about 70 %. The area compared below lies right of the middle, which
        // the turning page has cleared by then.
        m_clock->advance(170);
        QVERIFY_COMPOSED(&host.window, "reader.turn-late");
        const QImage late = composeWindow(&host.window, QStringLiteral("reader.turn-late")).image;
        QVERIFY2(readerShows(late, screen, 1, QRectF(0.6, 0.2, 0.2, 0.3)), "late: the new page beside the turning one");
        QVERIFY2(!readerShows(late, screen, 0, QRectF(0.6, 0.2, 0.2, 0.3)),
                 "late: the page being left is out of the way");
        // Page 2 must not be read while the page is still moving, so only the line of page 1 has
        // been spoken.
        QCOMPARE(host.pageNarrator->spoken.size(), 1);
        // Brings the turn to 440 ms, just past its end. Both the turn widget and turningFrom()
        // must be gone before the next line starts.
        m_clock->advance(140);
        readerSettle();
        QVERIFY(!screen->controller()->turningFrom());
        QVERIFY(!screen->pageTurn());
        QCOMPARE(host.pageNarrator->spoken.last(), book->pages[1].text);
        host.pageNarrator->finishLine();
        readerSettle();
        // The second turn runs through in a single step, showing that the reader needs no frames
        // in between to reach the last page.
        m_clock->advance(440);
        readerSettle();
        QCOMPARE(host.pageNarrator->spoken.last(), book->pages[2].text);

        // After the last page the cover closes, the guide says goodbye, then the end dock.
        host.pageNarrator->finishLine();
        // Nothing follows page 3, so the end of its line starts the closing cover instead of
        // another turn.
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::closing);
        screen->ensureBuilt();
        QVERIFY(screen->endingDock());
        QCOMPARE(screen->endingDock()->line()->text(), QStringLiteral("正在合上绘本"));
        m_clock->advance(400);
        QVERIFY_COMPOSED(&host.window, "reader.closing");
        // 400 and 470 ms make 870, past the 860 ms of the closing cover. The goodbye is spoken
        // only now.
        m_clock->advance(470);
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::farewell);
        QCOMPARE(host.narrator->spoken.last(), QStringLiteral("故事讲完啦！"));
        // The end dock with its replay button waits for the goodbye to finish, in the same way as
        // a page waits for its line.
        host.narrator->finishLine();
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::finished);
        screen->ensureBuilt();
        QVERIFY(screen->endingDock()->replayButton()->isVisible());
        QCOMPARE(screen->endingDock()->leaveButton()->props().label, QStringLiteral("回书架"));
        QVERIFY_COMPOSED(&host.window, "reader.finished");
        // Escape leaves as the leave button does.
        QCOMPARE(KeyboardNavigation::backControl(&host.window), screen->endingDock()->leaveButton());
        QTest::keyClick(&host.window, Qt::Key_Escape);
        QCOMPARE(host.navigator.visited.last(), QStringLiteral("/child/shelf?book=") + book->id);
        // The navigator only records visits, so the reader is still there. The list is cleared
        // because the check at the end expects the same address and could otherwise pass on this
        // old entry.
        host.navigator.visited.clear();

        // "再听一遍" opens the cover again and reads from page 1, autoplay on.
        screen->toggleAutoplay();
        QVERIFY(!screen->controller()->autoplay());
        QVERIFY(Semantics::activate(screen->endingDock()->replayButton()));
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reopening);
        QVERIFY(screen->controller()->autoplay());
        QCOMPARE(screen->controller()->pageIndex(), 0);
        m_clock->advance(870);
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reading);
        QCOMPARE(host.pageNarrator->spoken.last(), book->pages[0].text);

        // The leave button leads to the shelf with the book first.
        screen->exitFinished();
        QCOMPARE(host.navigator.visited.last(), QStringLiteral("/child/shelf?book=") + book->id);
    }

    // From the shelf the page fades in over 460 ms while the shelf's cover
    // flies into the reader's: the cover turns only once the page stands.
    void theCoverWaitsForThePageToComeIn()
    {
        ChildScreenHost host;
        host.pageNarrator->hold = true;
        const BookPtr book = readerBook(host);
        // A real page stack is used here because the entrance and the flying cover belong to it. A
        // screen shown directly in the window has neither.
        auto *stack = new PageStack(&host.window);
        host.show(stack);
        auto *shelf = new QWidget;
        auto *tile = new StoryBookCover({.title = book->title, .coverUrl = book->coverAsset()}, shelf);
        tile->setGeometry(40, 60, 144, 200);
        // The tag is made from the book id. Both covers need the same one for the flight to pair
        // them.
        Hero::setTag(tile, StoryBookCover::heroTag(book->id));
        // A duration of 0 puts the shelf in place at once, so the 460 ms below belong to the
        // reader's entrance alone.
        stack->push(shelf, 0);
        readerSettle();
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("shelf"), .listen = true}, stack);
        stack->replaceAll(screen, 460);
        // The shelf's cover flies into the reader's closed one.
        QCOMPARE(OverlayHost::of(stack)->entriesOf<HeroFlight>().size(), 1);
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::opening);
        m_clock->advance(230);
        readerSettle();
        // Half way in: the cover is still shut and nothing is read.
        QVERIFY(PageEntrance::isEntering(screen));
        // The phase already says "opening", but the motion behind it stands at 0 and is not
        // running. Looking at the phase alone would miss a cover that starts too early.
        QCOMPARE(screen->controller()->coverMotion()->value(), 0.0);
        QVERIFY(!screen->controller()->coverMotion()->isAnimating());
        QVERIFY_COMPOSED(&host.window, "reader.entering");
        // 230 and 240 ms pass the end of the 460 ms entrance, and that end is what sets the cover
        // in motion.
        m_clock->advance(240);
        readerSettle();
        QVERIFY(!PageEntrance::isEntering(screen));
        QVERIFY(screen->controller()->coverMotion()->isAnimating());
        m_clock->advance(430);
        readerSettle();
        // Half of the cover's own 860 ms have passed, counted from the end of the entrance.
        // Nothing may be read until the rest has gone by too.
        QVERIFY(screen->controller()->coverMotion()->value() > 0.3);
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::opening);
        QVERIFY(host.pageNarrator->spoken.isEmpty());
        m_clock->advance(440);
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reading);
        QCOMPARE(host.pageNarrator->spoken, QStringList{book->pages[0].text});
    }

    // A book deleted while its page comes in: nothing opens, the reader goes back.
    void aBookGoneDuringTheEntranceOpensNothing()
    {
        ChildScreenHost host;
        const BookPtr book = readerBook(host);
        auto *stack = new PageStack(&host.window);
        host.show(stack);
        stack->push(new QWidget, 0);
        readerSettle();
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("finish"), .listen = true}, stack);
        stack->replaceAll(screen, 460);
        readerSettle();
        // The book goes 200 ms into the 460 ms entrance. The following 300 ms pass its end, where
        // the cover would otherwise begin to open.
        m_clock->advance(200);
        host.state().deleteBook(book->id);
        m_clock->advance(300);
        readerSettle();
        QVERIFY(host.pageNarrator->spoken.isEmpty());
        QVERIFY(!screen->controller()->coverMotion()->isAnimating());
        // One entry and no more: the deletion and the end of the entrance must not each send the
        // reader back. Coming from "finish" leads to the home page.
        QCOMPARE(host.navigator.visited, QStringList{QStringLiteral("/child/home")});
    }

    // The main button and the application's lifecycle reach the reader.
    void theMainButtonPlaysAndTheBackgroundPauses()
    {
        ChildScreenHost host;
        host.pageNarrator->hold = true;
        const BookPtr book = readerBook(host);
        // Without "listen" the book lies open and silent from the start. There is no cover to
        // open, and the main button has to start the reading.
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("home")}, &host.window);
        host.show(screen);
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reading);
        QVERIFY(!screen->cover());
        QVERIFY(host.pageNarrator->spoken.isEmpty());
        screen->ensureBuilt();
        QCOMPARE(screen->mainButton()->props().label, QStringLiteral("播放"));
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(screen->controller()->playing());
        screen->ensureBuilt();
        QCOMPARE(screen->mainButton()->props().label, QStringLiteral("暂停"));
        RootScope *scope = RootScope::of(&host.window);
        scope->setLifecycle(AppLifecycle::paused);
        readerSettle();
        QVERIFY(!screen->controller()->playing());
        // Pausing has to stop the narrator as well, since changing the controller alone would
        // leave the voice running in the background.
        QVERIFY(host.pageNarrator->stops > 0);
        scope->setLifecycle(AppLifecycle::resumed);
        // Coming back must not start the voice by itself. Two seconds later it is still paused, no
        // second line was spoken and the button offers to play again.
        m_clock->advance(2000);
        readerSettle();
        QVERIFY(!screen->controller()->playing());
        QCOMPARE(host.pageNarrator->spoken.size(), 1);
        screen->ensureBuilt();
        QCOMPARE(screen->mainButton()->props().label, QStringLiteral("播放"));
        QCOMPARE(screen->backTo(), QStringLiteral("/child/home"));
    }

    void aMissingBookGoesBackAfterTheFirstFrame_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("back");
        QTest::newRow("shelf") << "shelf"
                               << "/child/shelf";
        QTest::newRow("home") << "home"
                              << "/child/home";
        // The parent's address contains the id that was asked for, although no such book exists.
        // The other two places need no id.
        QTest::newRow("parent") << "parent"
                                << "/parent/works/gone";
    }
    void aMissingBookGoesBackAfterTheFirstFrame()
    {
        QFETCH(QString, from);
        QFETCH(QString, back);
        ChildScreenHost host;
        auto *screen = new ReaderScreen({.bookId = QStringLiteral("gone"), .from = from, .listen = true}, &host.window);
        host.show(screen);
        readerSettle();
        QVERIFY(!screen->controller()->bookFound());
        // Exactly one visit is expected: "listen" is set, but with no book it must start neither a
        // cover nor a line.
        QCOMPARE(host.navigator.visited, QStringList{back});
        QVERIFY(host.pageNarrator->spoken.isEmpty());
    }

    void aBookDeletedWhileReadGoesBack()
    {
        ChildScreenHost host;
        const BookPtr book = readerBook(host);
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("parent")}, &host.window);
        host.show(screen);
        // Shows that the book was found and the reader stayed, so the visit below can come only
        // from the deletion.
        QVERIFY(host.navigator.visited.isEmpty());
        host.state().deleteBook(book->id);
        readerSettle();
        screen->ensureBuilt();
        QCOMPARE(host.navigator.visited, QStringList{QStringLiteral("/parent/works/") + book->id});
    }

    void aFailedNarrationStopsWithARetry_data()
    {
        // A narrator may report a failure or may stay silent for good. Both have to end in the
        // same state and the same toast.
        QTest::addColumn<bool>("hangs");
        QTest::newRow("fails") << false;
        QTest::newRow("never ends") << true;
    }
    void aFailedNarrationStopsWithARetry()
    {
        QFETCH(bool, hangs);
        ChildScreenHost host;
        const BookPtr book = readerBook(host);
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("home")}, &host.window);
        host.show(screen);
        if (hangs) {
            host.pageNarrator->hold = true;
            screen->controller()->play();
            // The reader allows a fixed grace period plus a share for each character. The first
            // page's text has 8 characters, so the limit is the grace and 8 times the share, and
            // the clock is advanced to exactly that point.
            m_clock->advance(ReaderController::kNarrationGraceMs
                             + ReaderController::kNarrationMsPerCharacter * int(book->pages[0].text.size()));
        } else {
            // The two flags make the narrator fail on its next line and at once, so no clock step
            // is needed here.
            host.pageNarrator->failNext = true;
            host.pageNarrator->failAtOnce = true;
            screen->controller()->play();
        }
        readerSettle();
        QVERIFY(!screen->controller()->playing());
        // A line that failed must not count as read: the page stays and the cover does not close.
        QCOMPARE(screen->controller()->pageIndex(), 0);
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reading);
        const QList<KidToast *> toasts = OverlayHost::of(&host.window)->entriesOf<KidToast>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->text(), QStringLiteral("这一页没有读出来"));
        QCOMPARE(toasts.first()->actionLabel(), QStringLiteral("再试一次"));
        QVERIFY_COMPOSED(&host.window, hangs ? "reader.narration-hung" : "reader.narration-failed");
        // The toast's "再试一次" reads the page again.
        host.pageNarrator->hold = false;
        toasts.first()->pressAction();
        readerSettle();
        QCOMPARE(host.pageNarrator->spoken.size(), 2);
        QCOMPARE(host.pageNarrator->spoken.last(), book->pages[0].text);
    }

    // The menu offers the voices the book has; a choice reads with it and
    // the entry then offers the guide's voice back.
    void theVoiceMenu()
    {
        ChildScreenHost host;
        host.pageNarrator->hold = true;
        const BookPtr book = readerBook(host, true);
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("parent")}, &host.window);
        host.show(screen);
        screen->ensureBuilt();
        // Builds the menu anew and copies its labels with their actions. A map taken earlier keeps
        // the old entries, so it has to be fetched again after each change of voice.
        const auto menuItems = [screen] {
            screen->ensureBuilt();
            QMap<QString, std::function<void()>> items;
            for (const StoryDockMenu::Item &item : screen->menu()->props().items)
                items.insert(item.label, item.action);
            return items;
        };
        QMap<QString, std::function<void()>> items = menuItems();
        // The entry is checked before it is used, since value() gives an empty function for a
        // missing label and calling that would throw.
        QVERIFY(items.contains(QStringLiteral("听爸爸妈妈配音")));
        QVERIFY(!items.contains(QStringLiteral("听听我讲的原声")));
        QVERIFY(!items.contains(QStringLiteral("存到本机离线听")));  // demonstration: no offline copy
        // Reading has to be under way already, so that the choice of another voice shows at once
        // in what is played.
        QVERIFY(Semantics::activate(screen->mainButton()));
        items.value(QStringLiteral("听爸爸妈妈配音"))();
        readerSettle();
        QCOMPARE(screen->controller()->voiceTrack(), ReaderScreen::VoiceTrack::parent);
        // The current page is read again from the parent's address, the choice does not wait for
        // the next page.
        QCOMPARE(host.pageNarrator->playedUrls.last(), book->pages[0].parentNarr);
        const QString backToGuide = QStringLiteral("切换回") + StoryTheme::bedtime.partner() + QStringLiteral("朗读");
        items = menuItems();
        QVERIFY(items.contains(backToGuide));
        items.value(backToGuide)();
        QCOMPARE(screen->controller()->voiceTrack(), ReaderScreen::VoiceTrack::partner);
        QVERIFY(menuItems().contains(QStringLiteral("听爸爸妈妈配音")));
        QCOMPARE(screen->leaveLabel(), QStringLiteral("返回作品"));
    }

    void reducedMotionShowsNoCoverOrTurn()
    {
        // Set before the host is made, so the screen meets the setting from its first build on.
        MediaScope::setPlatformReduceMotion(true);
        ChildScreenHost host;
        host.pageNarrator->hold = true;
        const BookPtr book = readerBook(host);
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("shelf"), .listen = true},
                                        &host.window);
        host.show(screen);
        readerSettle();
        QCOMPARE(screen->controller()->coverPhase(), ReaderScreen::CoverPhase::reading);
        QVERIFY(!screen->cover());
        QCOMPARE(host.pageNarrator->spoken.size(), 1);
        host.pageNarrator->finishLine();
        // The clock is not moved anywhere in this test. Cover, page change and the next line
        // therefore have to follow without any timed motion.
        readerSettle();
        QCOMPARE(screen->controller()->pageIndex(), 1);
        QVERIFY(!screen->controller()->turningFrom());
        QVERIFY(!screen->pageTurn());
        QCOMPARE(host.pageNarrator->spoken.size(), 2);
        MediaScope::setPlatformReduceMotion(false);
    }

    // Only the page on show and its neighbours hold their pictures, decoded
    // off the UI thread; the others hold none, and a page left far behind
    // lets its picture go.
    void onlyThePagesNearTheOneShownHoldPictures()
    {
        // With reduced motion go() changes the page without a turn to wait for.
        MediaScope::setPlatformReduceMotion(true);
        ChildScreenHost host;
        host.pageNarrator->hold = true;
        const BookPtr book = readerBook(host, false, 6);
        auto *screen = new ReaderScreen({.bookId = book->id, .from = QStringLiteral("home")}, &host.window);
        host.show(screen);
        readerSettle();
        const auto holding = [screen] {
            QList<int> pages;
            for (int i = 0; i < screen->pageView()->count(); ++i) {
                const auto pictures = screen->pageView()->page(i)->findChildren<ArtImage *>();
                // A picture still being decoded counts as held, because it will be there in a
                // moment. Otherwise a page that loads without need could slip through.
                if (std::any_of(pictures.begin(), pictures.end(),
                                [](ArtImage *art) { return art->hasPicture() || art->isDecoding(); }))
                    pages << i;
            }
            return pages;
        };
        // Retried because decoding runs on another thread and takes real time. The first page has
        // no neighbour before it, hence two pages and not three.
        QTRY_COMPARE(holding(), (QList<int>{0, 1}));
        // Goes forward page by page, so pages 0 and 1 have had their pictures and must give them
        // up. On page 3 the neighbours are 2 and 4, and page 5 stays empty.
        screen->controller()->go(1);
        readerSettle();
        screen->controller()->go(2);
        readerSettle();
        screen->controller()->go(3);
        readerSettle();
        QTRY_COMPARE(holding(), (QList<int>{2, 3, 4}));
        QCOMPARE(screen->controller()->pageIndex(), 3);
        MediaScope::setPlatformReduceMotion(false);
    }

    void thePageTurnSwingsOnItsHinge()
    {
        const QRectF area(0, 0, 400, 300);
        // Flat and unshaded at the start.
        QCOMPARE(ReaderPageTurn::transformAt(0, true, area).map(QPointF(400, 150)), QPointF(400, 150));
        QCOMPARE(ReaderPageTurn::shadeAt(0), 0.0);
        // Zero is compared exactly above, as qFuzzyCompare does not work against 0. The shade
        // grows to 0.55 at the end.
        QVERIFY(qFuzzyCompare(ReaderPageTurn::shadeAt(1), 0.55));
        // The hinge stays put; the free edge comes in, mirrored for a backward turn.
        const QTransform on = ReaderPageTurn::transformAt(0.5, true, area);
        const QTransform back = ReaderPageTurn::transformAt(0.5, false, area);
        // A forward turn hangs at the left edge, x = 0, and a backward one at the right, x = 400.
        // Those points may move by no more than rounding.
        QVERIFY((on.map(QPointF(0, 150)) - QPointF(0, 150)).manhattanLength() < 0.01);
        QVERIFY((back.map(QPointF(400, 150)) - QPointF(400, 150)).manhattanLength() < 0.01);
        QVERIFY(on.map(QPointF(400, 150)).x() < 400);
        // Mirroring about the middle means that the two free edges add up to 400: if the forward
        // one stands at x, the backward one stands at 400 - x.
        QVERIFY(qAbs(on.map(QPointF(400, 150)).x() - (400 - back.map(QPointF(0, 150)).x())) < 0.01);
    }

    // A turn draws the page being left and the one beneath once, as it
    // starts, then only moves the one over the other: neither page is
    // painted again frame after frame, and each frame repaints only where
    // the page was and is.
    void theTurningPageIsDrawnOnce()
    {
        QWidget window;
        window.resize(640, 480);
        MediaScope::attach(&window)->setSize(QSizeF(640, 480));
        // Motion is switched off in both pictures, so that they do not repaint on their own and
        // spoil the count.
        auto *leaving = new StoryIllustration({.url = QStringLiteral("forest"), .motion = false}, &window);
        auto *arriving = new StoryIllustration({.url = QStringLiteral("sailboat"), .motion = false}, &window);
        leaving->setGeometry(window.width(), 0, window.width(), window.height());  // out of sight, as in a page view
        arriving->setGeometry(window.rect());
        auto *motion = new AnimationController(&window, 430);
        auto *turn = new ReaderPageTurn(
            {.animation = motion, .leaving = leaving, .arriving = arriving, .forward = true}, &window);
        turn->setGeometry(window.rect());
        window.show();
        readerSettle();

        // Counts paint events and notes their areas. It returns false, so every event still
        // reaches its widget. It needs no Q_OBJECT, as it only overrides a virtual function.
        struct Counter : QObject
        {
            int count = 0;
            QList<QRect> areas;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    ++count;
                    areas << static_cast<QPaintEvent *>(event)->rect();
                }
                return false;
            }
        };
        Counter pages;
        QList<QWidget *> pageWidgets{leaving, arriving};
        // An event filter sees just the widget it is installed on, so the children inside both
        // pages are watched one by one.
        pageWidgets += leaving->findChildren<QWidget *>();
        pageWidgets += arriving->findChildren<QWidget *>();
        for (QWidget *w : pageWidgets)
            w->installEventFilter(&pages);
        Counter frames;
        turn->installEventFilter(&frames);

        // The first frame may paint the pages, since the turn takes its pictures of them then.
        // That is why the count is set back to 0 only after it.
        motion->forward(0.0);
        m_clock->advance(20);
        readerSettle();
        QVERIFY(frames.count >= 1);
        // Once the turn shows, neither page is painted again.
        pages.count = 0;
        // 19 steps of 20 ms after the first 20 make 400 of the 430 ms, so the last frame still
        // belongs to the turn and covers a narrow strip.
        for (int step = 0; step < 19; ++step) {
            m_clock->advance(20);
            readerSettle();
        }
        QVERIFY(frames.count >= 10);
        QCOMPARE(pages.count, 0);
        // Late in the turn a frame repaints the narrow part the page still covers.
        QVERIFY(frames.areas.last().width() < window.width() / 2);
        // Half-way, the free edge has come in, the page beneath shows past it and the shade lies on the page.
        motion->setValue(0.5);
        const QImage half = turn->renderPainted();
        const QImage beneath = arriving->grab().toImage();
        // A point 4 pixels from the right edge, which the turning page has left at half-way. It
        // must match the page beneath exactly, without any shade.
        const QPoint free(half.width() - 4, half.height() / 2);
        QCOMPARE(half.pixelColor(free).rgb(), beneath.pixelColor(free).rgb());
        const QImage flat = leaving->grab().toImage();
        // Close to the hinge the page hardly moves, so the same spot can be compared before and
        // during the turn. The small allowance leaves room for the shade.
        const QColor page = flat.pixelColor(2, flat.height() / 2);
        const QColor turned = half.pixelColor(2, half.height() / 2);
        QVERIFY(qAbs(turned.red() - page.red()) + qAbs(turned.green() - page.green()) < 40);
    }
};

PELLORIA_TEST(TestReaderScreen)

}  // namespace tst_reader_screen

#include "tst_reader_screen.moc"
