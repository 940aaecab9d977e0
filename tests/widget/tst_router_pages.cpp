/*
 * Drives a router from buildRouter() through real navigation on a plain host widget and checks how
 * pages fade, replace one another, keep or renew their screens and receive their arguments. Where
 * timing matters, a FakeClock is moved by hand past or into a fade, and the page's graphics effect
 * is read to see how far it has come. QPointers to old pages and screens turn null when these are
 * destroyed, which shows when the router lets them go. The host is set before the first navigation
 * in each test, and the router is declared after it, so it is destroyed first.
 */
#include "fake_clock.h"

#include "app/app_routes.h"
#include "app/router.h"
#include "screens/child/shelf_screen.h"
#include "screens/story/story_screen.h"
#include "test_runner.h"
#include "ui/input_settle.h"
#include "ui/media_scope.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTest>

namespace tst_router_pages {

namespace {

// Reports a signed-in account with a PIN and children, so the child and story pages asked for here
// open instead of redirecting. The other callbacks are left empty.
RouteEnvironment signedInEnv()
{
    return RouteEnvironment{
        .view = [] { return RedirectView{.signedIn = true, .hasPin = true, .hasChildren = true}; },
        .listenSession = {},
        .setInChildArea = {},
        .parentAccessOpen = {},
        .closeParentAccess = {},
    };
}

// A page carries an opacity effect only while it fades.
bool isFading(const QWidget *page)
{
    // The cast gives null for a missing effect as well as for one of another kind, so both count
    // as not fading.
    return qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect()) != nullptr;
}

// A page without the effect counts as fully opaque. A result of 1.0 therefore does not tell a
// finished fade from one that never began; isFading() does.
double opacityOf(const QWidget *page)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

}  // namespace

class TestRouterPages : public QObject
{
    Q_OBJECT
private slots:
    // The setting is static and outlives a test. A failed check returns early from
    // reduceMotionShowsPagesAtOnce(), past the line that turns it off again.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void pagesFadeInAndReplaceTheOldOne()
    {
        FakeClock clock;
        QWidget host;
        host.resize(800, 600);
        // A visible widget gets its resize event at once, a hidden one only when shown; the resize
        // at the end of this test depends on it.
        host.show();
        std::unique_ptr<Router> router(buildRouter(signedInEnv()));
        router->setHost(&host);
        router->start();
        clock.advance(1000);
        QPointer<QWidget> home = router->currentPage();
        QVERIFY(home);
        QCOMPARE(home->geometry(), host.rect());
        QCOMPARE(opacityOf(home), 1.0);

        router->go("/child/shelf?returnedDraft=d1");
        QPointer<QWidget> shelf = router->currentPage();
        QCOMPARE(router->currentForwardMs(), 560);
        // Half of the 560 ms, so the opacity must lie strictly between its ends.
        clock.advance(280);
        QVERIFY(isFading(shelf));
        QVERIFY(opacityOf(shelf) > 0.3 && opacityOf(shelf) < 1.0);
        QVERIFY(home);  // the old page stays under the fade
        // 280 + 300 = 580 ms, just past the 560 of the fade.
        clock.advance(300);
        // deleteLater() only posts an event, and no event loop runs here to handle it, so it is
        // delivered by hand before the old page is expected to be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!isFading(shelf));
        QCOMPARE(opacityOf(shelf), 1.0);
        QVERIFY(!home);

        host.resize(1024, 700);
        QCOMPARE(shelf->geometry(), host.rect());
        QCOMPARE(router->currentScreen()->geometry(), host.rect());
    }

    void popFadesOutOverThreeHundredMs()
    {
        FakeClock clock;
        QWidget host;
        host.resize(800, 600);
        std::unique_ptr<Router> router(buildRouter(signedInEnv()));
        router->setHost(&host);
        router->start();
        router->push("/story/d1?from=shelf&cover=1");
        QPointer<QWidget> story = router->currentPage();
        QCOMPARE(router->currentForwardMs(), 460);
        // Past the 460 ms of the forward fade, so that the pop starts from a fully shown page.
        clock.advance(480);
        QCOMPARE(opacityOf(story), 1.0);
        router->pop();
        // Halfway through the 300 ms: the popped page still exists and is partly transparent.
        clock.advance(150);
        QVERIFY(story);
        QVERIFY(opacityOf(story) > 0.0 && opacityOf(story) < 1.0);
        clock.advance(170);  // the next frame after 300 ms
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!story);
    }

    void reduceMotionShowsPagesAtOnce()
    {
        FakeClock clock;
        MediaScope::setPlatformReduceMotion(true);
        QWidget host;
        host.resize(800, 600);
        std::unique_ptr<Router> router(buildRouter(signedInEnv()));
        router->setHost(&host);
        router->start();
        QPointer<QWidget> home = router->currentPage();
        router->go("/child/collection");
        QVERIFY(!isFading(router->currentPage()));
        // Stricter than isFading(): no effect of another kind may be left on the page either.
        QVERIFY(!router->currentPage()->graphicsEffect());
        QCOMPARE(opacityOf(router->currentPage()), 1.0);
        // The clock has not moved since go(), so the old page must have been given up without
        // waiting for a fade.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!home);
        MediaScope::setPlatformReduceMotion(false);
    }

    void identityKeyDecidesFreshOrKeptScreen()
    {
        FakeClock clock;
        QWidget host;
        host.resize(800, 600);
        std::unique_ptr<Router> router(buildRouter(signedInEnv()));
        router->setHost(&host);
        router->go("/story/d1?from=home&open=a");
        // Lets the first page finish its fade; otherwise the checks below could not tell an old
        // fade from a new one.
        clock.advance(500);
        QPointer<QWidget> first = router->currentScreen();
        QPointer<QWidget> page = router->currentPage();

        // Same page and key: the screen is kept and gets the new arguments.
        router->go("/story/d1?from=shelf&open=a");
        QCOMPARE(router->currentScreen(), first.data());
        QCOMPARE(router->currentPage(), page.data());
        QVERIFY(!isFading(page));
        QCOMPARE(qobject_cast<StoryScreen *>(first.data())->props().from, QStringLiteral("shelf"));

        // Another key: a fresh screen in the same page, without a fade.
        router->go("/story/d1?from=shelf&open=b");
        QCOMPARE(router->currentPage(), page.data());
        QVERIFY(router->currentScreen() != first.data());
        // No deferred delete is delivered in this test, so the replaced screen has to be destroyed
        // within go() itself.
        QVERIFY(!first);
        QVERIFY(!isFading(page));
        // It stands where the old one stood: the tap that asked for it does
        // not also press it.
        QVERIFY(InputSettle::isHeld(router->currentScreen()));
        clock.advance(InputSettle::kSettleMs);
        QVERIFY(!InputSettle::isHeld(router->currentScreen()));

        // Another draft is another page.
        router->go("/story/d2?open=b");
        QVERIFY(router->currentPage() != page.data());
        QCOMPARE(qobject_cast<StoryScreen *>(router->currentScreen())->props().draftId, QStringLiteral("d2"));
    }

    void screensReceiveTheirArguments()
    {
        QWidget host;
        host.resize(800, 600);
        std::unique_ptr<Router> router(buildRouter(signedInEnv()));
        router->setHost(&host);
        // The arguments come by two ways: the query gives the tab and the book, with %20 decoded
        // to a space, and the extra map gives the place, whose whole number 3 arrives as 3.0. The
        // copy is absent from both and must stay unset, not empty.
        router->go("/child/shelf?tab=fav&book=b%201",
                   QVariantMap{{"draftShelf", "d"}, {"order", QVariantList{"d"}}, {"offset", 3}});
        auto *shelf = qobject_cast<ShelfScreen *>(router->currentScreen());
        QVERIFY(shelf);
        QVERIFY(shelf->props().favorites);
        QCOMPARE(shelf->props().book, QStringLiteral("b 1"));
        QCOMPARE(shelf->props().copy, std::nullopt);
        QVERIFY(shelf->props().place);
        QCOMPARE(shelf->props().place->offset(), 3.0);
        QCOMPARE(router->currentScreenName(), QStringLiteral("ShelfScreen"));
    }
};

PELLORIA_TEST(TestRouterPages)

}  // namespace tst_router_pages

#include "tst_router_pages.moc"
