// The first-run screens after sign-in: the child's profile (its nickname
// rules, creating and editing, with and without a backend), meeting the guide
// (greeting, one take with its meter, the reply, the denied path, leaving
// while listening) and the about page, on the fake clock.
#include "screens/onboarding/intro_screen.h"
#include "screens/onboarding/profile_screen.h"
#include "screens/parent/about_screen.h"

#include "app_fixture.h"
#include "screen_window.h"
#include "scripted_story_ports.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/kid_toast.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/age_options.h"
#include "widgets/avatar_options.h"
#include "widgets/details.h"
#include "widgets/guide_bubble.h"
#include "widgets/indeterminate.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/mascot.h"
#include "widgets/outlined_title.h"
#include "widgets/parent_row.h"
#include "widgets/round_button.h"
#include "widgets/row_group.h"
#include "widgets/text_block.h"
#include "widgets/wave_bars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace tst_onboarding_screens {

namespace {

void settle()
{
    // Handling one event can post another, so a single round may not be enough. The fixed number
    // of rounds keeps the helper from hanging when events keep coming; where the moment is not
    // known, the tests use QTRY_ checks instead.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// The paths the test window's router is given. They cover the screens under test and the places
// these lead to, so a test that checks a new destination has to add its path here.
const QStringList kOnboardingRoutes = {QStringLiteral("/onboarding/login"),
                                       QStringLiteral("/onboarding/child"),
                                       QStringLiteral("/onboarding/intro"),
                                       QStringLiteral("/child/home"),
                                       QStringLiteral("/gate"),
                                       QStringLiteral("/parent/settings/about"),
                                       QStringLiteral("/parent/settings/privacy"),
                                       QStringLiteral("/parent/report")};

// Runs the handler directly, without a mouse event. A null onTap is how a disabled button looks,
// and QVERIFY then leaves before the call. The handler is copied first because running it may give
// the button new props while it is still at work.
void press(AdultButton *button)
{
    const auto onTap = button->props().onTap;
    QVERIFY(onTap);
    onTap();
}

void press(KidButton *button)
{
    const auto onTap = button->props().onTap;
    QVERIFY(onTap);
    onTap();
}

// The age and the avatar differ on purpose from the defaults of a new profile, which are younger
// and the bear. A screen that ignored the stored child would therefore show in the edit tests.
Child childNamed(const QString &id, const QString &nickname)
{
    Child c;
    c.id = id;
    c.nickname = nickname;
    c.age = AgeBucket::older;
    c.avatar = QStringLiteral("🦊");
    return c;
}

// The guide's two fixed answers, for a take with speech and for one without. The first also stands
// in when the backend gives no usable reply. Both repeat the screen's wording and must change with
// it.
const QString kSpeechReply = QStringLiteral("听起来真有意思！我们去把它画进故事里吧。");
const QString kSilentReply = QStringLiteral("我准备好啦！我们一起去讲故事吧。");

}  // namespace

class TestOnboardingScreens : public QObject
{
    Q_OBJECT

private:
    // The order is one of dependence: the window uses the services and the state, so it is
    // declared last and goes first. cleanup() keeps to the same order.
    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<ScreenWindow> m_window;
    // Plain pointers to the objects handed over in the ports of Services, set anew by prepare().
    // They let a test steer the recorder and read what was spoken; no test deletes them, and they
    // must not be used after cleanup().
    ScriptedRecorder *m_recorder = nullptr;
    ScriptedNarrator *m_narrator = nullptr;

    // A window on a loaded state, in demonstration mode or against the fake
    // family backend, with scripted voices.
    void prepare(bool server = false, const QString &initial = QStringLiteral("/onboarding/child"))
    {
        // The state is loaded before the services and the window are made. A server run is told
        // from a demonstration by whether the fixture has an api, and the services follow the same
        // sign, so both sides agree on the mode.
        m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = !server});
        m_app->load();
        m_recorder = new ScriptedRecorder;
        m_narrator = new ScriptedNarrator;
        // The page narrator is a separate object, so lines read from a book page could not slip
        // into the count of what the guide has spoken in m_narrator.
        m_services = std::make_unique<Services>(Services::Ports{.recorder = m_recorder,
                                                                .narrator = m_narrator,
                                                                .pageNarrator = new ScriptedNarrator,
                                                                .demonstration = !m_app->api});
        m_window = std::make_unique<ScreenWindow>(m_app->state.get(),
                                                  ScreenWindow::Options{.routes = kOnboardingRoutes,
                                                                        .initial = initial,
                                                                        .services = m_services.get()});
    }

    template<class S>
    S *show(S *screen)
    {
        return m_window->show(screen);
    }

    QStringList adultToasts() const { return m_window->adultToasts(); }

    // The guide intro of a signed-in family (both consents given).
    IntroScreen *openIntro(bool server = false)
    {
        // The sign-in comes before the screen is made, because it is what gives the voice consent.
        // Without it listening would end in the denied step, a case that has a test of its own.
        prepare(server, QStringLiteral("/onboarding/intro"));
        runTask(m_app->state->login(QStringLiteral("13800000000")));
        return show(new IntroScreen(m_window->host()));
    }

    // Starts listening from the hello step.
    static void listen(IntroScreen *screen)
    {
        // Starting to listen passes through asynchronous steps, so the events are handled before
        // the screen is looked at. ensureBuilt() then brings the widgets up to the new step, since
        // tests read labels and visibility straight afterwards.
        press(screen->actionButton());
        settle();
        screen->ensureBuilt();
    }

private slots:
    // Qt Test calls this after each test and each data row, failed ones included, so no row sees
    // the state of the one before. The window goes first because its screens still reach into the
    // services and the state.
    void cleanup()
    {
        m_window.reset();
        m_services.reset();
        m_app.reset();
    }

    // ---- the child's profile

    void nicknameIsTrimmedAndAtMostEightUnits_data()
    {
        // The limit counts UTF-16 units after trimming. An emoji such as these takes two units, so
        // four of them are just allowed and one more letter makes 9. Ten typed characters with a
        // space at each end come down to 8 and pass. The saved column is not read for rows where
        // the button stays disabled.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("saved");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("only spaces") << "   " << false << "";
        QTest::newRow("spaces around") << "  乐乐 " << true << "乐乐";
        QTest::newRow("eight characters") << "一二三四五六七八" << true << "一二三四五六七八";
        QTest::newRow("nine characters") << "一二三四五六七八九" << false << "";
        QTest::newRow("four emoji are eight units") << "😀😀😀😀" << true << "😀😀😀😀";
        QTest::newRow("an emoji counts two") << "😀😀😀😀a" << false << "";
        QTest::newRow("eight once trimmed") << " 一二三四五六七八 " << true << "一二三四五六七八";
    }

    void nicknameIsTrimmedAndAtMostEightUnits()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(QString, saved);
        prepare();
        auto *screen = show(new ProfileScreen(m_window->host()));
        QCOMPARE(screen->scaffold()->props().title, QStringLiteral("创建孩子档案"));
        QCOMPARE(screen->saveButton()->props().label, QStringLiteral("和灯灯见面"));
        // With nothing typed yet the button must be without a handler, also in the rows that
        // enable it later. This way the check after typing shows a change and not a state that was
        // there from the start.
        QVERIFY(!screen->saveButton()->props().onTap);
        screen->nameController()->setText(typed);
        screen->ensureBuilt();
        QCOMPARE(bool(screen->saveButton()->props().onTap), enabled);
        if (!enabled)
            return;
        press(screen->saveButton());
        // Saving is asynchronous, so the route is polled. The child is looked at only once the
        // screen has moved on.
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/intro"));
        QCOMPARE(m_app->state->children().size(), 1);
        QCOMPARE(m_app->state->children().first().nickname, saved);
    }

    void defaultsAreSavedAndTheFirstChildIsActive()
    {
        prepare();
        auto *screen = show(new ProfileScreen(m_window->host()));
        // The screen's own defaults are checked before saving, and the same two values again in
        // the stored child, so a loss between the form and the state would show.
        QCOMPARE(screen->age(), AgeBucket::younger);
        QCOMPARE(screen->avatar(), QStringLiteral("🐻"));
        screen->nameController()->setText(QStringLiteral("乐乐"));
        screen->ensureBuilt();
        press(screen->saveButton());
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/intro"));
        const Child &saved = m_app->state->children().first();
        QCOMPARE(saved.age, AgeBucket::younger);
        QCOMPARE(saved.avatar, QStringLiteral("🐻"));
        QCOMPARE(m_app->state->activeChildId(), std::optional<QString>(saved.id));
        // Back to login from the header.
        screen->scaffold()->props().onBack();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/login"));
    }

    void backFromTheIntroEditsTheProfileInDemonstration()
    {
        prepare();
        // The child is added straight to the list the state holds, which is what makes the page
        // open as an edit: its fields are filled from this child rather than from the defaults.
        m_app->state->children() << childNamed(QStringLiteral("c1"), QStringLiteral("小米"));
        auto *screen = show(new ProfileScreen(m_window->host()));
        QCOMPARE(screen->nameController()->text(), QStringLiteral("小米"));
        QCOMPARE(screen->ageOptions()->props().value, AgeBucket::older);
        QCOMPARE(screen->avatarOptions()->props().value, QStringLiteral("🦊"));
        screen->nameController()->setText(QStringLiteral(" 乐乐"));
        screen->ageOptions()->props().onChanged(AgeBucket::younger);
        screen->avatarOptions()->props().onChanged(QStringLiteral("🐰"));
        screen->ensureBuilt();
        press(screen->saveButton());
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/intro"));
        // One child with the old id shows that saving changed the record in place. A second entry
        // here would mean that coming back from the intro had created a new child.
        QCOMPARE(m_app->state->children().size(), 1);
        const Child &edited = m_app->state->children().first();
        QCOMPARE(edited.id, QStringLiteral("c1"));
        QCOMPARE(edited.nickname, QStringLiteral("乐乐"));
        QCOMPARE(edited.age, AgeBucket::younger);
        QCOMPARE(edited.avatar, QStringLiteral("🐰"));
    }

    void backendEditIsSentAndKeptOnlyWhenTaken()
    {
        prepare(true);
        m_app->state->children() << childNamed(QStringLiteral("c1"), QStringLiteral("小米"));
        auto *screen = show(new ProfileScreen(m_window->host()));

        // Refused: the message shows, nothing changes, the page stays.
        m_app->family->server().once("PATCH", QStringLiteral("/children/c1"),
                                     FakeReply::error(422, QJsonObject{{QStringLiteral("message"),
                                                                        QStringLiteral("昵称不可用")}}));
        screen->nameController()->setText(QStringLiteral("乐乐"));
        screen->ensureBuilt();
        press(screen->saveButton());
        // The backend's own message reaches the parent as a toast. It is waited for first, since
        // the checks that follow are about what a refusal leaves behind, and before the answer
        // they would hold anyway.
        QTRY_VERIFY(adultToasts().contains(QStringLiteral("昵称不可用")));
        QCOMPARE(m_app->state->children().first().nickname, QStringLiteral("小米"));
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/child"));
        screen->ensureBuilt();
        // The saving mark has to be cleared after a refusal, or the button would stay disabled.
        // The typed name stays in the field although the stored child still has the old one, so
        // the second press sends it again.
        QVERIFY(!screen->saving());
        QCOMPARE(screen->nameController()->text(), QStringLiteral("乐乐"));

        // Taken: sent with the edits, kept, and on to the intro.
        m_app->family->server().once("PATCH", QStringLiteral("/children/c1"), FakeReply::json(QJsonObject{}));
        press(screen->saveButton());
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/intro"));
        const auto sent = m_app->family->server().requestsTo("PATCH", QStringLiteral("/children/c1"));
        // The refused request and the accepted one both count, so the body is read from the last.
        // It carries the age too, which was not touched here, and no request to create a child was
        // made.
        QCOMPARE(sent.size(), 2);
        const QJsonObject body = QJsonDocument::fromJson(sent.last().body).object();
        QCOMPARE(body.value(QLatin1String("nickname")).toString(), QStringLiteral("乐乐"));
        QCOMPARE(body.value(QLatin1String("ageBucket")).toString(), QStringLiteral("older"));
        QCOMPARE(m_app->state->children().first().nickname, QStringLiteral("乐乐"));
        QVERIFY(m_app->family->server().requestsTo("POST", QStringLiteral("/children")).isEmpty());
    }

    void refusedNewProfileKeepsWhatWasTyped()
    {
        prepare(true);
        auto *screen = show(new ProfileScreen(m_window->host()));
        m_app->family->server().once("POST", QStringLiteral("/children"),
                                     FakeReply::error(409, QJsonObject{{QStringLiteral("message"),
                                                                        QStringLiteral("每个家庭最多添加 3 位孩子")}}));
        screen->nameController()->setText(QStringLiteral("乐乐"));
        screen->ensureBuilt();
        press(screen->saveButton());
        // One save at a time.
        screen->ensureBuilt();
        // The mark is set as soon as the button is pressed, before any answer. While it is set the
        // button has no handler, so a second tap cannot create the child twice; the single POST
        // counted at the end confirms it.
        QVERIFY(screen->saving());
        QVERIFY(!screen->saveButton()->props().onTap);
        QTRY_VERIFY(adultToasts().contains(QStringLiteral("每个家庭最多添加 3 位孩子")));
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/child"));
        QVERIFY(m_app->state->children().isEmpty());
        QCOMPARE(m_app->family->server().requestsTo("POST", QStringLiteral("/children")).size(), 1);
    }

    // ---- meeting the guide

    void helloGreetsAndOffersToListen()
    {
        IntroScreen *screen = openIntro();
        // value(0) gives an empty string until the guide has spoken, so the check can be polled
        // without reading past the end of the list.
        QTRY_COMPARE(m_narrator->spoken.value(0), QStringLiteral("你好，我是灯灯。你喜欢什么小动物？"));
        QCOMPARE(screen->step(), IntroScreen::Step::hello);
        QCOMPARE(screen->header()->titleWidget()->props().text, QStringLiteral("和灯灯见面"));
        QCOMPARE(screen->mascot()->props().mood, Mood::wave);
        QVERIFY(screen->mascot()->props().greet);
        QCOMPARE(screen->bubble()->props().text, QStringLiteral("你好，我是灯灯。你喜欢什么小动物？"));
        QCOMPARE(screen->note()->text(), QStringLiteral("灯灯是 AI 故事向导，非真人。"));
        QCOMPARE(screen->actionButton()->props().label, QStringLiteral("试着说一句"));
        QVERIFY(screen->actionButton()->props().glow);
        QVERIFY(screen->skipButton()->isVisible());
        QVERIFY(!screen->meter()->isVisible());
        // Tapping the guide or the bubble says the line again.
        screen->bubble()->props().onTap();
        screen->mascot()->props().onTap();
        // The greeting and two taps make three lines. The last is compared with the first, since
        // each tap must say the same line again and not the next one.
        QTRY_COMPARE(m_narrator->spoken.size(), 3);
        QCOMPARE(m_narrator->spoken.last(), m_narrator->spoken.first());
        // Back to the profile.
        screen->header()->backButton()->props().onTap();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/child"));
    }

    void oneTakeWithItsMeterThenTheReply_data()
    {
        QTest::addColumn<bool>("speech");
        QTest::addColumn<QString>("reply");
        QTest::newRow("speech") << true << kSpeechReply;
        QTest::newRow("silence") << false << kSilentReply;
    }

    void oneTakeWithItsMeterThenTheReply()
    {
        QFETCH(bool, speech);
        QFETCH(QString, reply);
        IntroScreen *screen = openIntro();
        m_recorder->nextTake.hasSpeech = speech;
        // The meter always shows 25 bars, which start at an even 0.2. New levels come in at the
        // end and push the oldest out at the front.
        QCOMPARE(screen->levels(), QList<qreal>(25, 0.2));
        listen(screen);
        QCOMPARE(screen->step(), IntroScreen::Step::listening);
        QCOMPARE(m_recorder->starts, 1);
        // The greeting may still be playing when the child taps, so the narrator has to be stopped
        // on the way into listening.
        QVERIFY(m_narrator->stops > 0);
        QCOMPARE(screen->mascot()->props().mood, Mood::listen);
        QCOMPARE(screen->bubble()->props().text, QStringLiteral("我在听，你说吧。"));
        QVERIFY(screen->meter()->isVisible());
        QCOMPARE(screen->actionButton()->props().label, QStringLiteral("结束录音"));

        m_recorder->level(0.01);
        m_recorder->level(0.5);
        m_recorder->level(3.0);
        QCOMPARE(screen->levels().size(), 25);
        // Three levels fill places 22 to 24. The raw 0.01 is raised to 0.08 and 3.0 is lowered to
        // 1.0, so a bar neither vanishes nor outgrows the meter; 0.5 passes as it is. The first
        // bar is still one of the original ones.
        QCOMPARE(screen->levels().mid(22), (QList<qreal>{0.08, 0.5, 1.0}));
        QCOMPARE(screen->levels().first(), 0.2);
        QCOMPARE(screen->meter()->bars()->props().levels, screen->levels());

        press(screen->actionButton());
        QTRY_COMPARE(screen->step(), IntroScreen::Step::reply);
        screen->ensureBuilt();
        QCOMPARE(screen->reply(), reply);
        QCOMPARE(screen->bubble()->props().text, reply);
        QCOMPARE(screen->mascot()->props().mood, Mood::cheer);
        // The take is discarded once, whether it held speech or not, so no recording of the child
        // is left behind after the reply.
        QCOMPARE(m_recorder->discarded.size(), 1);
        QTRY_COMPARE(m_narrator->spoken.last(), reply);
        QVERIFY(!screen->skipButton()->isVisible());
        // Levels after the take no longer reach the meter.
        m_recorder->level(0.9);
        QCOMPARE(screen->levels().last(), 1.0);

        QCOMPARE(screen->actionButton()->props().label, QStringLiteral("去讲故事"));
        press(screen->actionButton());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/home"));
        // Going on to the stories also records that the guide has been met. The skip control sets
        // the same mark in its own test.
        QVERIFY(m_app->state->intro());
    }

    void listeningEndsByItselfAfterSevenSeconds()
    {
        IntroScreen *screen = openIntro();
        listen(screen);
        // The limit is 7000 ms. One millisecond short of it the screen must still listen, and the
        // last one ends the take without a tap. The count of stops then shows that a later stop()
        // does not reach the recorder again.
        m_app->clock->advance(6999);
        QCOMPARE(screen->step(), IntroScreen::Step::listening);
        m_app->clock->advance(1);
        QTRY_COMPARE(screen->step(), IntroScreen::Step::reply);
        QCOMPARE(m_recorder->stopsCount, 1);
        // Pressing the stop control late does nothing more.
        QCOMPARE(runTask(screen->stop()).ok(), true);
        QCOMPARE(m_recorder->stopsCount, 1);
    }

    // The starts column tells how far each case gets. Without consent or permission the recorder
    // is never asked to start, while a recorder that fails has been asked once. All three lead to
    // the same step.
    void withoutTheMicrophoneTheGuideAsksForAParent_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<int>("starts");
        QTest::newRow("no voice consent") << false << true << false << 0;
        QTest::newRow("permission refused") << true << false << false << 0;
        QTest::newRow("recorder fails to start") << true << true << true << 1;
    }

    void withoutTheMicrophoneTheGuideAsksForAParent()
    {
        QFETCH(bool, consent);
        QFETCH(bool, permission);
        QFETCH(bool, failStart);
        QFETCH(int, starts);
        prepare(false, QStringLiteral("/onboarding/intro"));
        // Without the sign-in no voice consent was given, which is what the first row needs. The
        // recorder is set up after the screen is shown but before listening begins, as it is asked
        // only then.
        if (consent)
            runTask(m_app->state->login(QStringLiteral("13800000000")));
        auto *screen = show(new IntroScreen(m_window->host()));
        m_recorder->permission = permission;
        m_recorder->failStart = failStart;
        listen(screen);
        QTRY_COMPARE(screen->step(), IntroScreen::Step::denied);
        screen->ensureBuilt();
        QCOMPARE(m_recorder->starts, starts);
        QCOMPARE(screen->mascot()->props().mood, Mood::retry);
        QCOMPARE(screen->bubble()->props().text, QStringLiteral("我还听不到，请爸爸妈妈帮忙打开麦克风。"));
        QCOMPARE(screen->actionButton()->props().label, QStringLiteral("请家长帮忙"));
        QVERIFY(screen->skipButton()->isVisible());
        press(screen->actionButton());
        // The whole location is compared, not just the path, because the query tells the gate
        // where to take the parent afterwards.
        QCOMPARE(m_window->router()->currentLocation().toString(), QStringLiteral("/gate?destination=mic-settings"));
    }

    void skipWhileListeningStopsTheRecorder()
    {
        // Held through a QPointer because this test deletes the screen itself, as the window here
        // does not do so when the route changes.
        QPointer<IntroScreen> screen = openIntro();
        listen(screen);
        press(screen->skipButton());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/home"));
        QVERIFY(m_app->state->intro());
        // The router drops the screen it left.
        delete screen.data();
        // Stopping is asynchronous and goes on after the screen is deleted, so it must not rely on
        // the screen being there. The recorder has to be stopped and the take discarded even then.
        QTRY_COMPARE(m_recorder->discarded.size(), 1);
        QCOMPARE(m_recorder->stopsCount, 1);
        // 8000 ms is past the seven-second limit of listening. The timer must have gone with the
        // screen, or it would stop the recorder a second time.
        m_app->clock->advance(8000);
        QCOMPARE(m_recorder->stopsCount, 1);
    }

    void backendAnswersForTheGuide_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        // A usable reply is a text that is not blank, and it is trimmed before it is shown. The
        // other rows each break one of these conditions, or fail altogether, and get the fixed
        // speech reply.
        QTest::newRow("a reply") << QJsonValue(
            QJsonObject{{QStringLiteral("reply"), QStringLiteral("  小猫真可爱！ ")}})
                                 << 200 << QStringLiteral("小猫真可爱！");
        QTest::newRow("only spaces") << QJsonValue(QJsonObject{{QStringLiteral("reply"), QStringLiteral("   ")}}) << 200
                                     << kSpeechReply;
        QTest::newRow("not a text") << QJsonValue(QJsonObject{{QStringLiteral("reply"), 42}}) << 200 << kSpeechReply;
        QTest::newRow("no reply") << QJsonValue(QJsonObject{}) << 200 << kSpeechReply;
        QTest::newRow("server error") << QJsonValue(QJsonObject{{QStringLiteral("message"), QStringLiteral("忙")}})
                                      << 500 << kSpeechReply;
    }

    void backendAnswersForTheGuide()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(int, status);
        QFETCH(QString, reply);
        // A real file, because this take is meant to be sent to the backend. The flush puts its
        // bytes on the disk before the screen opens it by name. The object must live until the
        // reply is there, since it removes the file when it goes.
        QTemporaryFile take;
        QVERIFY(take.open());
        take.write(QByteArray(64, '\0'));
        take.flush();
        IntroScreen *screen = openIntro(true);
        m_app->family->holdPaths.insert(QStringLiteral("/onboarding/intro-reply"));
        m_app->family->server().once("POST", QStringLiteral("/onboarding/intro-reply"),
                                     status == 200 ? FakeReply::json(answer) : FakeReply::error(status, answer));
        m_recorder->nextTake = RecordingResult{take.fileName(), std::chrono::milliseconds(2000), true, take.fileName()};
        listen(screen);
        press(screen->actionButton());
        // This step lasts only while the answer is awaited. Both the action and the skip controls
        // are hidden meanwhile, so the child can neither start another take nor leave in the
        // middle of the request.
        QTRY_COMPARE(screen->step(), IntroScreen::Step::thinking);
        screen->ensureBuilt();
        QCOMPARE(screen->mascot()->props().mood, Mood::think);
        QVERIFY(screen->progress()->isVisible());
        QVERIFY(!screen->actionButton()->isVisible());
        QVERIFY(!screen->skipButton()->isVisible());
        QTRY_COMPARE(screen->step(), IntroScreen::Step::reply);
        QCOMPARE(screen->reply(), reply);
        QCOMPARE(m_app->family->server().requestsTo("POST", QStringLiteral("/onboarding/intro-reply")).size(), 1);
        QCOMPARE(m_recorder->discarded.size(), 1);
        // Even a server error stays unseen by the child: the guide answers with its fixed line,
        // and no message for adults appears.
        QVERIFY(adultToasts().isEmpty());
    }

    void silentTakeAsksTheBackendNothing()
    {
        IntroScreen *screen = openIntro(true);
        // The path leads to no file, so the test would also notice a screen that tries to send the
        // take. A take without speech gets the silent reply and causes no request, although a
        // backend is present.
        m_recorder->nextTake = RecordingResult{QStringLiteral("t"), std::chrono::milliseconds(2000), false,
                                               QStringLiteral("/nonexistent.wav")};
        listen(screen);
        press(screen->actionButton());
        QTRY_COMPARE(screen->step(), IntroScreen::Step::reply);
        QCOMPARE(screen->reply(), kSilentReply);
        QVERIFY(m_app->family->server().requestsTo("POST", QStringLiteral("/onboarding/intro-reply")).isEmpty());
    }

    // ---- about

    void aboutShowsTheFilingNumber_data()
    {
        QTest::addColumn<QJsonValue>("configured");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QJsonValue() << QStringLiteral("待填正式备案号");
        QTest::newRow("empty") << QJsonValue(QString()) << QString();
        QTest::newRow("a number") << QJsonValue(QStringLiteral("京ICP备2026000001号-1A"))
                                  << QStringLiteral("京ICP备2026000001号-1A");
    }

    void aboutShowsTheFilingNumber()
    {
        QFETCH(QJsonValue, configured);
        QFETCH(QString, shown);
        // Only a string is merged into the configuration. The row without a value leaves the
        // defaults as they are, and these must lead to the placeholder text. filingText() is
        // static, so no window is needed.
        const ReleaseConfig config = configured.isString() ? ReleaseConfig::defaults().merge(
                                         QJsonObject{{QStringLiteral("appFilingNumber"), configured}})
                                                           : ReleaseConfig::defaults();
        QCOMPARE(AboutScreen::filingText(config.appFilingNumber()), shown);
    }

    void aboutGoesBackWhereItCameFrom()
    {
        prepare(false, QStringLiteral("/onboarding/login"));
        // Pushed from sign-in: back pops to it; no links before parent access.
        m_window->router()->push(QStringLiteral("/parent/settings/about"));
        auto *pushed = show(new AboutScreen(m_window->host()));
        QCOMPARE(pushed->scaffold()->props().title, QStringLiteral("关于Pelloria"));
        QCOMPARE(pushed->details()->props().rows.value(0).label, QStringLiteral("App 备案号"));
        QVERIFY(!pushed->links());
        pushed->scaffold()->props().onBack();
        // The page was pushed on top of sign-in, so going back removes it: a depth of 1 shows that
        // sign-in was uncovered and not opened a second time.
        QCOMPARE(m_window->router()->depth(), 1);
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/login"));
        delete pushed;

        // Opened on its own: to sign-in, or to the privacy page with parent access.
        m_window->router()->go(QStringLiteral("/parent/settings/about"));
        auto *alone = show(new AboutScreen(m_window->host()));
        // Opened with go() there is nothing beneath to return to, so back() has to choose a place.
        // Without parent access that is sign-in; once access is open it is the privacy page.
        alone->back();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/login"));
        delete alone;

        // Access is opened before the next page is made, since the links were absent from the page
        // made without it.
        m_app->state->openParentAccess();
        m_window->router()->go(QStringLiteral("/parent/settings/about"));
        auto *parent = show(new AboutScreen(m_window->host()));
        QVERIFY(parent->links());
        QCOMPARE(parent->links()->rows().size(), 2);
        parent->links()->rows().at(1)->props().onTap();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/parent/report"));
        m_window->router()->go(QStringLiteral("/parent/settings/about"));
        parent->back();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/parent/settings/privacy"));
    }
};

PELLORIA_TEST(TestOnboardingScreens)

}  // namespace tst_onboarding_screens

#include "tst_onboarding_screens.moc"
