// The built screens as a person sees them: each main state composed in its
// whole window, every visible control checked to show, the pictures saved
// under <build>/composed/ for review.
#include "screens/child/shelf_screen.h"
#include "screens/onboarding/login_screen.h"
#include "screens/pin/change_pin_screen.h"
#include "screens/pin/onboarding_pin_screen.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_reset_screen.h"

#include "app/router.h"
#include "data/app_state.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "window_composition.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

void composedSettle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

std::unique_ptr<Router> composedRouter(const QString &initial)
{
    Router::Config config;
    const auto page = [](const QString &name) {
        return [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; };
    };
    for (const char *path : {"/onboarding/login", "/onboarding/pin", "/onboarding/child", "/onboarding/pair",
                             "/pin-reset", "/child/home", "/child/shelf", "/parent/settings",
                             "/parent/settings/pin", "/parent/settings/about", "/parent/overview"})
        config.routes.append({QString::fromLatin1(path), page(QString::fromLatin1(path))});
    config.initialLocation = initial;
    auto router = std::make_unique<Router>(config);
    router->start();
    return router;
}

}  // namespace

class TestComposedScreens : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;

    // A window of the given size with the demonstration state and a router.
    void prepare(QSize size, const QString &location)
    {
        m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
        const TaskOutcome outcome = runTask(m_state->load());
        if (!outcome.ok())
            qWarning() << "load:" << outcome.describe();
        m_router = composedRouter(location);
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        MediaScope::attach(m_window.get())->setSize(QSizeF(size));
        RootScope *scope = RootScope::attach(m_window.get());
        scope->setAppState(m_state.get());
        scope->setNavigator(m_router.get());
    }

    template <class S>
    S *place(S *screen)
    {
        screen->setGeometry(m_window->rect());
        m_window->show();
        composedSettle();
        screen->ensureBuilt();
        composedSettle();
        return screen;
    }

    static void typePin(PinCreate *pin, FakeClock *clock, const QString &digits)
    {
        for (const QChar digit : digits)
            pin->digit(QString(digit));
        clock->advance(PinCreate::kJudgeDelayMs);
        composedSettle();
        pin->ensureBuilt();
    }

private slots:
    void init()
    {
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        Clock::setInstance(m_clock.get());
        m_platform = std::make_unique<FakePlatform>();
    }

    void cleanup()
    {
        m_window.reset();
        m_router.reset();
        m_state.reset();
        m_platform.reset();
        Clock::setInstance(nullptr);
        m_clock.reset();
    }

    void login_data()
    {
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
        auto *screen = place(new LoginScreen(m_window.get()));
        QVERIFY_COMPOSED(m_window.get(), QStringLiteral("login.empty.") + tag);

        // Filled in, the code sent (countdown on the button, the hint toast up).
        QTest::keyClicks(screen->phoneEdit(), QStringLiteral("13800000000"));
        screen->ensureBuilt();
        composedSettle();
        QVERIFY(Semantics::activate(screen->sendCodeButton()));
        composedSettle();
        QTest::keyClicks(screen->codeEdit(), QStringLiteral("0000"));
        Semantics::activate(screen->termsCheck());
        Semantics::activate(screen->voiceCheck());
        screen->ensureBuilt();
        composedSettle();
        QVERIFY(screen->valid());
        QVERIFY_COMPOSED(m_window.get(), QStringLiteral("login.filled.") + tag);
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
        auto *screen = place(new OnboardingPinScreen(m_window.get()));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.onboarding.empty.") + tag);

        // A weak first PIN: the message under the dots.
        typePin(screen->pinCreate(), m_clock.get(), QStringLiteral("1111"));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.onboarding.weak.") + tag);

        // The second pass.
        typePin(screen->pinCreate(), m_clock.get(), QStringLiteral("2580"));
        QVERIFY(screen->pinCreate()->confirming());
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.onboarding.confirm.") + tag);
    }

    void changePin()
    {
        prepare(QSize(1280, 810), QStringLiteral("/parent/settings/pin"));
        QVERIFY(runTask(m_state->setupPin(QStringLiteral("2580"))).ok());
        auto *screen = place(new ChangePinScreen(m_window.get()));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.change"));
    }

    void pinReset()
    {
        prepare(QSize(1280, 810), QStringLiteral("/pin-reset"));
        auto *screen = place(new PinResetScreen({}, m_window.get()));
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.reset.code"));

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
        QVERIFY(screen->pinCreate());
        QVERIFY_COMPOSED(screen, QStringLiteral("pin.reset.pin"));
    }

    void shelf()
    {
        prepare(QSize(1280, 810), QStringLiteral("/child/shelf"));
        place(new ShelfScreen({}, m_window.get()));
        QVERIFY_COMPOSED(m_window.get(), QStringLiteral("shelf"));
    }
};

QTEST_MAIN(TestComposedScreens)
#include "tst_composed_screens.moc"
