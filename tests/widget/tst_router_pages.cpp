#include "fake_clock.h"

#include "app/app_routes.h"
#include "app/fade_page.h"
#include "app/router.h"
#include "screens/child/shelf_screen.h"
#include "screens/story/story_screen.h"
#include "ui/media_scope.h"

#include <QPointer>
#include <QtTest>

namespace {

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

}  // namespace

class TestRouterPages : public QObject
{
    Q_OBJECT
private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void pagesFadeInAndReplaceTheOldOne()
    {
        FakeClock clock;
        QWidget host;
        host.resize(800, 600);
        host.show();
        std::unique_ptr<Router> router(buildRouter(signedInEnv()));
        router->setHost(&host);
        router->start();
        clock.advance(1000);
        QPointer<FadePage> home = router->currentPage();
        QVERIFY(home);
        QCOMPARE(home->geometry(), host.rect());
        QCOMPARE(home->opacity(), 1.0);

        router->go("/child/shelf?returnedDraft=d1");
        QPointer<FadePage> shelf = router->currentPage();
        QCOMPARE(shelf->forwardMs(), 560);
        clock.advance(280);
        QVERIFY(shelf->isFading());
        QVERIFY(shelf->opacity() > 0.3 && shelf->opacity() < 1.0);
        QVERIFY(home);  // the old page stays under the fade
        clock.advance(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shelf->isFading());
        QCOMPARE(shelf->opacity(), 1.0);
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
        QPointer<FadePage> story = router->currentPage();
        QCOMPARE(story->forwardMs(), 460);
        clock.advance(480);
        QCOMPARE(story->opacity(), 1.0);
        router->pop();
        clock.advance(150);
        QVERIFY(story);
        QVERIFY(story->opacity() > 0.0 && story->opacity() < 1.0);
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
        QPointer<FadePage> home = router->currentPage();
        router->go("/child/collection");
        QVERIFY(!router->currentPage()->isFading());
        QVERIFY(!router->currentPage()->graphicsEffect());
        QCOMPARE(router->currentPage()->opacity(), 1.0);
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
        clock.advance(500);
        QPointer<QWidget> first = router->currentScreen();
        QPointer<FadePage> page = router->currentPage();

        // Same page and key: the screen is kept and gets the new arguments.
        router->go("/story/d1?from=shelf&open=a");
        QCOMPARE(router->currentScreen(), first.data());
        QCOMPARE(router->currentPage(), page.data());
        QVERIFY(!page->isFading());
        QCOMPARE(qobject_cast<StoryScreen *>(first.data())->props().from, QStringLiteral("shelf"));

        // Another key: a fresh screen in the same page, without a fade.
        router->go("/story/d1?from=shelf&open=b");
        QCOMPARE(router->currentPage(), page.data());
        QVERIFY(router->currentScreen() != first.data());
        QVERIFY(!first);
        QVERIFY(!page->isFading());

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
        router->go("/child/shelf?tab=fav&book=b%201", QVariantMap{{"draftShelf", "d"}, {"order", QVariantList{"d"}}, {"offset", 3}});
        auto *shelf = qobject_cast<ShelfScreen *>(router->currentScreen());
        QVERIFY(shelf);
        QVERIFY(shelf->props().favorites);
        QCOMPARE(shelf->props().book, QStringLiteral("b 1"));
        QCOMPARE(shelf->props().copy, std::nullopt);
        QVERIFY(shelf->props().place);
        QCOMPARE(shelf->props().place->offset(), 3.0);
        QCOMPARE(shelf->accessibleName(), QStringLiteral("ShelfScreen"));
    }
};

QTEST_MAIN(TestRouterPages)
#include "tst_router_pages.moc"
