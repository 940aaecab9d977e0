// The built screens as a person sees them: each main state composed in its
// whole window, every visible control checked to show, the pictures saved
// under <build>/composed/ for review.
#include "screens/child/shelf_screen.h"
#include "screens/onboarding/login_screen.h"
#include "screens/pin/change_pin_screen.h"
#include "screens/pin/onboarding_pin_screen.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_reset_screen.h"

#include "app_fixture.h"
#include "screen_window.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/semantics.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "window_composition.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tst_composed_screens {

namespace {

// Runs eight rounds of the event loop, since an event handled in one round can post more for the
// next, as layout and repaint do. It leaves the fake clock alone, so a delay measured on that
// clock has to be advanced by the caller.
void composedSettle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Each location a test hands to prepare() must be in this list as well, since both go to the same
// window.
const QStringList kComposedRoutes = {QStringLiteral("/onboarding/login"),    QStringLiteral("/onboarding/pin"),
                                     QStringLiteral("/onboarding/child"),    QStringLiteral("/onboarding/pair"),
                                     QStringLiteral("/pin-reset"),           QStringLiteral("/child/home"),
                                     QStringLiteral("/child/shelf"),         QStringLiteral("/parent/settings"),
                                     QStringLiteral("/parent/settings/pin"), QStringLiteral("/parent/settings/about"),
                                     QStringLiteral("/parent/overview")};

}  // namespace

// Each test takes the same path: prepare() makes the state and the window, place() puts in a
// screen built by hand, the test drives that screen, and QVERIFY_COMPOSED checks it under a
// picture name of its own.
class TestComposedScreens : public QObject
{
    Q_OBJECT

private:
    // Declared before m_screens on purpose: members are destroyed in reverse order, so the window
    // goes before the state it was given as a raw pointer.
    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<ScreenWindow> m_screens;
    // Borrowed from m_screens and valid only while that lives; null between tests.
    QWidget *m_window = nullptr;

    // A window of the given size with the demonstration state and a router.
    void prepare(QSize size, const QString &location)
    {
        m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true});
        m_app->load();
        m_screens = std::make_unique<ScreenWindow>(m_app->state.get(), ScreenWindow::Options{.routes = kComposedRoutes,
                                                                                             .initial = location,
                                                                                             .size = size});
        m_window = m_screens->host();
    }

    // Hands the screen back with its own type, so a test can create and show it in one line and
    // still call its accessors.
    template<class S>
    S *place(S *screen)
    {
        m_screens->show(screen);
        composedSettle();
        return screen;
    }

    // The digits are judged once kJudgeDelayMs has passed on the fake clock, so the helper
    // advances it by exactly that. The events then run and ensureBuilt() brings the widget up to
    // date before the caller looks.
    static void typePin(PinCreate *pin, FakeClock *clock, const QString &digits)
    {
        for (const QChar digit : digits)
            pin->digit(QString(digit));
        clock->advance(PinCreate::kJudgeDelayMs);
        composedSettle();
        pin->ensureBuilt();
    }

private slots:
    void cleanup()
    {
        // The window is released first because it was built on a pointer into m_app; the other
        // order would leave it pointing at a destroyed state.
        m_screens.reset();
        m_app.reset();
        m_window = nullptr;
    }

    void login_data()
    {
        // The row name is also the end of the picture name: the first row saves
        // login.empty.960x640 and login.filled.960x640, so the sizes do not overwrite each other.
        QTest::addColumn<QSize>("size");
        QTest::newRow("960x640") << QSize(960, 640);
        QTest::newRow("1280x810") << QSize(1280, 810);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void login()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        prepare(size, QStringLiteral("/onboarding/login"));
        auto *screen = place(new LoginScreen(m_window));
        QVERIFY_COMPOSED(m_window, QStringLiteral("login.empty.") + tag);

        // Filled in, the code sent (countdown on the button, the hint toast up).
        QTest::keyClicks(screen->phoneEdit(), QStringLiteral("13800000000"));
        // Brings the screen up to date with the typed number before its send button is activated.
        screen->ensureBuilt();
        composedSettle();
        QVERIFY(Semantics::activate(screen->sendCodeButton()));
        composedSettle();
        QTest::keyClicks(screen->codeEdit(), QStringLiteral("0000"));
        // The results of the two checks are not tested here; valid() below covers the phone, the
        // code and the boxes together.
        Semantics::activate(screen->termsCheck());
        Semantics::activate(screen->voiceCheck());
        screen->ensureBuilt();
        composedSettle();
        QVERIFY(screen->valid());
        QVERIFY_COMPOSED(m_window, QStringLiteral("login.filled.") + tag);
    }

    void onboardingPin_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("960x640") << QSize(960, 640);
        QTest::newRow("1280x810") << QSize(1280, 810);
    }

    void onboardingPin()
    {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        prepare(size, QStringLiteral("/onboarding/pin"));
        auto *screen = place(new OnboardingPinScreen(m_window));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.onboarding.empty.") + tag);

        // A weak first PIN: the message under the dots.
        typePin(screen->pinCreate(), m_app->clock.get(), QStringLiteral("1111"));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.onboarding.weak.") + tag);

        // The second pass.
        typePin(screen->pinCreate(), m_app->clock.get(), QStringLiteral("2580"));
        // Proves that the weak attempt left nothing behind: 2580 was taken as a new first PIN and
        // the widget now asks for it again.
        QVERIFY(screen->pinCreate()->confirming());
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.onboarding.confirm.") + tag);
    }

    void changePin()
    {
        prepare(QSize(1280, 810), QStringLiteral("/parent/settings/pin"));
        // Gives the state a PIN before the screen exists, so the page opens as it does for a
        // parent who has one to change.
        QVERIFY(runTask(m_app->state->setupPin(QStringLiteral("2580"))).ok());
        auto *screen = place(new ChangePinScreen(m_window));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.change"));
    }

    void pinReset()
    {
        prepare(QSize(1280, 810), QStringLiteral("/pin-reset"));
        auto *screen = place(new PinResetScreen({}, m_window));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.reset.code"));

        // An empty onTap means a disabled button, hence the check before the call. The copy keeps
        // the callable alive should the tap replace the button's props.
        const auto send = screen->sendButton()->props().onTap;
        QVERIFY(send);
        send();
        composedSettle();
        screen->ensureBuilt();
        screen->codeField()->edit(QStringLiteral("1234"));
        screen->ensureBuilt();
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.reset.code-sent"));

        const auto next = screen->nextButton()->props().onTap;
        QVERIFY(next);
        next();
        screen->ensureBuilt();
        // A non-null pinCreate() is the sign that the page has moved from the code step to the PIN
        // step.
        QVERIFY(screen->pinCreate());
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.reset.pin"));
    }

    void shelf()
    {
        prepare(QSize(1280, 810), QStringLiteral("/child/shelf"));
        place(new ShelfScreen({}, m_window));
        QVERIFY_COMPOSED(m_window, QStringLiteral("shelf"));
    }
};

PELLORIA_TEST(TestComposedScreens)

}  // namespace tst_composed_screens

#include "tst_composed_screens.moc"
