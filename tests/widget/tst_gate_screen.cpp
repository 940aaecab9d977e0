// The parent gate in demonstration mode and against the fake family backend:
// every destination after the right PIN, three tries per visit, a server lock
// shown in whole minutes with the keypad off, the view without a PIN, the
// listen session given back when the gate went away meanwhile, and parent
// access closing on the clock while a parent page stays open.
#include "screens/gate/gate_screen.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "data/api.h"
#include "data/app_state.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "fake_platform.h"
#include "platform/system_settings.h"
#include "task_outcome.h"
#include "ui/haptics.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "widgets/kid_button.h"
#include "widgets/outlined_title.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"
#include "widgets/text_block.h"
#if __has_include("window_composition.h")
#include "window_composition.h"
#else
// Until the composition helper is in: the window's own grab, saved for review.
#include <QDir>
#define QVERIFY_COMPOSED(shown_, name_)                                                                       \
    do {                                                                                                     \
        QCoreApplication::processEvents();                                                                   \
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/../composed"));          \
        QVERIFY((shown_)->window()->grab().save(QCoreApplication::applicationDirPath() +                     \
                                               QStringLiteral("/../composed/") + (name_) + QStringLiteral(".png"))); \
    } while (false)
#endif

#include <QtTest>

#include <memory>

namespace {

const QString kGatePin = QStringLiteral("2468");

void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

std::unique_ptr<Router> gateTestRouter()
{
    Router::Config config;
    const auto page = [](const QString &name) {
        return [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; };
    };
    for (const char *path : {"/gate", "/child/home", "/child/listen", "/pin-reset", "/parent/overview", "/parent/works",
                             "/parent/settings/privacy/close"})
        config.routes.append({QString::fromLatin1(path), page(QString::fromLatin1(path))});
    config.initialLocation = QStringLiteral("/gate");
    auto router = std::make_unique<Router>(config);
    router->start();
    return router;
}

class RecordingSystemSettings : public SystemSettings
{
public:
    bool openMicrophoneSettings() override
    {
        ++opened;
        return answer;
    }
    int opened = 0;
    bool answer = false;
};

}  // namespace

class TestGateScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<FakeFamilyBackend> m_family;
    std::unique_ptr<FakeFamilyControls> m_controls;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_host;
    RecordingSystemSettings m_settings;

    void prepare(bool server, QSize size = QSize(1024, 768))
    {
        if (server) {
            m_family = std::make_unique<FakeFamilyBackend>();
            m_controls = std::make_unique<FakeFamilyControls>(*m_family);
            m_family->addChild(QStringLiteral("c1"), QStringLiteral("小米"));
            m_api = std::make_unique<Api>(m_family->baseUrl());
        }
        m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), m_api.get());
        QVERIFY(runTask(m_state->load()).ok());
        if (server)
            QVERIFY(runTask(m_state->loginWithCode(m_family->phone, m_family->smsCode)).ok());
        m_router = gateTestRouter();
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        MediaScope::attach(m_host.get())->setSize(QSizeF(size));
        RootScope *scope = RootScope::attach(m_host.get());
        scope->setAppState(m_state.get());
        scope->setNavigator(m_router.get());
    }

    GateScreen *show(GateScreen::Props props)
    {
        auto *gate = new GateScreen(std::move(props), m_host.get());
        gate->setGeometry(m_host->rect());
        m_host->show();
        settle();
        gate->ensureBuilt();
        return gate;
    }

    // Types a PIN; the fourth digit submits. Waits for the check to end.
    void type(GateScreen *gate, const QString &pin)
    {
        QPointer<GateScreen> guard(gate);
        for (const QChar digit : pin)
            gate->digit(QString(digit));
        QTRY_VERIFY(!guard || !guard->busy());
        settle();
        if (guard)
            guard->ensureBuilt();
    }

    QStringList kidToasts() const
    {
        QStringList out;
        for (KidToast *toast : OverlayHost::of(m_host.get())->entriesOf<KidToast>())
            out << toast->text();
        return out;
    }

private slots:
    void init()
    {
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        Clock::setInstance(m_clock.get());
        m_platform = std::make_unique<FakePlatform>();
        m_settings.opened = 0;
        m_settings.answer = false;
        SystemSettings::setInstance(&m_settings);
        Haptics::clearRecord();
    }

    void cleanup()
    {
        m_host.reset();
        m_router.reset();
        m_state.reset();
        m_api.reset();
        m_controls.reset();
        m_family.reset();
        m_platform.reset();
        SystemSettings::setInstance(nullptr);
        Clock::setInstance(nullptr);
        m_clock.reset();
    }

    void destinationsAfterTheRightPin_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<std::optional<QString>>("then");
        QTest::addColumn<QString>("location");
        const std::optional<QString> none;
        QTest::newRow("parent") << "parent" << none << "/parent/overview";
        QTest::newRow("parent, then a parent page") << "parent" << std::optional<QString>("/parent/works")
                                                    << "/parent/works";
        QTest::newRow("parent, then outside") << "parent" << std::optional<QString>("/child/home")
                                              << "/parent/overview";
        QTest::newRow("share as parent") << "share" << none << "/parent/overview";
        QTest::newRow("external as parent") << "external" << std::optional<QString>("/parent/works")
                                            << "/parent/works";
        QTest::newRow("reverify, then exactly") << "reverify"
                                                << std::optional<QString>("/parent/settings/privacy/close?verified=1")
                                                << "/parent/settings/privacy/close?verified=1";
        QTest::newRow("reverify") << "reverify" << none << "/parent/settings/privacy/close";
        QTest::newRow("extend") << "extend" << none << "/child/home";
        QTest::newRow("mic-settings") << "mic-settings" << none << "/child/home";
    }
    void destinationsAfterTheRightPin()
    {
        QFETCH(QString, destination);
        QFETCH(std::optional<QString>, then);
        QFETCH(QString, location);
        prepare(false);
        QVERIFY(runTask(m_state->setupPin(kGatePin)).ok());
        m_state->setDemoMicPermission(false);
        GateScreen *gate = show({.destination = destination, .then = then});
        type(gate, kGatePin);
        QCOMPARE(m_router->currentLocation().toString(), location);
        QCOMPARE(m_state->extensionActive(), destination == QLatin1String("extend"));
        // The simulated microphone is allowed; no system page opens in demonstration mode.
        QCOMPARE(m_state->demoMicPermission(), destination == QLatin1String("mic-settings"));
        QCOMPARE(m_settings.opened, 0);
    }

    void statusLine_data()
    {
        QTest::addColumn<int>("lockSeconds");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("text");
        QTest::newRow("locked 61 s") << 61 << true << 1 << "parent" << "输错次数太多，请 2 分钟后再试";
        QTest::newRow("locked 60 s") << 60 << true << 1 << "parent" << "输错次数太多，请 1 分钟后再试";
        QTest::newRow("first wrong") << 0 << true << 1 << "parent" << "密码不对，还可以试 2 次";
        QTest::newRow("second wrong") << 0 << true << 2 << "listen" << "密码不对，还可以试 1 次";
        QTest::newRow("listen") << 0 << false << 0 << "listen" << "开启这一轮听故事，请把设备交给家长";
        QTest::newRow("parent") << 0 << false << 1 << "parent" << "孩子请把手机交给爸爸妈妈";
    }
    void statusLine()
    {
        QFETCH(int, lockSeconds);
        QFETCH(bool, error);
        QFETCH(int, wrong);
        QFETCH(QString, destination);
        QFETCH(QString, text);
        QCOMPARE(GateScreen::statusText(lockSeconds, error, wrong, destination), text);
    }

    void forgotTarget_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<std::optional<QString>>("then");
        QTest::addColumn<QString>("target");
        QTest::newRow("parent") << "parent" << std::optional<QString>() << "/pin-reset?then=%2Fparent%2Foverview";
        QTest::newRow("parent, then") << "parent" << std::optional<QString>("/parent/works?tab=a&b=1")
                                      << "/pin-reset?then=%2Fparent%2Fworks%3Ftab%3Da%26b%3D1";
        QTest::newRow("listen") << "listen" << std::optional<QString>() << "/pin-reset?then=%2Fchild%2Fhome";
        QTest::newRow("extend, then ignored") << "extend" << std::optional<QString>("/parent/works")
                                              << "/pin-reset?then=%2Fchild%2Fhome";
    }
    void forgotTarget()
    {
        QFETCH(QString, destination);
        QFETCH(std::optional<QString>, then);
        QFETCH(QString, target);
        prepare(false);
        QVERIFY(runTask(m_state->setupPin(kGatePin)).ok());
        GateScreen *gate = show({.destination = destination, .then = then});
        QCOMPARE(gate->forgotTarget(), target);
        gate->forgotButton()->props().onTap();
        QCOMPARE(m_router->currentLocation().toString(), target);
    }

    void keySizeFollowsTheWindow_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<qreal>("key");
        QTest::newRow("landscape 1280x810") << QSizeF(1280, 810) << 82.0;
        QTest::newRow("landscape 900x420") << QSizeF(900, 420) << 73.0;
        QTest::newRow("portrait 600x700") << QSizeF(600, 700) << 66.5;
        QTest::newRow("portrait phone 390x844") << QSizeF(390, 844) << 82.0;
        QTest::newRow("low landscape") << QSizeF(700, 300) << 50.0;
    }
    void keySizeFollowsTheWindow()
    {
        QFETCH(QSizeF, window);
        QFETCH(qreal, key);
        QCOMPARE(GateScreen::keySizeFor(window), key);
    }

    void threeWrongPinsEndTheVisit()
    {
        prepare(false);
        QVERIFY(runTask(m_state->setupPin(kGatePin)).ok());
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        QPointer<GateScreen> guard(gate);
        QCOMPARE(gate->status()->text(), QStringLiteral("孩子请把手机交给爸爸妈妈"));
        QVERIFY_COMPOSED(m_host.get(), QStringLiteral("gate.entry"));

        type(gate, QStringLiteral("1111"));
        QCOMPARE(gate->status()->text(), QStringLiteral("密码不对，还可以试 2 次"));
        QVERIFY(gate->dots()->props().error);
        QCOMPARE(gate->dots()->props().filled, 0);
        QVERIFY(Haptics::record().contains(HapticKind::mediumImpact));
        QVERIFY_COMPOSED(m_host.get(), QStringLiteral("gate.wrong"));

        // A new digit clears the red state.
        gate->digit(QStringLiteral("1"));
        gate->ensureBuilt();
        QVERIFY(!gate->error());
        QCOMPARE(gate->dots()->props().filled, 1);
        gate->removeDigit();
        type(gate, QStringLiteral("1112"));
        QCOMPARE(gate->status()->text(), QStringLiteral("密码不对，还可以试 1 次"));
        QCOMPARE(m_router->currentPath(), QStringLiteral("/gate"));
        type(gate, QStringLiteral("1113"));
        QCOMPARE(kidToasts(), QStringList{QStringLiteral("密码不对，先回到儿童模式")});
        QCOMPARE(m_router->currentPath(), QStringLiteral("/child/home"));
        QVERIFY(!m_state->parentAccess());
    }

    void serverLockTurnsTheKeypadOff()
    {
        prepare(true);
        m_family->server().once("POST", QStringLiteral("/parent-session/pin"),
                                FakeReply::error(423, QJsonObject{{QStringLiteral("code"), QStringLiteral("pin_locked")},
                                                                  {QStringLiteral("retryAfter"), 61}}));
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        QTRY_COMPARE(m_state->hasPin(), std::optional<bool>(true));
        type(gate, QStringLiteral("1111"));
        QCOMPARE(gate->lockSeconds(), 61);
        QCOMPARE(gate->status()->text(), QStringLiteral("输错次数太多，请 2 分钟后再试"));
        QVERIFY(!gate->pad()->props().enabled);
        QVERIFY_COMPOSED(m_host.get(), QStringLiteral("gate.locked"));
        // Taps and keys do nothing, and the server is not asked again.
        const int asked = m_family->server().requestsTo("POST", QStringLiteral("/parent-session/pin")).size();
        for (int i = 0; i < 4; ++i)
            gate->digit(QStringLiteral("2"));
        QTest::keyClick(gate->pad(), Qt::Key_5);
        QCOMPARE(gate->entered(), QString());
        settle();
        QCOMPARE(m_family->server().requestsTo("POST", QStringLiteral("/parent-session/pin")).size(), asked);
        QCOMPARE(m_router->currentPath(), QStringLiteral("/gate"));
    }

    void micSettingsOpenTheSystemPage_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << true;
        QTest::newRow("platform without a page") << false;
    }
    void micSettingsOpenTheSystemPage()
    {
        QFETCH(bool, opens);
        prepare(true);
        m_settings.answer = opens;
        GateScreen *gate = show({.destination = QStringLiteral("mic-settings")});
        type(gate, *m_controls->pin);
        QCOMPARE(m_settings.opened, 1);
        QCOMPARE(m_router->currentPath(), QStringLiteral("/child/home"));
    }

    void noPinShowsTheSetUpWay()
    {
        prepare(false);
        QCOMPARE(m_state->hasPin(), std::optional<bool>(false));
        GateScreen *gate = show({.destination = QStringLiteral("extend")});
        QVERIFY(gate->noPinView());
        QCOMPARE(gate->title()->props().text, QStringLiteral("还没有家长密码"));
        QVERIFY(gate->setupButton()->isVisible());
        QVERIFY(!gate->pad()->isVisible());
        QVERIFY(!gate->forgotButton()->isVisible());
        QVERIFY_COMPOSED(m_host.get(), QStringLiteral("gate.no-pin"));
        gate->setupButton()->props().onTap();
        QCOMPARE(m_router->currentLocation().toString(), QStringLiteral("/pin-reset?then=%2Fchild%2Fhome&mode=setup"));
    }

    void serverSaysNoPin()
    {
        prepare(true);
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        QTRY_COMPARE(m_state->hasPin(), std::optional<bool>(true));
        m_controls->pin.reset();
        type(gate, QStringLiteral("1357"));
        QCOMPARE(m_state->hasPin(), std::optional<bool>(false));
        QVERIFY(gate->noPinView());
        QCOMPARE(gate->title()->props().text, QStringLiteral("还没有家长密码"));
        QCOMPARE(kidToasts().size(), 1);  // the server's message
        QCOMPARE(gate->entered(), QString());
    }

    void offlineAsksForTheNetwork()
    {
        m_api = std::make_unique<Api>(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
        prepare(false);
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        QTRY_COMPARE(kidToasts(), QStringList{QStringLiteral("需要联网才能进入家长模式")});
        type(gate, QStringLiteral("1357"));
        QTRY_COMPARE(kidToasts().size(), 2);
        QCOMPARE(kidToasts().last(), QStringLiteral("需要联网才能进入家长模式"));
        QCOMPARE(gate->entered(), QString());
        QCOMPARE(gate->wrongCount(), 0);
    }

    void listenOpensASession()
    {
        prepare(true);
        m_state->settings().listen.enabled = true;
        GateScreen *gate = show({.destination = QStringLiteral("listen")});
        QCOMPARE(gate->status()->text(), QStringLiteral("开启这一轮听故事，请把设备交给家长"));
        type(gate, *m_controls->pin);
        QCOMPARE(m_router->currentPath(), QStringLiteral("/child/listen"));
        QVERIFY(m_state->listenSession().has_value());
    }

    void leavingDuringTheListenRequestGivesTheSessionBack()
    {
        prepare(true);
        m_state->settings().listen.enabled = true;
        m_family->server().once("POST", QStringLiteral("/listen/sessions"),
                                FakeReply::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("ls-9")},
                                                            {QStringLiteral("stories"), 1},
                                                            {QStringLiteral("chapters"), 4}})
                                    .held());
        GateScreen *gate = show({.destination = QStringLiteral("listen")});
        for (const QChar digit : *m_controls->pin)
            gate->digit(QString(digit));
        QTRY_VERIFY(!m_family->server().requestsTo("POST", QStringLiteral("/listen/sessions")).isEmpty());
        delete gate;
        m_family->server().releaseHeld();
        QTRY_VERIFY(!m_family->server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-9/stop")).isEmpty());
        QVERIFY(!m_state->listenSession().has_value());
        QCOMPARE(m_router->currentPath(), QStringLiteral("/gate"));
    }

    void parentAccessClosesOnTheClockWhileAParentPageIsOpen()
    {
        // Against the server: the parent session is forgotten when time is up.
        prepare(true);
        const auto opened = runTaskFor(m_state->gateByPin(*m_controls->pin));
        QVERIFY(opened && !*opened);
        QVERIFY(m_api->parentSession().has_value());
        m_clock->advance(qint64(AppState::kParentAccessSeconds) * 1000 - 1);
        QVERIFY(m_state->parentAccess());
        QVERIFY(m_api->parentSession().has_value());
        m_clock->advance(1);
        QVERIFY(!m_state->parentAccess());
        QVERIFY(!m_state->parentAccessUntil());
        QVERIFY(!m_api->parentSession().has_value());
    }

    void openParentPageGoesToTheGateWhenAccessRunsOut()
    {
        // The whole application in demonstration mode, with a child profile.
        AppState state(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(state.load()).ok());
        QVERIFY(runTask(state.login(QStringLiteral("13800000000"))).ok());
        state.addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐻"));
        QVERIFY(runTask(state.setupPin(kGatePin)).ok());
        VellowenApp app(bindAppState(&state), QStringLiteral("/child/home"));
        app.resize(1024, 768);
        app.show();
        settle();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/child/home"));
        const auto opened = runTaskFor(state.gateByPin(kGatePin));
        QVERIFY(opened && !*opened);
        app.router()->go(QStringLiteral("/parent/works"));
        settle();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/parent/works"));
        // Nothing navigates; the page stays open until the time runs out.
        m_clock->advance(qint64(AppState::kParentAccessSeconds) * 1000 - 1000);
        settle();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/parent/works"));
        m_clock->advance(1000);
        settle();
        QVERIFY(!state.parentAccess());
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/gate"));
        QCOMPARE(app.router()->currentLocation().queryValue(QStringLiteral("then")),
                 std::optional<QString>(QStringLiteral("/parent/works")));
    }
};

QTEST_MAIN(TestGateScreen)
#include "tst_gate_screen.moc"
