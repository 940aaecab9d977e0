// Listening without a screen, against the fake family: the chapter exchange
// (polling and its 110 s window, branches, the prefetch, late replies),
// what the server answers, audio failures, a whole round and its replay,
// the background and the limits.
#include "app_fixture.h"
#include "fake_audio_player.h"
#include "fake_listen_server.h"
#include "task_outcome.h"

#include "core/audio_cache.h"
#include "replies_handled.h"
#include "story/listen_controller.h"
#include "test_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace tst_listen_controller {

namespace {

// A signed-in family with one older child "c1" and listening on, a listen
// session "ls-7" of stories × chapters opened as the gate does, and the
// controller on it with a fake player.
struct ListenFixture
{
    ListenFixture()
    {
        app.family->addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"),
                             QStringLiteral("🐼"));
        QJsonObject listen = app.family->settings.value(QLatin1String("listen")).toObject();
        listen.insert(QStringLiteral("enabled"), true);
        app.family->settings.insert(QStringLiteral("listen"), listen);
        AudioCache::configureForTests(app.platform->dirs().root() + QStringLiteral("/audio_cache"), nullptr);
    }

    ~ListenFixture()
    {
        controller.reset();
        // Time goes on after the last step, as it would in the program: a
        // chapter fetch waiting for its next poll ends, and its frame is freed.
        app.clock->runOut();
        QCoreApplication::processEvents();
        app.state.reset();
        AudioCache::configureForTests(QString(), nullptr);
    }

    // Signs in, opens the session and makes the controller; false (logged) on failure.
    bool open(int stories, int chapters)
    {
        app.family->server().once("POST", QStringLiteral("/listen/sessions"),
                                  FakeReply::json(
                                      QJsonObject{{QStringLiteral("id"), QStringLiteral("ls-7")},
                                                  {QStringLiteral("stories"), stories},
                                                  {QStringLiteral("chapters"), chapters},
                                                  {QStringLiteral("partnerTheme"), QStringLiteral("bedtime")}}));
        if (!app.signIn())
            return false;
        TaskOutcome outcome;
        const auto session = runTaskFor(app.state->openListenSession(), &outcome);
        if (!session) {
            qWarning() << "listen session:" << outcome.describe();
            return false;
        }
        std::unique_ptr<AudioPlayer> made = players.create();
        player = qobject_cast<FakeAudioPlayer *>(made.get());
        controller = std::make_unique<ListenController>(app.state.get(), *session, std::move(made));
        return true;
    }

    void settle()
    {
        for (int i = 0; i < 8; ++i) {
            app.clock->flush();
            QCoreApplication::processEvents();
        }
    }

    // Moves the clock on in steps, settling after each.
    void advance(int ms, int stepMs = 50)
    {
        for (int t = 0; t < ms; t += stepMs) {
            app.clock->advance(std::min(stepMs, ms - t));
            settle();
        }
    }

    // Spins until done() holds on real time (loopback replies), settling the
    // fake clock's due timers; false after timeoutMs.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        const bool reached = QTest::qWaitFor(
            [&] {
                settle();
                return done();
            },
            timeoutMs);
        settle();
        return reached;
    }

    // Waits for chapter seq to be playing.
    bool playingChapter(int seq)
    {
        return waitUntil([&] { return controller->seq() == seq && controller->playing() && player->isPlaying(); });
    }

    [[nodiscard]] int stopRequests() const
    {
        return int(app.family->server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-7/stop")).size());
    }

    AppFixture app;
    FakeListenServer listening{*app.family};
    FakeAudioPlayerFactory players;
    FakeAudioPlayer *player = nullptr;
    std::unique_ptr<ListenController> controller;
};

}  // namespace

class TestListenController : public QObject
{
    Q_OBJECT

private slots:
    void parseChapter_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<int>("timings");
        QTest::addColumn<bool>("image");
        const QJsonObject whole{{QStringLiteral("stage"), QStringLiteral("ready")},
                                {QStringLiteral("title"), QStringLiteral("第一章")},
                                {QStringLiteral("text"), QStringLiteral("从前。")},
                                {QStringLiteral("imageUrl"), QStringLiteral("forest")},
                                {QStringLiteral("audioUrl"), QStringLiteral("http://127.0.0.1:1/media/a")},
                                {QStringLiteral("characterTimings"), QJsonArray{0, 120, 240}},
                                {QStringLiteral("nextChoices"),
                                 QJsonArray{QStringLiteral("去森林"), QString(), 3, QStringLiteral("去海边")}}};
        QTest::newRow("whole") << whole << true << QStringList{QStringLiteral("去森林"), QStringLiteral("去海边")} << 3
                               << true;
        QJsonObject bare = whole;
        bare.remove(QStringLiteral("characterTimings"));
        bare.remove(QStringLiteral("nextChoices"));
        bare.insert(QStringLiteral("imageUrl"), QJsonValue::Null);
        QTest::newRow("no timings, choices or picture") << bare << true << QStringList() << 0 << false;
        QJsonObject emptyPicture = bare;
        emptyPicture.insert(QStringLiteral("imageUrl"), QString());
        QTest::newRow("empty picture") << emptyPicture << true << QStringList() << 0 << false;
        QJsonObject noText = whole;
        noText.remove(QStringLiteral("text"));
        QTest::newRow("no text") << noText << false << QStringList() << 0 << false;
        QJsonObject noAudio = whole;
        noAudio.remove(QStringLiteral("audioUrl"));
        QTest::newRow("no audio") << noAudio << false << QStringList() << 0 << false;
        QJsonObject emptyAudio = whole;
        emptyAudio.insert(QStringLiteral("audioUrl"), QString());
        QTest::newRow("empty audio") << emptyAudio << false << QStringList() << 0 << false;
        QJsonObject numberText = whole;
        numberText.insert(QStringLiteral("text"), 7);
        QTest::newRow("text not a string") << numberText << false << QStringList() << 0 << false;
    }
    void parseChapter()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, parsed);
        QFETCH(QStringList, choices);
        QFETCH(int, timings);
        QFETCH(bool, image);
        const std::optional<ListenController::Chapter> chapter = ListenController::parseChapter(reply);
        QCOMPARE(chapter.has_value(), parsed);
        if (!chapter)
            return;
        QCOMPARE(chapter->title, QStringLiteral("第一章"));
        QCOMPARE(chapter->text, QStringLiteral("从前。"));
        QCOMPARE(chapter->audio, QStringLiteral("http://127.0.0.1:1/media/a"));
        QCOMPARE(chapter->choices, choices);
        QCOMPARE(int(chapter->timings.size()), timings);
        QCOMPARE(chapter->image.has_value(), image);
    }

    // Nothing is asked for before the start; "开始听" asks for chapter 1 with
    // {}; a chapter still being made is asked for again every 900 ms; after
    // 110 s the retry shows, and resuming starts a new window.
    void pollingAndItsWindow()
    {
        ListenFixture f;
        f.listening.makingPolls = 1000;
        QVERIFY(f.open(1, 4));
        ListenController &listen = *f.controller;
        f.advance(3000);
        QVERIFY(f.listening.asks.isEmpty());
        QCOMPARE(listen.statusLine(), listen.partner() + QStringLiteral("讲故事给你听"));
        QCOMPARE(listen.pageLabel(), QString());
        listen.resume();
        QVERIFY(f.waitUntil([&] { return f.listening.asks.size() == 1; }));
        QVERIFY(listen.loading());
        QVERIFY(listen.making());
        QCOMPARE(listen.statusLine(), listen.partner() + QStringLiteral("在准备故事"));
        QCOMPARE(listen.pageLabel(), QStringLiteral("1 · 1 / 4"));
        const QList<FakeRequest> first =
            f.app.family->server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-7/chapters/1"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().json().toObject(), QJsonObject());
        // On to the window's end: every reply is asked again 900 ms later,
        // until a reply comes more than 110 s after the first request. The
        // clock moves on only once every reply has crossed the loopback.
        QVERIFY(waitForRepliesHandled(f.app.api->client()));
        f.settle();
        for (int step = 0; step < 1400 && !listen.retryMessage(); ++step) {
            f.advance(100, 100);
            QVERIFY(waitForRepliesHandled(f.app.api->client()));
            f.settle();
        }
        QCOMPARE(listen.retryMessage(), std::optional(QStringLiteral("这一章还没准备好，点一下再试。")));
        QVERIFY(listen.halted());
        const QList<FakeListenServer::Ask> asks = f.listening.asks;
        for (qsizetype i = 1; i < asks.size(); ++i)
            QVERIFY2(asks[i].atMs - asks[i - 1].atMs == ListenController::kPollMs, qPrintable(QString::number(i)));
        // The retry comes with the first reply after the window's end.
        const qint64 span = asks.last().atMs - asks.first().atMs;
        QVERIFY2(span > ListenController::kLoadWindowMs
                     && span <= ListenController::kLoadWindowMs + ListenController::kPollMs,
                 qPrintable(QString::number(span)));
        QVERIFY(!listen.loading());
        f.listening.makingPolls = 0;
        listen.resume();
        QVERIFY(f.playingChapter(1));
        QCOMPARE(f.player->speed(), ListenController::kSpeed);
        QCOMPARE(f.stopRequests(), 0);
    }

    // The branch goes with the prefetch; when that has not delivered by the
    // end of the chapter, the foreground request carries it, and after a
    // server failure resuming asks for the same branch again.
    void branchesSurviveFailures()
    {
        ListenFixture f;
        f.listening.choicesAt[1] = {QStringLiteral("去森林"), QStringLiteral("去海边")};
        QVERIFY(f.open(1, 3));
        ListenController &listen = *f.controller;
        listen.resume();
        QVERIFY(f.playingChapter(1));
        QCOMPARE(listen.choices(), f.listening.choicesAt[1]);
        // A chapter with choices fetches nothing ahead until one is picked.
        f.advance(3000);
        QVERIFY(f.listening.asksFor(2).isEmpty());
        listen.pickBranch(QStringLiteral("去山上"));  // not offered
        QVERIFY(!listen.pendingChoice());
        const QString chapter2 = QStringLiteral("/listen/sessions/ls-7/chapters/2");
        FakeFamilyBackend &family = *f.app.family;
        family.server().once("POST", chapter2,
                             FakeReply::json(QJsonObject{{QStringLiteral("stage"), QStringLiteral("making")}}).held());
        listen.pickBranch(QStringLiteral("去海边"));
        QVERIFY(listen.choices().isEmpty());
        QVERIFY(f.waitUntil([&] { return f.listening.asksFor(2).size() + family.server().heldCount() >= 1; }));
        QCOMPARE(listen.pendingChoice(), std::optional(QStringLiteral("去海边")));
        // The chapter ends before the prefetch answers: the foreground asks,
        // with the branch, and the server fails.
        family.server().once("POST", chapter2,
                             FakeReply::error(500, QJsonObject{{QStringLiteral("message"), QStringLiteral("boom")}}));
        f.player->finish();
        QVERIFY(f.waitUntil([&] { return listen.retryMessage().has_value(); }));
        QCOMPARE(listen.retryMessage(), std::optional(QStringLiteral("网络断开了，连上后再听这一章。")));
        QCOMPARE(listen.seq(), 2);
        QCOMPARE(listen.pendingChoice(), std::optional(QStringLiteral("去海边")));
        listen.resume();
        QVERIFY(f.playingChapter(2));
        QCOMPARE(listen.text(), std::optional(FakeListenServer::textOf(2, QStringLiteral("去海边"))));
        QVERIFY(!listen.pendingChoice());
        QStringList sent;
        for (const FakeRequest &request : family.server().requestsTo("POST", chapter2))
            sent << request.json().toObject().value(QLatin1String("choice")).toString();
        QCOMPARE(sent, QStringList({QStringLiteral("去海边"), QStringLiteral("去海边"), QStringLiteral("去海边")}));
        // The prefetch's late answer is dropped: the chapter is in hand.
        family.server().releaseHeld();
        f.advance(ListenController::kPrefetchPollMs * 2);
        QCOMPARE(f.listening.asksFor(2).size(), 1);
        QCOMPARE(listen.seq(), 2);
    }

    // A reply for a chapter the controller has moved past is kept under the
    // chapter it was asked for, never under the one shown by then.
    void aLateReplyStaysWithItsChapter()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 4));
        ListenController &listen = *f.controller;
        FakeFamilyBackend &family = *f.app.family;
        family.server().once("POST", QStringLiteral("/listen/sessions/ls-7/chapters/2"),
                             FakeReply::json(QJsonObject{{QStringLiteral("stage"), QStringLiteral("ready")},
                                                         {QStringLiteral("title"), QStringLiteral("迟到的第二章")},
                                                         {QStringLiteral("text"), QStringLiteral("迟到了。")},
                                                         {QStringLiteral("audioUrl"),
                                                          QStringLiteral("http://127.0.0.1:1/media/late")}})
                                 .held());
        listen.resume();
        QVERIFY(f.playingChapter(1));
        QVERIFY(f.waitUntil([&] { return family.server().heldCount() == 1; }));
        // Chapter 1 ends; chapter 2 comes by the foreground request, plays and ends.
        f.player->finish();
        QVERIFY(f.playingChapter(2));
        QCOMPARE(listen.title(), std::optional(FakeListenServer::titleOf(2)));
        f.player->finish();
        QVERIFY(f.playingChapter(3));
        family.server().releaseHeld();
        QVERIFY(f.waitUntil([&] { return family.server().heldCount() == 0; }));
        f.advance(200);
        QCOMPARE(listen.seq(), 3);
        QCOMPARE(listen.title(), std::optional(FakeListenServer::titleOf(3)));
        QCOMPARE(listen.chapterCache().value(2).title, FakeListenServer::titleOf(2));
        QVERIFY(!listen.chapterCache().contains(4)
                || listen.chapterCache().value(4).title == FakeListenServer::titleOf(4));
    }

    // 2 stories × 3 chapters: "1 · 1 / 3" to "2 · 3 / 3", then "这一轮听完啦";
    // the replay plays chapters 4 to 6 from the chapters kept and ends again;
    // the release gives the session back.
    void aWholeRoundAndItsReplay()
    {
        ListenFixture f;
        QVERIFY(f.open(2, 3));
        ListenController &listen = *f.controller;
        listen.resume();
        QStringList labels;
        for (int seq = 1; seq <= 6; ++seq) {
            QVERIFY2(f.playingChapter(seq), qPrintable(QString::number(seq)));
            labels << listen.pageLabel();
            QCOMPARE(listen.chapter(), (seq - 1) % 3 + 1);
            QCOMPARE(listen.story(), (seq - 1) / 3 + 1);
            // A story's first chapter without a picture shows none; a later
            // one keeps the picture before it.
            if (seq == 3 || seq == 6)
                QCOMPARE(listen.image(), std::optional(QStringLiteral("sailboat")));
            if (seq == 4)
                QCOMPARE(listen.image(), std::optional(QStringLiteral("forest")));
            f.player->finish();
            f.settle();
        }
        QCOMPARE(labels,
                 QStringList({QStringLiteral("1 · 1 / 3"), QStringLiteral("1 · 2 / 3"), QStringLiteral("1 · 3 / 3"),
                              QStringLiteral("2 · 1 / 3"), QStringLiteral("2 · 2 / 3"), QStringLiteral("2 · 3 / 3")}));
        QVERIFY(listen.finished());
        QCOMPARE(listen.statusLine(), QStringLiteral("这一轮听完啦"));
        QCOMPARE(listen.pageLabel(), QString());
        QCOMPARE(listen.lastStoryEndSeq(), std::optional<int>(6));
        QVERIFY(f.waitUntil([&] { return f.stopRequests() == 1; }));
        QVERIFY(f.app.state->listenSession().has_value());  // the route stays valid

        const qsizetype asked = f.listening.asks.size();
        QVERIFY(listen.canReplay());
        listen.replay();
        for (int seq = 4; seq <= 6; ++seq) {
            QVERIFY2(f.playingChapter(seq), qPrintable(QString::number(seq)));
            QVERIFY(listen.replaying());
            f.player->finish();
            f.settle();
        }
        QVERIFY(listen.finished());
        QVERIFY(listen.canReplay());
        QCOMPARE(f.listening.asks.size(), asked);
        QCOMPARE(f.stopRequests(), 1);

        listen.release();
        QVERIFY(listen.released());
        QVERIFY(!listen.canReplay() || listen.released());
        QVERIFY(f.waitUntil([&] { return f.stopRequests() == 2; }));
        QVERIFY(!f.app.state->listenSession().has_value());
        listen.resume();
        listen.replay();
        f.advance(1000);
        QCOMPARE(f.listening.asks.size(), asked);
    }

    // What the server answers for the first chapter.
    void serverAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("ends");  // finished (and stopped), else halted with a retry
        const auto refusal = [](const QString &code, const QString &message) {
            return QJsonObject{{QStringLiteral("detail"),
                                QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
        };
        QTest::newRow("failed") << 200 << QJsonObject{{QStringLiteral("stage"), QStringLiteral("failed")}}
                                << QStringLiteral("这章没准备好，下次再听吧") << true;
        QTest::newRow("listen_empty") << 404
                                      << refusal(QStringLiteral("listen_empty"), QStringLiteral("今天的故事讲完了"))
                                      << QStringLiteral("今天的故事讲完了") << true;
        QTest::newRow("listen_removed") << 410
                                        << refusal(QStringLiteral("listen_removed"), QStringLiteral("这轮故事不见了"))
                                        << QStringLiteral("这轮故事不见了") << true;
        QTest::newRow("other refusal") << 403 << refusal(QStringLiteral("forbidden"), QStringLiteral("不行"))
                                       << QStringLiteral("这轮故事已经结束啦") << true;
        QTest::newRow("server error") << 503 << refusal(QStringLiteral("busy"), QStringLiteral("忙"))
                                      << QStringLiteral("网络断开了，连上后再听这一章。") << false;
        QTest::newRow("ready without audio") << 200
                                             << QJsonObject{{QStringLiteral("stage"), QStringLiteral("ready")},
                                                            {QStringLiteral("text"), QStringLiteral("没有声音")}}
                                             << QStringLiteral("这一章还没准备好，点一下再试。") << false;
    }
    void serverAnswers()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, shown);
        QFETCH(bool, ends);
        ListenFixture f;
        QVERIFY(f.open(1, 2));
        ListenController &listen = *f.controller;
        f.app.family->server().once("POST", QStringLiteral("/listen/sessions/ls-7/chapters/1"),
                                    FakeReply::json(body, status));
        listen.resume();
        QVERIFY(f.waitUntil([&] { return listen.finished() || listen.retryMessage().has_value(); }));
        QCOMPARE(listen.statusLine(), shown);
        QCOMPARE(listen.finished(), ends);
        QVERIFY(!listen.loading());
        QVERIFY(!listen.canReplay());
        QVERIFY(!listen.captionShown());
        if (ends) {
            QCOMPARE(listen.finishMessage(), std::optional(shown));
            QVERIFY(f.waitUntil([&] { return f.stopRequests() == 1; }));
        } else {
            QVERIFY(listen.halted());
            listen.resume();
            QVERIFY(f.playingChapter(1));
            QCOMPARE(f.stopRequests(), 0);
        }
        QVERIFY(f.app.state->listenSession().has_value());
    }

    // An audio failure halfway resumes at the same position; with no timings
    // the whole caption is lit at once.
    void audioFailureResumesWhereItStopped()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 2));
        ListenController &listen = *f.controller;
        f.app.family->server().once("POST", QStringLiteral("/listen/sessions/ls-7/chapters/1"),
                                    FakeReply::json(
                                        QJsonObject{{QStringLiteral("stage"), QStringLiteral("ready")},
                                                    {QStringLiteral("title"), QStringLiteral("没有时间表")},
                                                    {QStringLiteral("text"), QStringLiteral("一二三四五。")},
                                                    {QStringLiteral("audioUrl"),
                                                     f.listening.audioUrlOf(QStringLiteral("ls-7"), 1)}}));
        listen.resume();
        QVERIFY(f.playingChapter(1));
        QVERIFY(listen.captionShown());
        f.player->reachPosition(1500);
        f.settle();
        QCOMPARE(listen.spokenChars(), 6);
        f.player->fail();
        f.settle();
        QCOMPARE(listen.savedPosition(), qint64(1500));
        QCOMPARE(listen.retryMessage(), std::optional(QStringLiteral("音频中断了，点一下接着听。")));
        QVERIFY(!listen.captionShown());
        QVERIFY(!listen.playing());
        f.player->clearCalls();
        listen.resume();
        QVERIFY(f.playingChapter(1));
        const QStringList calls = f.player->calls();
        QVERIFY2(calls.size() >= 4 && calls.at(0).startsWith(QLatin1String("load ")), qPrintable(calls.join(u'|')));
        QCOMPARE(calls.mid(1),
                 QStringList({QStringLiteral("speed 0.7"), QStringLiteral("seek 1500"), QStringLiteral("play")}));
    }

    // Highlighting follows the timings: the characters reached by the position.
    void theCaptionFollowsTheTimings()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 2));
        ListenController &listen = *f.controller;
        listen.resume();
        QVERIFY(f.playingChapter(1));
        const int length = int(listen.text()->toUcs4().size());
        QSignalSpy changes(&listen, &ListenController::changed);
        f.player->reachPosition(0);
        f.player->reachPosition(f.listening.audioMs / 2);
        const int half = listen.spokenChars();
        QVERIFY2(half > 0 && half < length, qPrintable(QString::number(half)));
        const qsizetype seen = changes.size();
        f.player->reachPosition(f.listening.audioMs / 2);
        QCOMPARE(changes.size(), seen);  // no change, no rebuild
        f.player->reachPosition(f.listening.audioMs * 2);
        QCOMPARE(listen.spokenChars(), length);
    }

    // Leaving the application pauses; coming back plays nothing by itself.
    void theBackgroundPauses()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 2));
        ListenController &listen = *f.controller;
        listen.lifecycleChanged(AppLifecycle::paused);
        QVERIFY(!listen.halted());  // nothing to hold before the start
        listen.resume();
        QVERIFY(f.playingChapter(1));
        listen.lifecycleChanged(AppLifecycle::paused);
        QVERIFY(listen.halted());
        QVERIFY(!f.player->isPlaying());
        listen.lifecycleChanged(AppLifecycle::resumed);
        f.advance(2000);
        QVERIFY(!f.player->isPlaying());
        QVERIFY(listen.halted());
        listen.resume();
        QVERIFY(f.player->isPlaying());
    }

    // A chapter heard to its end while paused moves on only when resumed.
    void theEndWhilePausedWaitsForResume()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 3));
        ListenController &listen = *f.controller;
        listen.resume();
        QVERIFY(f.playingChapter(1));
        listen.pause();
        f.player->finish();
        f.advance(2000);
        QCOMPARE(listen.seq(), 1);
        listen.resume();
        QVERIFY(f.playingChapter(2));
    }

    // Listening switched off ends the round within a second.
    void listeningSwitchedOffEndsTheRound()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 2));
        ListenController &listen = *f.controller;
        listen.resume();
        QVERIFY(f.playingChapter(1));
        f.app.state->settings().listen.enabled = false;
        f.advance(1000);
        QVERIFY(listen.finished());
        QCOMPARE(listen.statusLine(), QStringLiteral("这轮听故事结束啦"));
        QVERIFY(!listen.canReplay());
        QVERIFY(!f.player->isPlaying());
        QVERIFY(f.waitUntil([&] { return f.stopRequests() == 1; }));
        QVERIFY(!listen.released());
    }

    // The time limit (quiet hours here) releases the session and asks for rest.
    void quietHoursAskForRest()
    {
        ListenFixture f;
        QVERIFY(f.open(1, 2));
        ListenController &listen = *f.controller;
        QSignalSpy rest(&listen, &ListenController::restNeeded);
        listen.resume();
        QVERIFY(f.playingChapter(1));
        f.app.clock->setNow(QDateTime(f.app.clock->now().date(), QTime(21, 30)));
        f.advance(1000);
        QCOMPARE(rest.size(), 1);
        QVERIFY(listen.released());
        QVERIFY(!f.player->isPlaying());
        QVERIFY(f.waitUntil([&] { return f.stopRequests() >= 1; }));
        QVERIFY(!f.app.state->listenSession().has_value());
        f.advance(3000);
        QCOMPARE(rest.size(), 1);
    }
};

PELLORIA_TEST(TestListenController)

}  // namespace tst_listen_controller

#include "tst_listen_controller.moc"
