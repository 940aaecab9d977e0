// The parent sign-in screen in demonstration mode and against the fake family
// backend: what the fields accept, when the buttons are enabled, the resend
// countdown on the fake clock, where a sign-in leads and how failures show.
#include "screens/onboarding/login_screen.h"

#include "app/router.h"
#include "data/api.h"
#include "data/app_state.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_platform.h"
#include "screens/onboarding/consent_check.h"
#include "task_outcome.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "ui/text_editing_controller.h"
#include "ui/widget.h"
#include "widgets/adult_field.h"
#include "widgets/kid_button.h"
#include "widgets/text_block.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

const QString kPhone = QStringLiteral("13800000000");
const QString kDemoHint = QStringLiteral("演示模式：任意 4–6 位数字即可");

void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

void tap(QWidget *widget)
{
    settle();
    if (auto *built = qobject_cast<Widget *>(widget))
        built->ensureBuilt();
    const QPoint centre = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, centre);
}

std::unique_ptr<Router> makeRouter()
{
    Router::Config config;
    const auto page = [](const QString &name) {
        return [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; };
    };
    for (const char *path : {"/onboarding/login", "/onboarding/pin", "/onboarding/child", "/onboarding/pair",
                             "/child/home", "/parent/settings/about"})
        config.routes.append({QString::fromLatin1(path), page(QString::fromLatin1(path))});
    config.initialLocation = QStringLiteral("/onboarding/login");
    auto router = std::make_unique<Router>(config);
    router->start();
    return router;
}

QStringList kidToastTexts(QWidget *context)
{
    QStringList out;
    for (KidToast *toast : OverlayHost::of(context)->entriesOf<KidToast>())
        out << toast->text();
    return out;
}

}  // namespace

class TestLoginScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<FakeFamilyBackend> m_backend;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_host;

    LoginScreen *open(Api *api)
    {
        m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), api);
        const TaskOutcome outcome = runTask(m_state->load());
        if (!outcome.ok())
            qWarning() << "load:" << outcome.describe();
        m_router = makeRouter();
        m_host = std::make_unique<QWidget>();
        m_host->resize(1024, 768);
        MediaScope::attach(m_host.get())->setSize(QSizeF(1024, 768));
        RootScope *scope = RootScope::attach(m_host.get());
        scope->setAppState(m_state.get());
        scope->setRouter(m_router.get());
        auto *screen = new LoginScreen(m_host.get());
        screen->setGeometry(m_host->rect());
        m_host->show();
        settle();
        screen->ensureBuilt();
        return screen;
    }

    Api *backend()
    {
        m_backend = std::make_unique<FakeFamilyBackend>();
        m_backend->loginToken = FakeFamilyBackend::makeToken(m_clock->now().toSecsSinceEpoch() + 30 * 86400);
        m_api = std::make_unique<Api>(m_backend->baseUrl());
        return m_api.get();
    }

    static void fill(LoginScreen *screen, const QString &phone, const QString &code, bool terms, bool voice)
    {
        screen->phoneField()->edit(phone);
        screen->codeField()->edit(code);
        if (terms != screen->termsCheck()->isChecked())
            tap(screen->termsCheck());
        if (voice != screen->voiceCheck()->isChecked())
            tap(screen->voiceCheck());
        screen->ensureBuilt();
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
        m_host.reset();
        m_router.reset();
        m_state.reset();
        m_api.reset();
        m_backend.reset();
        m_platform.reset();
        Clock::setInstance(nullptr);
        m_clock.reset();
    }

    void fieldsTakeDigitsUpToTheirLength()
    {
        LoginScreen *screen = open(nullptr);
        screen->phoneField()->edit(QStringLiteral("138a0000 00001234"));
        QCOMPARE(screen->phoneController()->text(), QStringLiteral("13800000000"));
        screen->codeField()->edit(QStringLiteral("1234567"));
        QCOMPARE(screen->codeController()->text(), QStringLiteral("123456"));
    }

    void buttonsFollowFieldsAndConsents_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<bool>("sendEnabled");
        QTest::addColumn<bool>("loginEnabled");
        QTest::newRow("all given") << kPhone << "1234" << true << true << true << true;
        QTest::newRow("six digits") << kPhone << "123456" << true << true << true << true;
        QTest::newRow("five digits") << kPhone << "12345" << true << true << true << true;
        QTest::newRow("three digits") << kPhone << "123" << true << true << true << false;
        QTest::newRow("ten-digit phone") << "1380000000" << "1234" << true << true << false << false;
        QTest::newRow("no terms") << kPhone << "1234" << false << true << true << false;
        QTest::newRow("no voice") << kPhone << "1234" << true << false << true << false;
        QTest::newRow("no consents") << kPhone << "1234" << false << false << true << false;
    }

    void buttonsFollowFieldsAndConsents()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(bool, terms);
        QFETCH(bool, voice);
        QFETCH(bool, sendEnabled);
        QFETCH(bool, loginEnabled);
        LoginScreen *screen = open(nullptr);
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());
        QVERIFY(!screen->loginButton()->isEnabledButton());
        fill(screen, phone, code, terms, voice);
        QCOMPARE(screen->termsCheck()->isChecked(), terms);
        QCOMPARE(Semantics::of(screen->termsCheck())->toggled, std::optional<bool>(terms));
        QCOMPARE(Semantics::of(screen->voiceCheck())->label, QStringLiteral("我单独同意采集孩子语音，用于生成故事"));
        QCOMPARE(screen->voiceCheck()->isChecked(), voice);
        QCOMPARE(screen->sendCodeButton()->isEnabledButton(), sendEnabled);
        QCOMPARE(screen->loginButton()->isEnabledButton(), loginEnabled);
        QCOMPARE(screen->valid(), loginEnabled);
    }

    void demoLinksAndNotice()
    {
        LoginScreen *screen = open(nullptr);
        QVERIFY(!screen->pairButton());
        QCOMPARE(screen->aiNotice()->text(), QStringLiteral("灯灯是 AI 故事向导，非真人。"));
        QVERIFY(screen->filingButton()->props().label.startsWith(QStringLiteral("App 备案号\n")));
        QCOMPARE(screen->loginButton()->props().semanticLabel, std::optional<QString>(QStringLiteral("登录并继续")));
        tap(screen->filingButton());
        QCOMPARE(m_router->currentPath(), QStringLiteral("/parent/settings/about"));
        QCOMPARE(m_router->depth(), 2);  // pushed: going back returns here
    }

    void resendCountdownRunsOnTheClock()
    {
        LoginScreen *screen = open(nullptr);
        screen->phoneField()->edit(kPhone);
        screen->ensureBuilt();
        tap(screen->sendCodeButton());
        settle();
        screen->ensureBuilt();
        QCOMPARE(kidToastTexts(screen), QStringList{kDemoHint});
        QCOMPARE(screen->countdown(), 60);
        QCOMPARE(screen->sendCodeButton()->props().label, QStringLiteral("60 秒后重试"));
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());

        m_clock->advance(1000);
        screen->ensureBuilt();
        QCOMPARE(screen->sendCodeButton()->props().label, QStringLiteral("59 秒后重试"));
        // Another number does not restart the wait.
        screen->phoneField()->edit(QStringLiteral("13900000000"));
        m_clock->advance(58 * 1000);
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 1);
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());
        m_clock->advance(1000);
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 0);
        QCOMPARE(screen->sendCodeButton()->props().label, QStringLiteral("获取验证码"));
        QVERIFY(screen->sendCodeButton()->isEnabledButton());
        m_clock->advance(5000);
        QCOMPARE(screen->countdown(), 0);
    }

    void demoSignInGoesByPinThenChildren_data()
    {
        QTest::addColumn<bool>("withPin");
        QTest::addColumn<bool>("withChild");
        QTest::addColumn<QString>("destination");
        QTest::newRow("no PIN") << false << true << "/onboarding/pin";
        QTest::newRow("PIN, no child") << true << false << "/onboarding/child";
        QTest::newRow("PIN and a child") << true << true << "/child/home";
    }

    void demoSignInGoesByPinThenChildren()
    {
        QFETCH(bool, withPin);
        QFETCH(bool, withChild);
        QFETCH(QString, destination);
        LoginScreen *screen = open(nullptr);
        if (withPin)
            QVERIFY(runTask(m_state->setupPin(QStringLiteral("2580"))).ok());
        if (withChild) {
            Child child;
            child.id = QStringLiteral("c1");
            child.nickname = QStringLiteral("小米");
            m_state->children() << child;
        }
        fill(screen, kPhone, QStringLiteral("0000"), true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(m_router->currentPath(), destination);
        QVERIFY(m_state->signedIn());
        QCOMPARE(*m_state->phone(), kPhone);
    }

    void unknownPinStatusGoesByTheChildren()
    {
        Api *api = backend();
        m_backend->server().setErrorForPath(QStringLiteral("/parent-pin/status"), 500);
        LoginScreen *screen = open(api);
        fill(screen, kPhone, m_backend->smsCode, true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(m_router->currentPath(), QStringLiteral("/onboarding/child"));
        QVERIFY(!m_state->hasPin().has_value());
    }

    void backendSignInWithoutPinAsksForOne()
    {
        Api *api = backend();
        m_backend->hasPin = false;
        m_backend->addChild(QStringLiteral("c1"), QStringLiteral("小米"));
        LoginScreen *screen = open(api);
        QVERIFY(screen->pairButton());
        fill(screen, kPhone, m_backend->smsCode, true, true);
        tap(screen->loginButton());
        screen->ensureBuilt();
        QVERIFY(screen->busy());
        QCOMPARE(screen->loginButton()->props().label, QStringLiteral("正在登录…"));
        QVERIFY(!screen->loginButton()->isEnabledButton());
        QTRY_COMPARE(m_router->currentPath(), QStringLiteral("/onboarding/pin"));
        QVERIFY(!screen->busy());
    }

    void backendFailuresShowTheServerMessage()
    {
        Api *api = backend();
        LoginScreen *screen = open(api);
        fill(screen, kPhone, QStringLiteral("9999"), true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(kidToastTexts(screen), QStringList{QStringLiteral("验证码不正确")});
        screen->ensureBuilt();
        QVERIFY(!screen->busy());
        QVERIFY(screen->loginButton()->isEnabledButton());
        QCOMPARE(screen->codeController()->text(), QStringLiteral("9999"));
        QCOMPARE(m_router->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(!m_state->signedIn());

        // A refused code request starts no countdown.
        m_backend->server().setErrorForPath(QStringLiteral("/auth/sms"), FakeReply::error(
            429, QJsonObject{{QStringLiteral("code"), QStringLiteral("too_many")},
                             {QStringLiteral("message"), QStringLiteral("发送太频繁，请稍后再试")}}));
        tap(screen->sendCodeButton());
        QTRY_VERIFY(kidToastTexts(screen).contains(QStringLiteral("发送太频繁，请稍后再试")));
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 0);
        QVERIFY(screen->sendCodeButton()->isEnabledButton());

        m_backend->server().clearErrorForPath(QStringLiteral("/auth/sms"));
        tap(screen->sendCodeButton());
        QTRY_VERIFY(kidToastTexts(screen).contains(QStringLiteral("验证码已发送")));
        QCOMPARE(screen->countdown(), 60);

        tap(screen->pairButton());
        QCOMPARE(m_router->currentPath(), QStringLiteral("/onboarding/pair"));
    }

    void leavingDuringSignInDropsTheOutcome()
    {
        Api *api = backend();
        m_backend->holdPaths.insert(QStringLiteral("/auth/login"));
        QPointer<LoginScreen> screen = open(api);
        fill(screen, kPhone, m_backend->smsCode, true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(m_backend->server().requests().size() > 0, true);
        QTRY_VERIFY(screen->busy());
        delete screen.data();
        m_backend->server().releaseHeld();
        QTRY_VERIFY(m_state->signedIn());
        settle();
        QCOMPARE(m_router->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(kidToastTexts(m_host.get()).isEmpty());
    }

    void guideAndBrandFollowTheLayout_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QString>("plea");
        QTest::addColumn<qreal>("titleSize");
        QTest::newRow("tablet") << QSizeF(1024, 768) << QStringLiteral("请家长帮我填一下，马上就能讲故事啦！") << 58.0;
        QTest::newRow("phone") << QSizeF(390, 844) << QStringLiteral("请家长帮我填一下～") << 38.0;
        QTest::newRow("portrait") << QSizeF(768, 1024) << QStringLiteral("请家长帮我填一下，马上就能讲故事啦！") << 52.0;
    }

    void guideAndBrandFollowTheLayout()
    {
        QFETCH(QSizeF, window);
        QFETCH(QString, plea);
        QFETCH(qreal, titleSize);
        LoginScreen *screen = open(nullptr);
        MediaScope::attach(m_host.get())->setSize(window);
        settle();
        screen->ensureBuilt();
        QCOMPARE(screen->guide()->text(), plea);
        QCOMPARE(screen->brandTitle()->props().style.size, titleSize);
    }

    void keyboardHidesTheGuide()
    {
        LoginScreen *screen = open(nullptr);
        QVERIFY(screen->guide()->isVisible());
        screen->setBottomInset(300);
        screen->ensureBuilt();
        QVERIFY(!screen->guide()->isVisible());
        screen->setBottomInset(0);
        screen->ensureBuilt();
        QVERIFY(screen->guide()->isVisible());
    }
};

QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
