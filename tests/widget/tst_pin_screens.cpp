// The PIN screens on the fake clock, in demonstration mode and against the
// fake family backend: the two-pass entry with its weak-PIN and mismatch
// rules, first set-up (with the server asking for a text-message check),
// change from the settings, and reset by code with its two stages.
#include "screens/pin/change_pin_screen.h"
#include "screens/pin/onboarding_pin_screen.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_reset_screen.h"

#include "app_fixture.h"
#include "data/api_error.h"
#include "screen_window.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/haptics.h"
#include "ui/snack_bar.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace tst_pin_screens {

namespace {

// Refusal shown after a first entry that breaks the weak-PIN rule. It is compared word for word,
// so it has to change together with the text the entry shows.
const QString kWeak = QStringLiteral("这个密码太容易被猜到，换一个吧");

// Gives the event loop eight passes without waiting, so that work which queues further work can
// finish, such as a coroutine resumed by the clock. Results that may take longer are awaited with
// the QTRY_ macros instead.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Routes known to the test window. The list holds the start route and the destinations the tests
// expect, so a new destination belongs here too.
const QStringList kPinRoutes = {QStringLiteral("/onboarding/login"),    QStringLiteral("/onboarding/pin"),
                                QStringLiteral("/onboarding/child"),    QStringLiteral("/pin-reset"),
                                QStringLiteral("/child/home"),          QStringLiteral("/parent/settings"),
                                QStringLiteral("/parent/settings/pin"), QStringLiteral("/parent/overview")};

// Taps a parent-area button as a completed press does.
void press(AdultButton *button)
{
    const auto onTap = button->props().onTap;  // the tap may rebuild the button
    // A failed check returns from this helper only; the calling test runs on, already marked as
    // failed. An empty onTap is how a disabled button shows in these tests.
    QVERIFY(onTap);
    onTap();
}

Child child()
{
    Child c;
    c.id = QStringLiteral("c1");
    c.nickname = QStringLiteral("小米");
    return c;
}

}  // namespace

// A test prepares the app and window, shows a screen and enters PINs through type(). Asking the
// screen for pinCreate() again between passes avoids a stale pointer, because a judged entry may
// rebuild the screen. Replies and navigation are awaited with the QTRY_ macros, while delays run
// on the fake clock.
class TestPinScreens : public QObject
{
    Q_OBJECT

private:
    // Declared before m_window, which receives a raw pointer to its state: the app has to outlive
    // the window.
    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<ScreenWindow> m_window;

    // A window at the PIN set-up on a loaded state, in demonstration mode or
    // against the fake family backend.
    void prepare(bool server = false)
    {
        m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = !server});
        m_app->load();
        m_window = std::make_unique<ScreenWindow>(m_app->state.get(),
                                                  ScreenWindow::Options{.routes = kPinRoutes,
                                                                        .initial = QStringLiteral("/onboarding/pin"),
                                                                        .size = {900, 800}});
    }

    template<class S>
    S *show(S *screen)
    {
        return m_window->show(screen);
    }

    // Types the digits and lets the judgement of a full entry run. The
    // judgement may rebuild the screen, and the entry with it.
    void type(PinCreate *pin, const QString &digits)
    {
        // Becomes null if the entry is deleted during the judgement, which the check after
        // settle() relies on. The raw pointer is used only for the digits, before the delay has
        // run.
        const QPointer<PinCreate> entry(pin);
        for (const QChar digit : digits)
            pin->digit(QString(digit));
        // A full entry is judged after this delay, not on its last digit. The clock must pass it
        // first, and settle() then lets the work started by the judgement run.
        m_app->clock->advance(PinCreate::kJudgeDelayMs);
        settle();
        if (entry)
            entry->ensureBuilt();
    }

    QStringList adultToasts() const { return m_window->adultToasts(); }

private slots:
    void init() { Haptics::clearRecord(); }

    // Runs after each test row, also a failed one. The window goes first because it still points
    // at the app's state.
    void cleanup()
    {
        m_window.reset();
        m_app.reset();
    }

    void weakFirstPinIsRefused_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("1234") << "1234";
        QTest::newRow("0000") << "0000";
    }

    void weakFirstPinIsRefused()
    {
        QFETCH(QString, pin);
        prepare();
        PinCreate *create = show(new PinCreate({.title = QStringLiteral("设置")}, m_window->host()));
        QCOMPARE(create->shownMessage(), QStringLiteral("不要用生日或 1234 这类太好猜的"));
        type(create, pin);
        QVERIFY(create->error());
        QVERIFY(create->dots()->props().error);
        QCOMPARE(create->shownMessage(), kWeak);
        QVERIFY(!create->confirming());
        QVERIFY(create->entry().isEmpty());
        QVERIFY(Haptics::record().contains(HapticKind::mediumImpact));
        // The next digit clears the red state and stays in the first pass.
        type(create, QStringLiteral("2"));
        // One digit is not a full entry, so nothing is judged although type() runs the delay; the
        // digit itself clears the error.
        QVERIFY(!create->error());
        QVERIFY(!create->confirming());
    }

    // Follows one entry object through deletion, surplus digits, a mismatch, a weak PIN and
    // success. onComplete must fire once, with the PIN that matched in both passes.
    void mismatchStartsOverAndExtraDigitsAreIgnored()
    {
        prepare();
        QStringList completed;
        PinCreate *create = show(new PinCreate({.onComplete = [&completed](QString pin) -> QCoro::Task<> {
                                                    completed << pin;
                                                    co_return;
                                                },
                                                .title = QStringLiteral("设置")},
                                               m_window->host()));
        create->removeDigit();  // nothing to remove
        QVERIFY(create->entry().isEmpty());
        create->digit(QStringLiteral("2"));
        create->digit(QStringLiteral("5"));
        create->removeDigit();
        // 2, 5 and one removal leave 2, so the four digits typed next make 2580 and a surplus 9.
        QCOMPARE(create->entry(), QStringLiteral("2"));
        type(create, QStringLiteral("5809"));  // "25809": the fifth is ignored
        QVERIFY(create->confirming());
        QCOMPARE(create->shownTitle(), QStringLiteral("再输一次，确认密码"));
        QCOMPARE(create->shownMessage(), QString());
        type(create, QStringLiteral("2581"));
        QVERIFY(!create->confirming());
        QCOMPARE(create->shownMessage(), QStringLiteral("两次不一样，请重新设置"));
        QVERIFY(create->error());
        QVERIFY(completed.isEmpty());
        type(create, QStringLiteral("1234"));  // a new first pass: judged by the rule
        // The weak message, not the mismatch one, proves that the mismatch went back to the first
        // pass: in the second, 1234 would have been compared with the earlier PIN.
        QCOMPARE(create->shownMessage(), kWeak);
        type(create, QStringLiteral("2580"));
        type(create, QStringLiteral("2580"));
        QCOMPARE(completed, QStringList{QStringLiteral("2580")});
    }

    // onComplete is held open on the fake clock to look at the busy state, then throws. The entry
    // must come back enabled, empty and in the first pass, showing the message of the ApiError.
    void serverRefusalRestartsAndPadIsOffWhileBusy()
    {
        prepare();
        bool release = false;
        bool fail = true;
        PinCreate *create = show(new PinCreate({.onComplete = [&](QString) -> QCoro::Task<> {
                                                    // Looks at release again after each 100 ms of fake
                                                    // time, so the coroutine stays suspended until the
                                                    // test sets the flag and advances the clock.
                                                    while (!release) {
                                                        auto wait = Clock::instance().delay(100);
                                                        co_await std::move(wait);
                                                    }
                                                    if (fail)
                                                        throw ApiError(400, QStringLiteral("密码设置失败"));
                                                },
                                                .title = QStringLiteral("设置")},
                                               m_window->host()));
        type(create, QStringLiteral("2580"));
        type(create, QStringLiteral("2580"));
        QVERIFY(create->busy());
        QVERIFY(!create->pad()->props().enabled);
        // Calls the entry directly, past the disabled pad, so PinCreate has to refuse digits by
        // itself while busy. The entry keeps its four digits.
        create->digit(QStringLiteral("1"));  // from the keyboard: ignored too
        QCOMPARE(create->entry(), QStringLiteral("2580"));
        // Set before the clock moves, so that the pending 100 ms wait finds the flag when it ends
        // and the coroutine throws. settle() lets the failure reach the entry, and ensureBuilt()
        // brings the pad's props up to date.
        release = true;
        m_app->clock->advance(100);
        settle();
        create->ensureBuilt();
        QVERIFY(!create->busy());
        QVERIFY(create->pad()->props().enabled);
        QVERIFY(create->error());
        QCOMPARE(create->shownMessage(), QStringLiteral("密码设置失败"));
        QVERIFY(!create->confirming());
        QVERIFY(create->entry().isEmpty());
    }

    void onboardingSetsThePinAndMovesOn_data()
    {
        QTest::addColumn<bool>("withChild");
        QTest::addColumn<QString>("destination");
        QTest::newRow("no child") << false << "/onboarding/child";
        QTest::newRow("a child") << true << "/child/home";
    }

    void onboardingSetsThePinAndMovesOn()
    {
        QFETCH(bool, withChild);
        QFETCH(QString, destination);
        prepare();
        if (withChild)
            m_app->state->children() << child();
        auto *screen = show(new OnboardingPinScreen(m_window->host()));
        QVERIFY(!screen->scaffold()->backButton());
        type(screen->pinCreate(), QStringLiteral("2580"));
        type(screen->pinCreate(), QStringLiteral("2580"));
        QTRY_COMPARE(m_window->router()->currentPath(), destination);
        // hasPin() is optional, so this requires a known answer, not just the lack of a false one.
        QCOMPARE(m_app->state->hasPin(), std::optional<bool>(true));
        QVERIFY(adultToasts().contains(QStringLiteral("家长密码已设置")));
    }

    // A 403 with the code need_sms sends the user on to /pin-reset together with the PIN already
    // chosen, so that it need not be typed again after the text-message check.
    void onboardingHandsOverWhenTheServerAsksForACode()
    {
        prepare(true);
        m_app->family->server().setErrorForPath(
            QStringLiteral("/parent-pin/setup"),
            FakeReply::error(403, QJsonObject{{QStringLiteral("code"), QStringLiteral("need_sms")},
                                              {QStringLiteral("message"), QStringLiteral("请先验证手机号")}}));
        auto *screen = show(new OnboardingPinScreen(m_window->host()));
        type(screen->pinCreate(), QStringLiteral("2580"));
        type(screen->pinCreate(), QStringLiteral("2580"));
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/pin-reset"));
        const RouteLocation location = m_window->router()->currentLocation();
        QCOMPARE(location.queryValue(QStringLiteral("mode")), std::optional<QString>(QStringLiteral("setup")));
        QCOMPARE(location.queryValue(QStringLiteral("then")),
                 std::optional<QString>(QStringLiteral("/onboarding/child")));
        // The PIN travels as the router's extra value, while mode and then are query values of the
        // location.
        QCOMPARE(m_window->router()->currentExtra().toString(), QStringLiteral("2580"));

        // The reset screen as the router builds it for that location.
        auto *reset = show(new PinResetScreen({.then = location.queryValue(QStringLiteral("then")),
                                               .setup = true,
                                               .carriedPin = m_window->router()->currentExtra().toString()},
                                              m_window->host()));
        reset->ensureBuilt();
        QCOMPARE(reset->nextButton()->props().label, QStringLiteral("验证并保存密码"));
        QCOMPARE(reset->destination(), QStringLiteral("/onboarding/child"));
    }

    void changeFromTheSettings()
    {
        prepare();
        // Puts a PIN in place first, so that there is one to change. runTask finishes the task and
        // yields its outcome before the screen is built.
        QVERIFY(runTask(m_app->state->setupPin(QStringLiteral("2580"))).ok());
        m_window->router()->go(QStringLiteral("/parent/settings/pin"));
        auto *screen = show(new ChangePinScreen(m_window->host()));
        QVERIFY(screen->scaffold()->backButton());
        type(screen->pinCreate(), QStringLiteral("3691"));
        type(screen->pinCreate(), QStringLiteral("3691"));
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/parent/settings"));
        QVERIFY(adultToasts().contains(QStringLiteral("家长密码已修改")));
    }

    // then is where the reset should lead; accessOpen is whether the state grants parent access
    // afterwards. It is true for the rows that end in /parent/overview and false for the child's
    // home.
    void resetCodeStepThenPinEntry_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("accessOpen");
        QTest::newRow("child home") << "/child/home"
                                    << "/child/home" << false;
        QTest::newRow("overview") << "/parent/overview"
                                  << "/parent/overview" << true;
        QTest::newRow("none") << ""
                              << "/parent/overview" << true;
        // Two leading slashes introduce a host in URL syntax. Such a value is not followed, and
        // the destination is the same as for a missing one.
        QTest::newRow("another host") << "//example.com/x"
                                      << "/parent/overview" << true;
    }

    void resetCodeStepThenPinEntry()
    {
        QFETCH(QString, then);
        QFETCH(QString, destination);
        QFETCH(bool, accessOpen);
        prepare();
        m_app->state->children() << child();
        PinResetScreen::Props props;
        if (!then.isEmpty())
            props.then = then;
        auto *screen = show(new PinResetScreen(props, m_window->host()));
        screen->ensureBuilt();
        QCOMPARE(screen->scaffold()->props().title, QStringLiteral("找回家长密码"));
        QCOMPARE(screen->nextButton()->props().label, QStringLiteral("下一步"));

        press(screen->sendButton());
        settle();
        screen->ensureBuilt();
        QVERIFY(adultToasts().contains(QStringLiteral("演示模式：任意 4–6 位数字即可")));
        // The button doubles as the countdown and has no onTap while it runs. After 60 s of fake
        // time the label and the tap are back.
        QCOMPARE(screen->sendButton()->props().label, QStringLiteral("60 秒"));
        QVERIFY(!bool(screen->sendButton()->props().onTap));
        QVERIFY(screen->codeField()->props().hint->startsWith(QStringLiteral("发到 ")));
        m_app->clock->advance(60 * 1000);
        screen->ensureBuilt();
        QCOMPARE(screen->sendButton()->props().label, QStringLiteral("获取验证码"));
        QVERIFY(bool(screen->sendButton()->props().onTap));

        screen->codeField()->edit(QStringLiteral("123"));
        screen->ensureBuilt();
        QVERIFY(!bool(screen->nextButton()->props().onTap));
        screen->codeField()->edit(QStringLiteral("1234"));
        screen->ensureBuilt();
        press(screen->nextButton());
        screen->ensureBuilt();
        // Already true right after the press. It means that the code step is done, not that the
        // server has accepted the code: that is decided when the PIN is sent, as
        // rejectedCodeReturnsToTheCodeStep shows.
        QVERIFY(screen->verified());
        QVERIFY(screen->pinCreate());
        QCOMPARE(screen->pinCreate()->shownTitle(), QStringLiteral("设置新的家长密码"));

        type(screen->pinCreate(), QStringLiteral("2580"));
        type(screen->pinCreate(), QStringLiteral("2580"));
        QTRY_COMPARE(m_window->router()->currentPath(), destination);
        QCOMPARE(m_app->state->parentAccess(), accessOpen);
        QVERIFY(adultToasts().contains(QStringLiteral("家长密码已更新")));
    }

    void resetCodeIsAskedOnceAndCountedOnce()
    {
        // A double press sends one request and runs one 60-second wait.
        prepare(true);
        m_app->family->server().on("POST", QStringLiteral("/parent-pin/sms"),
                                   FakeReply::json(
                                       QJsonObject{{QStringLiteral("phone"), QStringLiteral("138****0000")}}));
        auto *screen = show(new PinResetScreen({}, m_window->host()));
        screen->ensureBuilt();
        press(screen->sendButton());
        screen->ensureBuilt();
        QVERIFY(screen->sending());
        QVERIFY(!bool(screen->sendButton()->props().onTap));
        // Calls send() directly, past the disabled button, so the second request has to be dropped
        // by the screen itself.
        runTask(screen->send());
        QTRY_COMPARE(screen->countdown(), 60);
        QCOMPARE(m_app->family->server().requestsTo("POST", QStringLiteral("/parent-pin/sms")).size(), 1);
        m_app->clock->advance(30 * 1000);
        // A second countdown running alongside would take off 60 in these 30 s and leave 0 here.
        QCOMPARE(screen->countdown(), 30);
        m_app->clock->advance(29 * 1000);
        QCOMPARE(screen->countdown(), 1);
        m_app->clock->advance(1000);
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 0);
        QVERIFY(bool(screen->sendButton()->props().onTap));
    }

    void rejectedCodeReturnsToTheCodeStep()
    {
        prepare(true);
        // Two one-time replies for the same path, used in the order given: the first reset is
        // refused for its code, the second for another reason.
        m_app->family->server().once(
            "POST", QStringLiteral("/parent-pin/reset"),
            FakeReply::error(400, QJsonObject{{QStringLiteral("code"), QStringLiteral("code_wrong")},
                                              {QStringLiteral("message"), QStringLiteral("验证码不正确")}}));
        m_app->family->server().once("POST", QStringLiteral("/parent-pin/reset"),
                                     FakeReply::error(500, QJsonObject{{QStringLiteral("code"), QStringLiteral("oops")},
                                                                       {QStringLiteral("message"),
                                                                        QStringLiteral("服务开小差了")}}));
        auto *screen = show(new PinResetScreen({}, m_window->host()));
        screen->codeField()->edit(QStringLiteral("4321"));
        screen->ensureBuilt();
        press(screen->nextButton());
        screen->ensureBuilt();
        type(screen->pinCreate(), QStringLiteral("2580"));
        type(screen->pinCreate(), QStringLiteral("2580"));
        // The server judges the code along with the new PIN, so the refusal arrives after both
        // passes and has to undo the code step.
        QTRY_VERIFY(!screen->verified());
        screen->ensureBuilt();
        // isVisibleTo asks whether the step would show if the screen did, so the check does not
        // depend on the window being visible. The typed code is kept for correction.
        QVERIFY(screen->codeStep()->isVisibleTo(screen));
        QCOMPARE(screen->codeController()->text(), QStringLiteral("4321"));
        QVERIFY(!adultToasts().contains(QStringLiteral("验证码不正确")));

        // Any other refusal stays on the PIN entry, its message under the dots.
        press(screen->nextButton());
        screen->ensureBuilt();
        QPointer<PinCreate> create = screen->pinCreate();
        QVERIFY(create);
        type(create, QStringLiteral("2580"));
        type(create, QStringLiteral("2580"));
        QTRY_VERIFY(create->error());
        // A failure unrelated to the code leaves the code step done and restarts the PIN at its
        // first pass.
        QVERIFY(screen->verified());
        QCOMPARE(create->shownMessage(), QStringLiteral("服务开小差了"));
        QVERIFY(!create->confirming());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/pin"));
    }

    // With setup and a carried PIN there is no second stage: the button sends the reset at once.
    // The refusal has no PIN entry to appear in, so it comes as a toast, in contrast to the
    // previous test.
    void carriedPinRejectionShowsAToast()
    {
        prepare(true);
        m_app->family->server().once(
            "POST", QStringLiteral("/parent-pin/reset"),
            FakeReply::error(400, QJsonObject{{QStringLiteral("code"), QStringLiteral("code_expired")},
                                              {QStringLiteral("message"), QStringLiteral("验证码已过期")}}));
        auto *screen = show(new PinResetScreen(
            {.then = QStringLiteral("/onboarding/child"), .setup = true, .carriedPin = QStringLiteral("2580")},
            m_window->host()));
        screen->ensureBuilt();
        QCOMPARE(screen->scaffold()->props().title, QStringLiteral("设置家长密码"));
        screen->codeField()->edit(QStringLiteral("123456"));
        screen->ensureBuilt();
        press(screen->nextButton());
        screen->ensureBuilt();
        // Busy from the press until the reply, with the button off, so a second press cannot send
        // the same reset again.
        QVERIFY(screen->busy());
        QVERIFY(!bool(screen->nextButton()->props().onTap));
        QTRY_VERIFY(adultToasts().contains(QStringLiteral("验证码已过期")));
        screen->ensureBuilt();
        QVERIFY(!screen->busy());
        QVERIFY(!screen->pinCreate());
        QVERIFY(bool(screen->nextButton()->props().onTap));
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/pin"));
    }
};

PELLORIA_TEST(TestPinScreens)

}  // namespace tst_pin_screens

#include "tst_pin_screens.moc"
