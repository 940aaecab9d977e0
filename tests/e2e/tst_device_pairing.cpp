// Two application instances on one fake backend: the parent makes a pair code
// on the first, the second signs in with it and becomes that child's device,
// the first sees the new device in its list and sends it to rest.
#include "app_fixture.h"
#include "task_outcome.h"
#include "toast_log.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "screens/onboarding/pair_login_screen.h"
#include "screens/parent/device_card.h"
#include "screens/parent/device_detail_screen.h"
#include "screens/parent/device_text.h"
#include "screens/parent/devices_screen.h"
#include "screens/parent/pair_code_screen.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "ui/snack_bar.h"
#include "widgets/adult_button.h"
#include "widgets/pin_pad.h"

#include <QTest>

#include <functional>
#include <memory>

namespace tst_device_pairing {

namespace {

// One application: its own preferences and keychain (a device of its own),
// REST client, state and root window. The first one holds the clock and the
// family's backend; another is a second device of that family.
struct PairingInstance
{
    explicit PairingInstance(AppFixture *first = nullptr)
        : app(std::make_unique<AppFixture>(AppFixture::Options{.sameFamilyAs = first}))
        , state(app->state.get())
    {
        app->load();
    }
    ~PairingInstance() { root.reset(); }
    void open(const QString &location)
    {
        root = std::make_unique<VellowenApp>(bindAppState(state), location);
        root->resize(1024, 760);
        root->show();
    }
    [[nodiscard]] QString path() const { return root->router()->currentPath(); }
    template<class S>
    [[nodiscard]] S *screen() const
    {
        return qobject_cast<S *>(root->router()->currentScreen());
    }
    // The toasts that have come up so far, kept after they go.
    [[nodiscard]] const QStringList &toasts() const { return m_toasts.shown(); }

    std::unique_ptr<AppFixture> app;
    AppState *state = nullptr;
    std::unique_ptr<VellowenApp> root;

private:
    ToastLog m_toasts{[this]() -> QWidget * { return root.get(); }};
};

}  // namespace

class TestDevicePairing : public QObject
{
    Q_OBJECT

private:
    FakeClock *m_clock = nullptr;  // the parent's application's

    // Lets both windows build, animate and hear the backend: frame steps on
    // the clock until done() holds.
    bool runUntil(const std::function<bool()> &done, int limitMs = 8000)
    {
        for (int t = 0; t <= limitMs; t += 16) {
            if (done())
                return true;
            m_clock->advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return QTest::qWaitFor(done, 2000);
    }

private slots:
    void init()
    {
        MediaScope::setPlatformReduceMotion(true);
        PairLoginScreen::resetWrongCodes();
    }

    void parentPairsAChildDeviceAndSendsItToRest()
    {
        // The parent's Mac: signed in, in the parent area, on the pair-code page.
        PairingInstance parent;
        m_clock = parent.app->clock.get();
        FakeFamilyBackend &family = *parent.app->family;
        FakeFamilyControls &controls = *parent.app->controls;
        family.addChild(QStringLiteral("c1"), QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
        family.addChild(QStringLiteral("c2"), QStringLiteral("豆豆"), QStringLiteral("younger"), QStringLiteral("🐰"));
        QVERIFY(parent.app->signIn());
        QVERIFY(controls.waitForAuthenticated(1));
        parent.state->openParentAccess();
        parent.open(QString(Routes::pairCode));
        QVERIFY(runUntil([&] { return parent.screen<PairCodeScreen>() != nullptr; }));

        // The child's device: a fresh installation, signed out, on the pair sign-in.
        PairingInstance child(parent.app.get());
        QVERIFY(child.state->deviceId() != parent.state->deviceId());
        child.open(QString(Routes::login));
        QVERIFY(runUntil([&] { return child.path() == QString(Routes::login); }));
        const QString pairLink = QStringLiteral("孩子的设备？用绑定码登录。家长在自己的设备上生成 6 位绑定码");
        QVERIFY(runUntil([&] { return Semantics::find(child.root.get(), pairLink) != nullptr; }));
        QVERIFY(Semantics::activate(Semantics::find(child.root.get(), pairLink)));
        QVERIFY(runUntil([&] { return child.screen<PairLoginScreen>() != nullptr; }));

        // The parent makes a code for 小米 (the active child).
        PairCodeScreen *codePage = parent.screen<PairCodeScreen>();
        QVERIFY(runUntil([&] { return Semantics::find(parent.root.get(), QStringLiteral("生成绑定码")) != nullptr; }));
        // She is chosen from the start, being the active child; else a tap chooses her.
        const QString chosen = QStringLiteral("小米，已选");
        if (!Semantics::find(parent.root.get(), chosen)) {
            if (QWidget *chip = Semantics::find(parent.root.get(), QStringLiteral("小米")))
                QVERIFY(Semantics::activate(chip));
        }
        QVERIFY(runUntil([&] { return Semantics::find(parent.root.get(), chosen) != nullptr; }));
        QVERIFY(Semantics::activate(Semantics::find(parent.root.get(), QStringLiteral("生成绑定码"))));
        QVERIFY(runUntil([&] { return codePage->code().has_value(); }));
        const QString code = *codePage->code();
        QCOMPARE(code.size(), 6);

        // The child's device takes it on the keypad and lands on 小米's home.
        PairLoginScreen *keypad = child.screen<PairLoginScreen>();
        keypad->ensureBuilt();
        for (const QChar digit : code)
            keypad->pad()->props().onDigit(QString(digit));
        QVERIFY(runUntil([&] { return child.path() == QString(Routes::childHome); }));
        QCOMPARE(child.root->router()->currentScreenName(), QStringLiteral("HomeScreen"));
        QCOMPARE(child.state->boundChildId(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(child.state->activeChild()->nickname, QStringLiteral("小米"));
        QVERIFY(controls.waitForAuthenticated(2));

        // The parent's page notices the new device and returns to the list, which shows it.
        QVERIFY(runUntil([&] { return parent.path() == QString(Routes::devices); }));
        QVERIFY2(runUntil([&] { return parent.toasts().contains(QStringLiteral("孩子的设备已绑定")); }),
                 qPrintable(parent.toasts().join(u'|') + QStringLiteral(" at ") + parent.path()));
        DeviceCard *card = nullptr;
        QVERIFY(runUntil([&] {
            DevicesScreen *list = parent.screen<DevicesScreen>();
            card = nullptr;
            for (DeviceCard *c : list ? list->cards() : QList<DeviceCard *>{}) {
                if (c->props().device.value("id").toString() == child.state->deviceId())
                    card = c;
            }
            return card != nullptr;
        }));
        card->ensureBuilt();
        QCOMPARE(card->kindLine(),
                 QStringLiteral("小米的儿童设备 · ") + platformLabel(QJsonObject{{"platform", Api::platform()}}));
        QCOMPARE(card->onlineTag()->props().text, QStringLiteral("在线"));

        // Its page sends it to rest; the child's device goes to the rest screen.
        QVERIFY(Semantics::activate(card));
        QVERIFY(runUntil([&] { return parent.screen<DeviceDetailScreen>() != nullptr; }));
        AdultButton *rest = nullptr;
        QVERIFY(runUntil([&] {
            rest = parent.screen<DeviceDetailScreen>()->restButton();
            return rest->isVisible() && bool(rest->props().onTap);
        }));
        rest->ensureBuilt();
        QVERIFY(Semantics::activate(rest));
        QVERIFY(runUntil([&] { return child.path() == QString(Routes::rest); }));
        QCOMPARE(child.root->router()->currentScreenName(), QStringLiteral("RestScreen"));
        QVERIFY(runUntil([&] { return parent.toasts().contains(QStringLiteral("已让这台设备休息")); }));
        // The parent's own Mac stays where it was.
        QVERIFY(parent.path().startsWith(QStringLiteral("/parent/devices/")));
        QVERIFY(!parent.state->boundChildId());
    }
};

PELLORIA_TEST(TestDevicePairing)

}  // namespace tst_device_pairing

#include "tst_device_pairing.moc"
