// Listening mode in the real window against the fake family: the dock's
// states composed with every control checked, the chapter exchange (polling,
// the 110 s window, branches, prefetch), failures and "再试一次", the end of
// a round and its replay, the background, the time limit and the keyboard.
#include "listen_window.h"
#include "replies_handled.h"
#include "window_composition.h"

#include "data/app_state.h"
#include "screens/child/listen_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_button.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "widgets/story_caption.h"
#include "widgets/ai_label.h"
#include "widgets/story_dock_status.h"
#include "widgets/story_illustration.h"
#include "widgets/text_block.h"

#include <QJsonObject>
#include <QTest>

namespace tst_listen_screen {

namespace {

const QString kListenPath = QStringLiteral("/child/listen");

QString listenMain(ListenScreen *screen)
{
    screen->ensureBuilt();
    return screen->mainButton()->props().label;
}

QString listenPageLabel(ListenScreen *screen)
{
    screen->ensureBuilt();
    return screen->pageLabel();
}

}  // namespace

class TestListenScreen : public QObject
{
    Q_OBJECT

private:
    // A session of stories × chapters opened and the screen shown.
    static bool openScreen(ListenWindow &w, int stories, int chapters, QSize size = QSize(1280, 800))
    {
        w.family.server().once("POST", QStringLiteral("/listen/sessions"),
                               FakeReply::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("ls-7")},
                                                           {QStringLiteral("stories"), stories},
                                                           {QStringLiteral("chapters"), chapters},
                                                           {QStringLiteral("partnerTheme"), QStringLiteral("bedtime")}}));
        if (!w.signIn() || !w.openSession())
            return false;
        w.app.open(kListenPath, size);
        return w.screen() && w.player();
    }

    // Waits for the current chapter to be playing.
    static bool playingChapter(ListenWindow &w, int seq)
    {
        return w.waitUntil([&] {
            ListenScreen *s = w.screen();
            return s && s->seq() == seq && s->playing() && w.player()->isPlaying();
        });
    }

    static int stopRequests(ListenWindow &w)
    {
        return int(w.family.server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-7/stop")).size());
    }

private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void dockStates_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("tablet") << QSize(1280, 800);
        QTest::newRow("phone-landscape") << QSize(844, 390);
        QTest::newRow("phone") << QSize(390, 844);
    }

    // Every state of the dock, from "开始听" to the end of the round.
    void dockStates()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const bool compact = size.width() < 1000;
        ListenWindow w;
        w.listening.makingPolls = 1;
        w.listening.choicesAt[1] = {QStringLiteral("跟着萤火虫走"), QStringLiteral("去小河边看看")};
        w.listening.pictures = {QString(), QStringLiteral("sailboat")};
        QVERIFY(openScreen(w, 1, 2, size));
        ListenScreen *screen = w.screen();
        const QString partner = w.app.state->storyTheme().partner();

        // Opened: the guide asks, nothing requested yet.
        screen->ensureBuilt();
        QCOMPARE(listenMain(screen), QStringLiteral("开始听"));
        QVERIFY(screen->guide());
        QCOMPARE(screen->guide()->props().mood, Mood::ask);
        QCOMPARE(screen->guideLine()->text(), partner + QStringLiteral("讲故事给你听"));
        QVERIFY(!screen->endButton());
        QCOMPARE(listenPageLabel(screen), QString());
        QVERIFY(compact || screen->dockStatus()->aiLabel()->isVisible());
        QVERIFY(w.listening.asks.isEmpty());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.opened.") + tag);

        // The first chapter being made.
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(w.waitUntil([&] { return w.listening.asks.size() == 1; }));
        screen->ensureBuilt();
        QVERIFY(screen->loading());
        QCOMPARE(screen->guide()->props().mood, Mood::think);
        QCOMPARE(screen->guideLine()->text(), partner + QStringLiteral("正在翻开故事书…"));
        QCOMPARE(listenMain(screen), QStringLiteral("暂停"));
        QCOMPARE(bool(screen->endButton()), !compact);
        if (compact) {
            QCOMPARE(screen->statusText()->text(), QStringLiteral("正在制作这一章…"));
            QVERIFY(!screen->makingText());
        } else {
            QCOMPARE(screen->statusText()->text(), partner + QStringLiteral("在准备故事"));
            QCOMPARE(screen->makingText()->text(), QStringLiteral("正在制作这一章…"));
        }
        QCOMPARE(listenPageLabel(screen), QStringLiteral("1 · 1 / 2"));
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.making.") + tag);

        // Playing, with the caption lit as it is read, and the branches offered.
        w.app.advance(ListenScreen::kPollMs);
        QVERIFY(playingChapter(w, 1));
        screen->ensureBuilt();
        QCOMPARE(w.player()->speed(), 0.7);
        const QString text = FakeListenServer::textOf(1, std::nullopt);
        w.player()->reachPosition(w.listening.audioMs / 2);
        w.app.settle();
        QVERIFY(screen->caption());
        QCOMPARE(screen->caption()->props().text, text);
        QVERIFY(screen->spokenChars() > 0 && screen->spokenChars() < text.size());
        QCOMPARE(screen->caption()->props().highlighted, screen->spokenChars());
        QCOMPARE(bool(screen->statusText()), !compact);
        if (!compact)
            QCOMPARE(screen->statusText()->text(), FakeListenServer::titleOf(1));
        QCOMPARE(screen->choiceButtons().size(), 2);
        QVERIFY(screen->guide());  // no picture for this chapter
        QVERIFY(!screen->loading());
        QCOMPARE(screen->guide()->props().mood, Mood::ask);
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.branch.") + tag);

        // A pick sends the branch with the request for the next chapter.
        QVERIFY(Semantics::activate(screen->choiceButtons().at(1)));
        QVERIFY(w.waitUntil([&] { return w.listening.asksFor(2).size() == 1; }));
        QCOMPARE(w.listening.asksFor(2).first().choice, std::optional<QString>(QStringLiteral("去小河边看看")));
        screen->ensureBuilt();
        QVERIFY(screen->choiceButtons().isEmpty());

        // Paused: "继续听".
        QVERIFY(Semantics::activate(screen->mainButton()));
        QCOMPARE(listenMain(screen), QStringLiteral("继续听"));
        QVERIFY(!w.player()->isPlaying());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.paused.") + tag);
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(w.player()->isPlaying());

        // The audio breaks: the retry, then the second chapter with its picture.
        w.player()->fail();
        w.app.settle();
        QCOMPARE(listenMain(screen), QStringLiteral("再试一次"));
        QCOMPARE(screen->statusLine(), QStringLiteral("音频中断了，点一下接着听。"));
        QVERIFY(!screen->caption());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.retry.") + tag);
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(playingChapter(w, 1));
        w.player()->finish();
        QVERIFY(w.waitUntil([&] { return w.listening.asksFor(2).size() >= 2 || screen->seq() == 2; }));
        w.app.advance(ListenScreen::kPollMs + ListenScreen::kPrefetchPollMs);
        QVERIFY(playingChapter(w, 2));
        screen->ensureBuilt();
        QVERIFY(screen->illustration());
        QVERIFY(!screen->guide());
        QCOMPARE(screen->text(), std::optional(FakeListenServer::textOf(2, QStringLiteral("去小河边看看"))));
        QCOMPARE(listenPageLabel(screen), QStringLiteral("1 · 2 / 2"));
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.playing.") + tag);

        // All heard: "这一轮听完啦" and "再听这一篇".
        w.player()->finish();
        w.app.settle();
        QVERIFY(screen->finished());
        QCOMPARE(screen->statusLine(), QStringLiteral("这一轮听完啦"));
        QCOMPARE(listenMain(screen), QStringLiteral("再听这一篇"));
        QVERIFY(!screen->endButton());
        QCOMPARE(listenPageLabel(screen), QString());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.finished.") + tag);
    }

    // "开始听" asks for chapter 1 with {}; a chapter still being made is asked
    // for again every 900 ms; after 110 s the retry shows, and "再试一次"
    // starts a new window.
    void pollingAndItsWindow()
    {
        ListenWindow w;
        w.listening.makingPolls = 1000;
        QVERIFY(openScreen(w, 1, 4));
        ListenScreen *screen = w.screen();
        screen->resume();
        QVERIFY(w.waitUntil([&] { return w.listening.asks.size() == 1; }));
        const QList<FakeRequest> first =
            w.family.server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-7/chapters/1"));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().json().toObject(), QJsonObject());
        // On to the window's end: every reply is asked again 900 ms later,
        // until a reply comes more than 110 s after the first request.
        for (int step = 0; step < 1400 && !screen->retryMessage(); ++step) {
            w.app.advance(100, 100);
            // The replies come over the loopback: each is in before the clock moves on.
            QVERIFY(waitForRepliesHandled(w.api->client()));
        }
        QCOMPARE(screen->retryMessage(), std::optional(QStringLiteral("这一章还没准备好，点一下再试。")));
        const QList<FakeListenServer::Ask> asks = w.listening.asks;
        for (qsizetype i = 1; i < asks.size(); ++i)
            QVERIFY2(asks[i].atMs - asks[i - 1].atMs >= ListenScreen::kPollMs, qPrintable(QString::number(i)));
        // The clock moves on in steps of 100 ms, so the last ask lands a
        // little either side of the window's end.
        const qint64 span = asks.last().atMs - asks.first().atMs;
        QVERIFY2(span > ListenScreen::kLoadWindowMs - 1000 && span <= ListenScreen::kLoadWindowMs + 3000,
                 qPrintable(QString::number(span)));
        QVERIFY(asks.size() > 100);
        QVERIFY(!screen->loading());
        QCOMPARE(listenMain(screen), QStringLiteral("再试一次"));
        w.listening.makingPolls = 0;
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        QCOMPARE(stopRequests(w), 0);
    }

    // The branch goes with the prefetch; when that has not delivered by the
    // end of the chapter, the foreground request carries it, and after a
    // server failure "再试一次" asks for the same branch again.
    void branchesSurviveFailures()
    {
        ListenWindow w;
        w.listening.choicesAt[1] = {QStringLiteral("去森林"), QStringLiteral("去海边")};
        QVERIFY(openScreen(w, 1, 3));
        ListenScreen *screen = w.screen();
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        // A chapter with choices fetches nothing ahead until one is picked.
        w.app.advance(3000);
        QVERIFY(w.listening.asksFor(2).isEmpty());
        const QString chapter2 = QStringLiteral("/listen/sessions/ls-7/chapters/2");
        w.family.server().once("POST", chapter2, FakeReply::json(QJsonObject{{QStringLiteral("stage"), QStringLiteral("making")}}).held());
        screen->pickBranch(QStringLiteral("去海边"));
        QVERIFY(w.waitUntil([&] { return w.listening.asksFor(2).size() + w.family.server().heldCount() >= 1; }));
        QCOMPARE(screen->pendingChoice(), std::optional(QStringLiteral("去海边")));
        // The chapter ends before the prefetch answers: the foreground asks,
        // with the branch, and the server fails.
        w.family.server().once("POST", chapter2, FakeReply::error(500, QJsonObject{{QStringLiteral("message"), QStringLiteral("boom")}}));
        w.player()->finish();
        QVERIFY(w.waitUntil([&] { return screen->retryMessage().has_value(); }));
        QCOMPARE(screen->retryMessage(), std::optional(QStringLiteral("网络断开了，连上后再听这一章。")));
        QCOMPARE(screen->seq(), 2);
        QCOMPARE(screen->pendingChoice(), std::optional(QStringLiteral("去海边")));
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(playingChapter(w, 2));
        QCOMPARE(screen->text(), std::optional(FakeListenServer::textOf(2, QStringLiteral("去海边"))));
        QVERIFY(!screen->pendingChoice());
        QStringList sent;
        for (const FakeRequest &request : w.family.server().requestsTo("POST", chapter2))
            sent << request.json().toObject().value(QLatin1String("choice")).toString();
        QCOMPARE(sent, QStringList({QStringLiteral("去海边"), QStringLiteral("去海边"), QStringLiteral("去海边")}));
        // The prefetch's late answer is dropped: the chapter is in hand.
        w.family.server().releaseHeld();
        w.app.advance(ListenScreen::kPrefetchPollMs * 2);
        QCOMPARE(w.listening.asksFor(2).size(), 1);
        QCOMPARE(screen->seq(), 2);
    }

    // A reply for a chapter the screen has moved past is kept under the
    // chapter it was asked for, never under the one shown by then.
    void aLateReplyStaysWithItsChapter()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 4));
        ListenScreen *screen = w.screen();
        const QString chapter2 = QStringLiteral("/listen/sessions/ls-7/chapters/2");
        w.family.server().once("POST", chapter2,
                               FakeReply::json(QJsonObject{{QStringLiteral("stage"), QStringLiteral("ready")},
                                                           {QStringLiteral("title"), QStringLiteral("迟到的第二章")},
                                                           {QStringLiteral("text"), QStringLiteral("迟到了。")},
                                                           {QStringLiteral("audioUrl"), QStringLiteral("http://127.0.0.1:1/media/late")}})
                                   .held());
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        QVERIFY(w.waitUntil([&] { return w.family.server().heldCount() == 1; }));
        // Chapter 1 ends; chapter 2 comes by the foreground request, plays and ends.
        w.player()->finish();
        QVERIFY(playingChapter(w, 2));
        QCOMPARE(screen->title(), std::optional(FakeListenServer::titleOf(2)));
        w.player()->finish();
        QVERIFY(playingChapter(w, 3));
        w.family.server().releaseHeld();
        QVERIFY(w.waitUntil([&] { return w.family.server().heldCount() == 0; }));
        w.app.advance(200);
        QCOMPARE(screen->seq(), 3);
        QCOMPARE(screen->title(), std::optional(FakeListenServer::titleOf(3)));
        QCOMPARE(screen->chapterCache().value(2).title, FakeListenServer::titleOf(2));
        QVERIFY(!screen->chapterCache().contains(4) || screen->chapterCache().value(4).title == FakeListenServer::titleOf(4));
    }

    // 2 stories × 3 chapters: "1 · 1 / 3" to "2 · 3 / 3", then "这一轮听完啦";
    // "再听这一篇" replays chapters 4 to 6 from the chapters kept and ends again.
    void aWholeRoundAndItsReplay()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 2, 3));
        ListenScreen *screen = w.screen();
        screen->resume();
        QStringList labels;
        for (int seq = 1; seq <= 6; ++seq) {
            QVERIFY2(playingChapter(w, seq), qPrintable(QString::number(seq)));
            labels << listenPageLabel(screen);
            // A story's first chapter without a picture shows the guide; a
            // later one keeps the picture before it.
            if (seq == 3 || seq == 6)
                QCOMPARE(screen->image(), std::optional(QStringLiteral("sailboat")));
            w.player()->finish();
            w.app.settle();
        }
        QCOMPARE(labels, QStringList({QStringLiteral("1 · 1 / 3"), QStringLiteral("1 · 2 / 3"), QStringLiteral("1 · 3 / 3"),
                                      QStringLiteral("2 · 1 / 3"), QStringLiteral("2 · 2 / 3"), QStringLiteral("2 · 3 / 3")}));
        QVERIFY(screen->finished());
        QCOMPARE(screen->statusLine(), QStringLiteral("这一轮听完啦"));
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 1; }));
        QVERIFY(w.app.state->listenSession().has_value());  // the route stays valid
        QCOMPARE(w.app.path(), kListenPath);

        const qsizetype asked = w.listening.asks.size();
        QVERIFY(screen->canReplay());
        QVERIFY(Semantics::activate(screen->mainButton()));
        for (int seq = 4; seq <= 6; ++seq) {
            QVERIFY2(playingChapter(w, seq), qPrintable(QString::number(seq)));
            QVERIFY(screen->replaying());
            screen->ensureBuilt();
            QVERIFY(screen->choiceButtons().isEmpty());
            w.player()->finish();
            w.app.settle();
        }
        QVERIFY(screen->finished());
        QCOMPARE(w.listening.asks.size(), asked);
        QCOMPARE(stopRequests(w), 1);
        QCOMPARE(listenMain(screen), QStringLiteral("再听这一篇"));

        // Leaving gives the session back.
        QVERIFY(Semantics::activate(screen->backButton()));
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 2; }));
        QCOMPARE(w.app.path(), QStringLiteral("/child/home"));
        QVERIFY(!w.app.state->listenSession().has_value());
    }

    // What the server answers for the first chapter, and what the child sees.
    void serverAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("ends");  // finished (and stopped), else halted with "再试一次"
        const auto refusal = [](const QString &code, const QString &message) {
            return QJsonObject{{QStringLiteral("detail"), QJsonObject{{QStringLiteral("code"), code},
                                                                      {QStringLiteral("message"), message}}}};
        };
        QTest::newRow("failed") << 200 << QJsonObject{{QStringLiteral("stage"), QStringLiteral("failed")}}
                                << QStringLiteral("这章没准备好，下次再听吧") << true;
        QTest::newRow("listen_empty") << 404 << refusal(QStringLiteral("listen_empty"), QStringLiteral("今天的故事讲完了"))
                                      << QStringLiteral("今天的故事讲完了") << true;
        QTest::newRow("listen_removed") << 410 << refusal(QStringLiteral("listen_removed"), QStringLiteral("这轮故事不见了"))
                                        << QStringLiteral("这轮故事不见了") << true;
        QTest::newRow("other refusal") << 403 << refusal(QStringLiteral("forbidden"), QStringLiteral("不行"))
                                       << QStringLiteral("这轮故事已经结束啦") << true;
        QTest::newRow("server error") << 503 << refusal(QStringLiteral("busy"), QStringLiteral("忙"))
                                      << QStringLiteral("网络断开了，连上后再听这一章。") << false;
        QTest::newRow("ready without audio")
            << 200 << QJsonObject{{QStringLiteral("stage"), QStringLiteral("ready")}, {QStringLiteral("text"), QStringLiteral("没有声音")}}
            << QStringLiteral("这一章还没准备好，点一下再试。") << false;
    }

    void serverAnswers()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, shown);
        QFETCH(bool, ends);
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        w.family.server().once("POST", QStringLiteral("/listen/sessions/ls-7/chapters/1"), FakeReply::json(body, status));
        screen->resume();
        QVERIFY(w.waitUntil([&] { return screen->finished() || screen->retryMessage().has_value(); }));
        QCOMPARE(screen->statusLine(), shown);
        QCOMPARE(screen->finished(), ends);
        QVERIFY(!screen->loading());
        QVERIFY(!screen->canReplay());
        if (ends) {
            QCOMPARE(listenMain(screen), QStringLiteral("回故事屋"));
            QVERIFY(w.waitUntil([&] { return stopRequests(w) == 1; }));
        } else {
            QCOMPARE(listenMain(screen), QStringLiteral("再试一次"));
            screen->resume();
            QVERIFY(playingChapter(w, 1));
            QCOMPARE(stopRequests(w), 0);
        }
        QVERIFY(w.app.state->listenSession().has_value());
    }

    // An audio failure halfway resumes at the same position; with no timings
    // the whole caption is lit at once.
    void audioFailureResumesWhereItStopped()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        w.family.server().once("POST", QStringLiteral("/listen/sessions/ls-7/chapters/1"),
                               FakeReply::json(QJsonObject{{QStringLiteral("stage"), QStringLiteral("ready")},
                                                           {QStringLiteral("title"), QStringLiteral("没有时间表")},
                                                           {QStringLiteral("text"), QStringLiteral("一二三四五。")},
                                                           {QStringLiteral("audioUrl"), w.listening.audioUrlOf(QStringLiteral("ls-7"), 1)}}));
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        w.player()->reachPosition(1500);
        w.app.settle();
        QCOMPARE(screen->spokenChars(), 6);
        w.player()->fail();
        w.app.settle();
        QCOMPARE(screen->savedPosition(), qint64(1500));
        QCOMPARE(screen->retryMessage(), std::optional(QStringLiteral("音频中断了，点一下接着听。")));
        w.player()->clearCalls();
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        const QStringList calls = w.player()->calls();
        QVERIFY2(calls.size() >= 4 && calls.at(0).startsWith(QLatin1String("load ")), qPrintable(calls.join(u'|')));
        QCOMPARE(calls.mid(1), QStringList({QStringLiteral("speed 0.7"), QStringLiteral("seek 1500"), QStringLiteral("play")}));
    }

    // Leaving the application pauses; coming back shows "继续听" and plays
    // nothing by itself.
    void theBackgroundPauses()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        RootScope *scope = RootScope::of(screen);
        QVERIFY(scope);
        scope->setLifecycle(AppLifecycle::paused);
        w.app.settle();
        QVERIFY(screen->halted());
        QVERIFY(!w.player()->isPlaying());
        scope->setLifecycle(AppLifecycle::resumed);
        w.app.advance(2000);
        QVERIFY(!w.player()->isPlaying());
        QCOMPARE(listenMain(screen), QStringLiteral("继续听"));
    }

    // Listening switched off ends the round within a second; the time limit
    // (quiet hours here) goes to the rest screen and stops the session.
    void limitsEndTheRound()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        w.app.state->settings().listen.enabled = false;
        w.app.advance(1000);
        QVERIFY(screen->finished());
        QCOMPARE(screen->statusLine(), QStringLiteral("这轮听故事结束啦"));
        QVERIFY(!screen->canReplay());
        QCOMPARE(listenMain(screen), QStringLiteral("回故事屋"));
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 1; }));
    }

    void quietHoursSendToRest()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        screen->resume();
        QVERIFY(playingChapter(w, 1));
        w.app.clock.setNow(QDateTime(w.app.clock.now().date(), QTime(21, 30)));
        w.app.advance(1000);
        QCOMPARE(w.app.path(), QStringLiteral("/child/rest"));
        QVERIFY(w.waitUntil([&] { return stopRequests(w) >= 1; }));
        QVERIFY(!w.app.state->listenSession().has_value());
    }

    // Tab in reading order with the ring, Enter and Space act, Escape goes home.
    void keyboard()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        QString fault = w.app.tabRoundFault({QStringLiteral("回故事屋"), QStringLiteral("开始听")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(w.app.tabTo(QStringLiteral("开始听")));
        w.app.key(Qt::Key_Return);
        QVERIFY(playingChapter(w, 1));
        fault = w.app.tabRoundFault({QStringLiteral("回故事屋"), QStringLiteral("暂停"), QStringLiteral("结束")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(w.app.tabTo(QStringLiteral("暂停")));
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.keyboard.pause-focused"));
        w.app.key(Qt::Key_Space);
        QVERIFY(screen->halted());
        QVERIFY(w.app.tabTo(QStringLiteral("继续听")));
        w.app.key(Qt::Key_Space);
        QVERIFY(w.player()->isPlaying());
        w.app.key(Qt::Key_Escape);
        QCOMPARE(w.app.path(), QStringLiteral("/child/home"));
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 1; }));
    }
};

PELLORIA_TEST(TestListenScreen)

} // namespace tst_listen_screen

#include "tst_listen_screen.moc"
