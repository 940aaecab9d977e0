// Listening mode in the real window against the fake family: the dock's
// states composed with every control checked, the background and the ended
// round as the window shows them, the time limit and the keyboard. The
// listening itself is tested on its controller (tst_listen_controller).
#include "listen_window.h"
#include "replies_handled.h"
#include "window_composition.h"

#include "data/app_state.h"
#include "screens/child/listen_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/ai_label.h"
#include "widgets/kid_button.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "widgets/story_caption.h"
#include "widgets/story_dock_status.h"
#include "widgets/story_illustration.h"
#include "widgets/text_block.h"

#include <QJsonObject>
#include <QTest>

namespace tst_listen_screen {

namespace {

// The route that openScreen() opens once a session exists.
const QString kListenPath = QStringLiteral("/child/listen");

// The label of the main button, which names what a press would do now. The build comes first
// because the button's properties are refreshed by it; read without it, the label could belong to
// the state before.
QString listenMain(ListenScreen *screen)
{
    screen->ensureBuilt();
    return screen->mainButton()->props().label;
}

// The page label, built first for the same reason; it is empty before the round starts and after
// it ends.
QString listenPageLabel(ListenScreen *screen)
{
    screen->ensureBuilt();
    return screen->pageLabel();
}

}  // namespace

// Each test makes its own ListenWindow, opens a round with openScreen(), and then drives it from
// outside: the fake server decides when chapters are ready, the fake player says how far the audio
// has come, and the clock moves the polls and the checks.
class TestListenScreen : public QObject
{
    Q_OBJECT

private:
    // A session of stories × chapters opened and the screen shown.
    static bool openScreen(ListenWindow &w, int stories, int chapters, QSize size = QSize(1280, 800))
    {
        // The reply is set up before the session is asked for and serves one request. Its id,
        // ls-7, is the one stopRequests() looks for, so the two must change together.
        w.family.server().once("POST", QStringLiteral("/listen/sessions"),
                               FakeReply::json(
                                   QJsonObject{{QStringLiteral("id"), QStringLiteral("ls-7")},
                                               {QStringLiteral("stories"), stories},
                                               {QStringLiteral("chapters"), chapters},
                                               {QStringLiteral("partnerTheme"), QStringLiteral("bedtime")}}));
        // Signing in comes before opening the session, and the screen is opened only when both
        // worked. Failure is returned rather than checked here, because a QVERIFY in a helper
        // would not stop the test; callers wrap the call in their own.
        if (!w.signIn() || !w.openSession())
            return false;
        w.app.open(kListenPath, size);
        return w.screen() && w.player();
    }

    // Waits for the current chapter to be playing.
    static bool playingChapter(ListenWindow &w, int seq)
    {
        // The screen is fetched again on each try and may be null. Both sides have to agree: the
        // screen says it is playing this chapter, and the player is really running.
        return w.waitUntil([&] {
            ListenScreen *s = w.screen();
            return s && s->seq() == seq && s->playing() && w.player()->isPlaying();
        });
    }

    // Counts the stop requests since the window was made, so a test that expects a second one
    // waits for 2, not for 1 again.
    static int stopRequests(ListenWindow &w)
    {
        return int(w.family.server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-7/stop")).size());
    }

private slots:
    // The setting is static and outlives a single window, so it is put back before each test and
    // each row.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void dockStates_data()
    {
        QTest::addColumn<QSize>("size");
        // One wide window and a phone held both ways. Only the first is at least 1000 px wide, so
        // the two phone rows take the compact branches of the test.
        QTest::newRow("tablet") << QSize(1280, 800);
        QTest::newRow("phone-landscape") << QSize(844, 390);
        QTest::newRow("phone") << QSize(390, 844);
    }

    // Every state of the dock, from "开始听" to the end of the round.
    void dockStates()
    {
        QFETCH(QSize, size);
        // The row's name ends the name of every picture, as in listen.opened.tablet, so the sizes
        // do not overwrite one another.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const bool compact = size.width() < 1000;
        ListenWindow w;
        // One poll spent making keeps the first chapter unready long enough for its waiting state
        // to be checked. The advance by kPollMs further down then lets it play.
        w.listening.makingPolls = 1;
        // Only the first chapter offers branches. These, the polls and the pictures are set before
        // the round is opened, so they hold from its first request.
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
        // There is nothing to end until the round has started, so the button does not exist yet.
        QVERIFY(!screen->endButton());
        QCOMPARE(listenPageLabel(screen), QString());
        QVERIFY(compact || screen->dockStatus()->aiLabel()->isVisible());
        // Opening the screen must not ask for a chapter; the first request belongs to the press on
        // the main button.
        QVERIFY(w.listening.asks.isEmpty());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.opened.") + tag);

        // The first chapter being made.
        QVERIFY(Semantics::activate(screen->mainButton()));
        // The press only starts the request, so the test waits until the server has received it
        // before it looks at the waiting state.
        QVERIFY(w.waitUntil([&] { return w.listening.asks.size() == 1; }));
        screen->ensureBuilt();
        QVERIFY(screen->controller()->loading());
        QCOMPARE(screen->guide()->props().mood, Mood::think);
        QCOMPARE(screen->guideLine()->text(), partner + QStringLiteral("正在翻开故事书…"));
        QCOMPARE(listenMain(screen), QStringLiteral("暂停"));
        // The end button exists in the wide dock alone, so on a phone it must be missing rather
        // than merely hidden.
        QCOMPARE(bool(screen->endButton()), !compact);
        // The compact dock has one line of text, which carries the making message itself. The wide
        // one keeps the guide's line there and shows the message in a text of its own.
        if (compact) {
            QCOMPARE(screen->statusText()->text(), QStringLiteral("正在制作这一章…"));
            QVERIFY(!screen->makingText());
        } else {
            QCOMPARE(screen->statusText()->text(), partner + QStringLiteral("在准备故事"));
            QCOMPARE(screen->makingText()->text(), QStringLiteral("正在制作这一章…"));
        }
        // The last two numbers are the chapter and how many there are; the second chapter later
        // reads "1 · 2 / 2".
        QCOMPARE(listenPageLabel(screen), QStringLiteral("1 · 1 / 2"));
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.making.") + tag);

        // Playing, with the caption lit as it is read, and the branches offered.
        w.app.advance(ListenController::kPollMs);
        QVERIFY(playingChapter(w, 1));
        screen->ensureBuilt();
        QCOMPARE(w.player()->speed(), 0.7);
        const QString text = FakeListenServer::textOf(1, std::nullopt);
        // Half way through the audio the lit part must be neither empty nor the whole text. The
        // exact count is left open, but the caption has to light the same number the screen
        // reports.
        w.player()->reachPosition(w.listening.audioMs / 2);
        w.app.settle();
        QVERIFY(screen->caption());
        QCOMPARE(screen->caption()->props().text, text);
        QVERIFY(screen->spokenChars() > 0 && screen->spokenChars() < text.size());
        QCOMPARE(screen->caption()->props().highlighted, screen->spokenChars());
        // Once the caption is up the compact dock drops its status line to make room; the wide one
        // keeps it and shows the chapter's title.
        QCOMPARE(bool(screen->statusText()), !compact);
        if (!compact)
            QCOMPARE(screen->statusText()->text(), FakeListenServer::titleOf(1));
        QCOMPARE(screen->choiceButtons().size(), 2);
        QVERIFY(screen->guide());  // no picture for this chapter
        QVERIFY(!screen->controller()->loading());
        QCOMPARE(screen->guide()->props().mood, Mood::ask);
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.branch.") + tag);

        // A pick sends the branch with the request for the next chapter.
        QVERIFY(Semantics::activate(screen->choiceButtons().at(1)));
        // The request for chapter 2 goes out while chapter 1 is still playing. There must be
        // exactly one, since the choice it carries decides the text.
        QVERIFY(w.waitUntil([&] { return w.listening.asksFor(2).size() == 1; }));
        QCOMPARE(w.listening.asksFor(2).first().choice, std::optional<QString>(QStringLiteral("去小河边看看")));
        screen->ensureBuilt();
        // The pick is final: the buttons go as soon as it is made, so a second branch cannot be
        // sent.
        QVERIFY(screen->choiceButtons().isEmpty());

        // Paused: "继续听".
        QVERIFY(Semantics::activate(screen->mainButton()));
        QCOMPARE(listenMain(screen), QStringLiteral("继续听"));
        QVERIFY(!w.player()->isPlaying());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.paused.") + tag);
        QVERIFY(Semantics::activate(screen->mainButton()));
        // Continuing plays the chapter already loaded; the player is running again at once, with
        // no wait for the server.
        QVERIFY(w.player()->isPlaying());

        // The audio breaks: the retry, then the second chapter with its picture.
        w.player()->fail();
        // A broken stream takes the caption away and turns the main button into the retry. The
        // retry goes back to chapter 1, although chapter 2 has already been asked for.
        w.app.settle();
        QCOMPARE(listenMain(screen), QStringLiteral("再试一次"));
        QCOMPARE(screen->controller()->statusLine(), QStringLiteral("音频中断了，点一下接着听。"));
        QVERIFY(!screen->caption());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.retry.") + tag);
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(playingChapter(w, 1));
        w.player()->finish();
        // Either may come first: the screen asks for chapter 2 again, or it has moved on with what
        // was prepared ahead. Both are accepted, and the advance below covers both polling
        // intervals so whichever is waiting comes due.
        QVERIFY(w.waitUntil([&] { return w.listening.asksFor(2).size() >= 2 || screen->seq() == 2; }));
        w.app.advance(ListenController::kPollMs + ListenController::kPrefetchPollMs);
        QVERIFY(playingChapter(w, 2));
        screen->ensureBuilt();
        QVERIFY(screen->illustration());
        QVERIFY(!screen->guide());
        // The expected text is built from the chosen branch, so this shows that the pick made in
        // chapter 1 reached the chapter that is played.
        QCOMPARE(screen->text(), std::optional(FakeListenServer::textOf(2, QStringLiteral("去小河边看看"))));
        QCOMPARE(listenPageLabel(screen), QStringLiteral("1 · 2 / 2"));
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.playing.") + tag);

        // All heard: "这一轮听完啦" and "再听这一篇".
        w.player()->finish();
        // The second chapter is the last of the only story, so its end finishes the round. The end
        // button and the page label go, and the main button offers the story again.
        w.app.settle();
        QVERIFY(screen->controller()->finished());
        QCOMPARE(screen->controller()->statusLine(), QStringLiteral("这一轮听完啦"));
        QCOMPARE(listenMain(screen), QStringLiteral("再听这一篇"));
        QVERIFY(!screen->endButton());
        QCOMPARE(listenPageLabel(screen), QString());
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.finished.") + tag);
    }

    // Leaving the application pauses; coming back shows "继续听" and plays
    // nothing by itself.
    void theBackgroundPauses()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        // Starts through the controller instead of the button; the dock is not what this test is
        // about.
        screen->controller()->resume();
        QVERIFY(playingChapter(w, 1));
        // The lifecycle is set on the scope that the screen itself finds, so the change reaches it
        // the way a real one does.
        RootScope *scope = RootScope::of(screen);
        QVERIFY(scope);
        scope->setLifecycle(AppLifecycle::paused);
        w.app.settle();
        QVERIFY(screen->controller()->halted());
        QVERIFY(!w.player()->isPlaying());
        scope->setLifecycle(AppLifecycle::resumed);
        // Two seconds give anything that might restart the sound time to do so; the child has to
        // press the button.
        w.app.advance(2000);
        QVERIFY(!w.player()->isPlaying());
        QCOMPARE(listenMain(screen), QStringLiteral("继续听"));
    }

    // Listening switched off ends the round within a second: the line says
    // so, and the main button leads home and gives the session back.
    void anEndedRoundLeadsHome()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        QVERIFY(Semantics::activate(screen->mainButton()));
        QVERIFY(playingChapter(w, 1));
        // The setting is changed straight in the state during playback. One second of fake time is
        // all the screen gets to act on it.
        w.app.state->settings().listen.enabled = false;
        w.app.advance(1000);
        screen->ensureBuilt();
        QCOMPARE(screen->statusText()->text(), QStringLiteral("这轮听故事结束啦"));
        QVERIFY(!screen->caption());
        QVERIFY(!screen->endButton());
        QCOMPARE(listenMain(screen), QStringLiteral("回故事屋"));
        // The first stop request goes out when the round ends, before anyone presses anything.
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 1; }));
        QVERIFY(Semantics::activate(screen->mainButton()));
        QCOMPARE(w.app.path(), QStringLiteral("/child/home"));
        // Leaving by the button sends a second one, and only then is the session expected to be
        // gone from the state.
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 2; }));
        QVERIFY(!w.app.state->listenSession().has_value());
    }

    // The time limit (quiet hours here) goes to the rest screen.
    void quietHoursSendToRest()
    {
        ListenWindow w;
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        screen->controller()->resume();
        QVERIFY(playingChapter(w, 1));
        // Only the time of day moves, to 21:30 on the same date, so nothing but the quiet hours
        // can end the round here.
        w.app.clock.setNow(QDateTime(w.app.clock.now().date(), QTime(21, 30)));
        w.app.advance(1000);
        QCOMPARE(w.app.path(), QStringLiteral("/child/rest"));
        // At least one, not exactly one: the end of the round and the leaving of the screen can
        // each send a stop.
        QVERIFY(w.waitUntil([&] { return stopRequests(w) >= 1; }));
        QVERIFY(!w.app.state->listenSession().has_value());
    }

    // Tab in reading order with the ring, Enter and Space act, Escape goes home.
    void keyboard()
    {
        ListenWindow w;
        // The default size is wide, which matters here: the end button expected in the second
        // round of Tab does not exist in the compact dock.
        QVERIFY(openScreen(w, 1, 2));
        ListenScreen *screen = w.screen();
        // Gives back an empty string when Tab visits just these controls in this order, and
        // otherwise a description that QVERIFY2 prints.
        QString fault = w.app.tabRoundFault({QStringLiteral("回故事屋"), QStringLiteral("开始听")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(w.app.tabTo(QStringLiteral("开始听")));
        w.app.key(Qt::Key_Return);
        QVERIFY(playingChapter(w, 1));
        // Starting changes the main button's name and adds the end button, so the whole round is
        // checked again.
        fault = w.app.tabRoundFault({QStringLiteral("回故事屋"), QStringLiteral("暂停"), QStringLiteral("结束")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(w.app.tabTo(QStringLiteral("暂停")));
        w.app.advance(400);
        QVERIFY_COMPOSED(w.app.root.get(), QStringLiteral("listen.keyboard.pause-focused"));
        w.app.key(Qt::Key_Space);
        QVERIFY(screen->controller()->halted());
        // The same button now has another name, so it is looked for under the new one before Space
        // is pressed again.
        QVERIFY(w.app.tabTo(QStringLiteral("继续听")));
        w.app.key(Qt::Key_Space);
        QVERIFY(w.player()->isPlaying());
        // Escape during playback must do both things a proper exit does: go to the home page and
        // give the session back, with a single stop request.
        w.app.key(Qt::Key_Escape);
        QCOMPARE(w.app.path(), QStringLiteral("/child/home"));
        QVERIFY(w.waitUntil([&] { return stopRequests(w) == 1; }));
    }
};

PELLORIA_TEST(TestListenScreen)

}  // namespace tst_listen_screen

#include "tst_listen_screen.moc"
