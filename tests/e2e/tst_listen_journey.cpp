// A child listens to a round of stories against the fake family, in the real
// window on the project clock, with the keyboard: "听故事" on the home screen,
// the parent's PIN at the gate, "开始听", two chapters, a branch, a server
// failure survived with "再试一次", and the session given back on leaving.
#include "listen_window.h"
#include "window_composition.h"

#include "data/app_state.h"
#include "screens/child/home_screen.h"
#include "screens/child/listen_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "widgets/kid_button.h"
#include "widgets/story_dock_status.h"

#include <QJsonObject>
#include <QTest>

namespace tst_listen_journey {

class TestListenJourney : public QObject
{
    Q_OBJECT

private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void aRoundOfStories()
    {
        ListenWindow w;
        w.listening.choicesAt[2] = {QStringLiteral("跟着萤火虫走"), QStringLiteral("去小河边看看")};
        QVERIFY(w.signIn());
        w.app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        QVERIFY(w.app.screenAs<HomeScreen>());

        // "听故事" asks a parent first.
        QVERIFY(w.app.tabTo(QStringLiteral("听故事")));
        w.app.key(Qt::Key_Return);
        QCOMPARE(w.app.path(), QStringLiteral("/gate"));
        w.app.advance(400);
        for (const QChar digit : *w.controls.pin) {
            QVERIFY2(w.app.tabTo(QString(digit)), qPrintable(QStringLiteral("key ") + digit));
            w.app.key(Qt::Key_Return);
        }
        QVERIFY(w.waitUntil([&] { return w.app.path() == QStringLiteral("/child/listen"); }));
        QVERIFY(w.app.state->listenSession().has_value());
        const QString session = w.app.state->listenSession()->id;
        w.app.advance(400);
        ListenScreen *screen = w.screen();
        QVERIFY(screen && w.player());
        QVERIFY(w.listening.asks.isEmpty());

        // "开始听": chapter 1, and chapter 2 fetched while it plays.
        QVERIFY(w.app.tabTo(QStringLiteral("开始听")));
        w.app.key(Qt::Key_Return);
        const auto playing = [&](int seq) {
            return w.waitUntil([&] { return screen->seq() == seq && screen->playing() && w.player()->isPlaying(); });
        };
        QVERIFY(playing(1));
        QVERIFY(w.waitUntil([&] { return w.listening.asksFor(2).size() == 1; }));
        w.player()->reachPosition(w.listening.audioMs);
        w.app.settle();
        QCOMPARE(screen->spokenChars(), int(screen->text()->size()));
        w.player()->finish();
        QVERIFY(playing(2));
        QCOMPARE(w.listening.asksFor(2).size(), 1);  // from the prefetch, no second request

        // Chapter 2 offers a branch. The server fails on chapter 3 for a
        // while: the pick's background request and then the foreground one
        // meet a 500, and "再试一次" asks again for the same branch.
        screen->ensureBuilt();
        QCOMPARE(screen->choiceButtons().size(), 2);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen-journey.branch"));
        const QString chapter3 = QStringLiteral("/listen/sessions/%1/chapters/3").arg(session);
        w.family.server().setErrorForPath(chapter3, 500,
                                          QJsonObject{{QStringLiteral("message"), QStringLiteral("服务忙")}});
        QVERIFY(w.app.tabTo(QStringLiteral("跟着萤火虫走")));
        w.app.key(Qt::Key_Space);
        QVERIFY(w.waitUntil([&] { return w.family.server().requestsTo("POST", chapter3).size() == 1; }));
        w.app.settle();
        QCOMPARE(screen->pendingChoice(), std::optional(QStringLiteral("跟着萤火虫走")));
        w.player()->finish();
        QVERIFY(w.waitUntil([&] { return screen->retryMessage().has_value(); }));
        QCOMPARE(screen->seq(), 3);
        QCOMPARE(screen->retryMessage(), std::optional(QStringLiteral("网络断开了，连上后再听这一章。")));
        QVERIFY(w.app.tabTo(QStringLiteral("再试一次")));
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen-journey.retry"));
        w.family.server().clearErrorForPath(chapter3);
        w.app.key(Qt::Key_Return);
        QVERIFY(playing(3));
        QVERIFY(!screen->retryMessage());
        QCOMPARE(screen->text(), std::optional(FakeListenServer::textOf(3, QStringLiteral("跟着萤火虫走"))));
        QStringList sent;
        for (const FakeRequest &request : w.family.server().requestsTo("POST", chapter3))
            sent << request.json().toObject().value(QLatin1String("choice")).toString();
        QCOMPARE(sent, QStringList(3, QStringLiteral("跟着萤火虫走")));
        screen->ensureBuilt();
        QCOMPARE(screen->pageLabel(), QStringLiteral("1 · 3 / 3"));

        // "回故事屋" gives the session back and goes home.
        w.app.key(Qt::Key_Escape);
        QCOMPARE(w.app.path(), QStringLiteral("/child/home"));
        QVERIFY(w.waitUntil([&] {
            return w.family.server().requestsTo("POST", QStringLiteral("/listen/sessions/%1/stop").arg(session)).size()
                   == 1;
        }));
        QVERIFY(!w.app.state->listenSession().has_value());
    }
};

PELLORIA_TEST(TestListenJourney)

}  // namespace tst_listen_journey

#include "tst_listen_journey.moc"
