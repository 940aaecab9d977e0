// The parent gate in demonstration mode and against the fake family backend:
// every destination after the right PIN, three tries per visit, a server lock
// shown in whole minutes with the keypad off, the view without a PIN, the
// listen session given back when the gate went away meanwhile, and parent
// access closing on the clock while a parent page stays open.
#include "screens/gate/gate_screen.h"

#include "app/app_state_binding.h"
#include "app/router.h"
#include "app/vellowen_app.h"
#include "app_fixture.h"
#include "platform/system_settings.h"
#include "screen_window.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/haptics.h"
#include "ui/keyboard_navigation.h"
#include "ui/kid_toast.h"
#include "ui/overlay_host.h"
#include "widgets/kid_button.h"
#include "widgets/outlined_title.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_key_p.h"
#include "widgets/pin_pad.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QTest>

#include <limits>
#include <memory>

namespace tst_gate_screen {

namespace {

// Four digits, because the gate submits on the fourth. A demonstration test has to store it with
// setupPin() before it can count as right; against the backend the right PIN is read from the
// fixture's controls instead.
const QString kGatePin = QStringLiteral("2468");

// Runs the event loop a fixed eight times rather than once, since handling one event often posts
// the next: a finished task resumes its caller, which changes the state, which asks for a rebuild.
// It does not wait for time to pass, so checks that depend on a reply arriving use QTRY_ macros
// instead.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Paths without their query: "/parent/settings/privacy/close?verified=1" is covered by its bare
// path. A new destination tested through ScreenWindow needs its path here too. The last test does
// not use this list, since it runs VellowenApp with the router that belongs to it.
const QStringList kGateRoutes = {QStringLiteral("/gate"),
                                 QStringLiteral("/child/home"),
                                 QStringLiteral("/child/listen"),
                                 QStringLiteral("/pin-reset"),
                                 QStringLiteral("/parent/overview"),
                                 QStringLiteral("/parent/works"),
                                 QStringLiteral("/parent/settings/privacy/close")};

// Takes the place of the platform's settings while a test runs, so that no real system page opens
// on the machine. It counts the requests and gives back the answer the test chose.
class RecordingSystemSettings : public SystemSettings
{
public:
    bool openMicrophoneSettings() override
    {
        // Counted before the answer is given, so a platform that has no page to open still shows
        // that it was asked once.
        ++opened;
        return answer;
    }
    int opened = 0;
    bool answer = false;
};

}  // namespace

// Each test builds its own application and window with prepare(), puts a gate in it with show()
// and drives it with type() or single digits. Tests then read the gate's widgets, the router and
// the state. A gate pointer must not be used after a step that may leave the gate, while the
// window and the state stay readable until cleanup().
class TestGateScreen : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, which is given a raw pointer to this fixture's state. Members
    // are destroyed in reverse order, so the window goes first even if cleanup() did not run.
    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<ScreenWindow> m_window;
    // Lives as long as the test object and is shared by all tests and rows, which is why init()
    // has to reset both of its fields.
    RecordingSystemSettings m_settings;

    // A gate window on a loaded state; against the backend, the family with
    // its child "c1" is signed in.
    void prepare(AppFixture::Options options)
    {
        m_app = std::make_unique<AppFixture>(options);
        // Only the fixture with a fake server has a family. Without one there is nobody to sign
        // in, and loading the state is enough.
        if (m_app->family) {
            // The child is put into the family before the sign-in, so it is already there when the
            // signed-in state is first filled.
            m_app->family->addChild(QStringLiteral("c1"), QStringLiteral("小米"));
            QVERIFY(m_app->signIn());
        } else {
            QVERIFY(m_app->load());
        }
        // Needs m_app to exist already, since the window takes the raw state pointer. The window
        // starts at "/gate", so a test that expects the gate to stay can compare against that
        // path.
        m_window = std::make_unique<ScreenWindow>(m_app->state.get(),
                                                  ScreenWindow::Options{.routes = kGateRoutes,
                                                                        .initial = QStringLiteral("/gate")});
    }

    GateScreen *show(GateScreen::Props props)
    {
        return m_window->show(new GateScreen(std::move(props), m_window->host()));
    }

    // Types a PIN; the fourth digit submits. Waits for the check to end.
    void type(GateScreen *gate, const QString &pin)
    {
        // The right PIN, or the third wrong one, leaves the gate, and the widget may be destroyed
        // while the events below run. The guard then turns null instead of dangling.
        QPointer<GateScreen> guard(gate);
        for (const QChar digit : pin)
            gate->digit(QString(digit));
        // A gate that is gone counts as finished, otherwise a successful PIN would end in a null
        // access here. The macro keeps the event loop running while it waits, which is what lets
        // the answer arrive.
        QTRY_VERIFY(!guard || !guard->busy());
        settle();
        // Brings the widgets up to date at once, so that the caller can read the status line, the
        // dots and the pad straight after type() returns.
        if (guard)
            guard->ensureBuilt();
    }

    QStringList kidToasts() const { return m_window->kidToasts(); }

    // The gate to the parent area, the PIN known, whose next check the server
    // answers with a lock for 61 s.
    GateScreen *showWithTheNextPinLocked()
    {
        // The scripted reply is used for one request only and has to be queued before a PIN is
        // typed. 61 s is one second over a minute, so the text must say 2 minutes, which tells
        // rounding up from cutting off.
        prepare({});
        m_app->family->server().once("POST", QStringLiteral("/parent-session/pin"),
                                     FakeReply::error(423, QJsonObject{{QStringLiteral("code"),
                                                                        QStringLiteral("pin_locked")},
                                                                       {QStringLiteral("retryAfter"), 61}}));
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        // hasPin() is empty until the server has told the status, so the wait is for a known
        // "true" and not just for a value. QVERIFY cannot be used in a function that returns a
        // pointer, because it expands to a plain return. A timeout is therefore handed back as
        // nullptr, and the caller checks it.
        return QTest::qWaitFor([this] { return m_app->state->hasPin() == std::optional<bool>(true); }) ? gate : nullptr;
    }

private slots:
    // Qt Test calls this before each test function and also before each data row, so counts and
    // recorded haptics never carry over from one row to the next.
    void init()
    {
        m_settings.opened = 0;
        m_settings.answer = false;
        SystemSettings::setInstance(&m_settings);
        Haptics::clearRecord();
    }

    void cleanup()
    {
        // The window goes before the application because it holds a pointer to the state inside
        // it.
        m_window.reset();
        m_app.reset();
        // Taken out last, so the recording instance is still in place while the window and the
        // application are torn down.
        SystemSettings::setInstance(nullptr);
    }

    void destinationsAfterTheRightPin_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<std::optional<QString>>("then");
        QTest::addColumn<QString>("location");
        // An empty optional means that the gate was opened without a "then", which is not the same
        // as an empty string.
        const std::optional<QString> none;
        QTest::newRow("parent") << "parent" << none << "/parent/overview";
        QTest::newRow("parent, then a parent page")
            << "parent" << std::optional<QString>("/parent/works") << "/parent/works";
        // A "then" that leads out of the parent area is dropped for this destination, and the
        // visit ends on the overview as if none had been given.
        QTest::newRow("parent, then outside")
            << "parent" << std::optional<QString>("/child/home") << "/parent/overview";
        // "share" and "external" follow the same rule as "parent": a parent page in "then" is
        // taken, and the overview is the fallback.
        QTest::newRow("share as parent") << "share" << none << "/parent/overview";
        QTest::newRow("external as parent") << "external" << std::optional<QString>("/parent/works") << "/parent/works";
        // "reverify" keeps the query as well, so the page it returns to can see "verified=1".
        // Without a "then", as in the next row, it falls back to the same page without that query.
        QTest::newRow("reverify, then exactly")
            << "reverify" << std::optional<QString>("/parent/settings/privacy/close?verified=1")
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
        prepare({.demonstration = true});
        // The PIN has to be stored before the gate is shown, since a gate that finds no PIN shows
        // the set-up view in place of the keypad.
        QVERIFY(runTask(m_app->state->setupPin(kGatePin)).ok());
        // Starts from a refused microphone, so that a granted one at the end can only come from
        // the gate's "mic-settings" destination.
        m_app->state->setDemoMicPermission(false);
        GateScreen *gate = show({.destination = destination, .then = then});
        type(gate, kGatePin);
        QCOMPARE(m_window->router()->currentLocation().toString(), location);
        // Compared both ways: the "extend" row must start an extension, and every other row must
        // leave it off.
        QCOMPARE(m_app->state->extensionActive(), destination == QLatin1String("extend"));
        // The simulated microphone is allowed; no system page opens in demonstration mode.
        QCOMPARE(m_app->state->demoMicPermission(), destination == QLatin1String("mic-settings"));
        QCOMPARE(m_settings.opened, 0);
    }

    void statusLine_data()
    {
        QTest::addColumn<int>("lockSeconds");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("text");
        // Minutes are rounded up, so the text never promises a shorter wait than the lock: 61 s
        // reads as 2 minutes, and exactly 60 s as 1. A lock also goes before the wrong count,
        // which is 1 in these rows and is not mentioned.
        QTest::newRow("locked 61 s") << 61 << true << 1 << "parent"
                                     << "输错次数太多，请 2 分钟后再试";
        QTest::newRow("locked 60 s") << 60 << true << 1 << "parent"
                                     << "输错次数太多，请 1 分钟后再试";
        // A lock of nearly forever from the server still reads as minutes.
        QTest::newRow("locked INT_MAX s") << std::numeric_limits<int>::max() << true << 1 << "parent"
                                          << "输错次数太多，请 35791395 分钟后再试";
        // The largest value to which 59 can still be added within an int. 2147483588 s is 35791393
        // minutes and 8 s, so it rounds up to 35791394. The row above lies beyond that edge, where
        // rounding up by adding 59 first would overflow.
        QTest::newRow("locked INT_MAX - 59 s") << std::numeric_limits<int>::max() - 59 << true << 1 << "parent"
                                               << "输错次数太多，请 35791394 分钟后再试";
        // The tries left are three minus the wrong count: one wrong PIN leaves 2, two leave 1.
        QTest::newRow("first wrong") << 0 << true << 1 << "parent"
                                     << "密码不对，还可以试 2 次";
        QTest::newRow("second wrong") << 0 << true << 2 << "listen"
                                      << "密码不对，还可以试 1 次";
        QTest::newRow("listen") << 0 << false << 0 << "listen"
                                << "开启这一轮听故事，请把设备交给家长";
        // The wrong count is 1 but the error is already cleared, as happens once a new digit is
        // typed. The line then goes back to the plain invitation while the count is kept.
        QTest::newRow("parent") << 0 << false << 1 << "parent"
                                << "孩子请把手机交给爸爸妈妈";
    }
    void statusLine()
    {
        QFETCH(int, lockSeconds);
        QFETCH(bool, error);
        QFETCH(int, wrong);
        QFETCH(QString, destination);
        QFETCH(QString, text);
        // The text comes from a static function of these four values, so the rows need neither an
        // application nor a window.
        QCOMPARE(GateScreen::statusText(lockSeconds, error, wrong, destination), text);
    }

    void forgotTarget_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<std::optional<QString>>("then");
        QTest::addColumn<QString>("target");
        QTest::newRow("parent") << "parent" << std::optional<QString>() << "/pin-reset?then=%2Fparent%2Foverview";
        // The whole target is percent-encoded as one value. Left bare, the "&" would end "then"
        // after "tab=a", and "b=1" would become a parameter of "/pin-reset" itself.
        QTest::newRow("parent, then") << "parent" << std::optional<QString>("/parent/works?tab=a&b=1")
                                      << "/pin-reset?then=%2Fparent%2Fworks%3Ftab%3Da%26b%3D1";
        QTest::newRow("listen") << "listen" << std::optional<QString>() << "/pin-reset?then=%2Fchild%2Fhome";
        // A destination in the child area returns to the child's home whatever "then" says, so
        // resetting a PIN from here does not lead into a parent page.
        QTest::newRow("extend, then ignored")
            << "extend" << std::optional<QString>("/parent/works") << "/pin-reset?then=%2Fchild%2Fhome";
    }
    void forgotTarget()
    {
        QFETCH(QString, destination);
        QFETCH(std::optional<QString>, then);
        QFETCH(QString, target);
        prepare({.demonstration = true});
        QVERIFY(runTask(m_app->state->setupPin(kGatePin)).ok());
        GateScreen *gate = show({.destination = destination, .then = then});
        QCOMPARE(gate->forgotTarget(), target);
        // Calls the handler directly. The comparison after it shows that the button goes where
        // forgotTarget() says and that the router keeps the encoding intact.
        gate->forgotButton()->props().onTap();
        QCOMPARE(m_window->router()->currentLocation().toString(), target);
    }

    // The rows hold the ends as well as the middle: roomy windows get 82, and the low 700x300
    // window gets 50. In portrait the narrow but tall phone gets a larger key than the wider
    // 600x700 window, so the height decides between those two.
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

    // The count belongs to one visit and goes on through a cleared error and a deleted digit; only
    // the third wrong PIN leaves the gate. The PINs differ just so that each try can be told
    // apart.
    void threeWrongPinsEndTheVisit()
    {
        prepare({.demonstration = true});
        QVERIFY(runTask(m_app->state->setupPin(kGatePin)).ok());
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        QPointer<GateScreen> guard(gate);
        QCOMPARE(gate->status()->text(), QStringLiteral("孩子请把手机交给爸爸妈妈"));
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("gate.entry"));

        type(gate, QStringLiteral("1111"));
        QCOMPARE(gate->status()->text(), QStringLiteral("密码不对，还可以试 2 次"));
        QVERIFY(gate->dots()->props().error);
        // The four digits are dropped after a wrong check, so the next PIN can be typed without
        // deleting anything.
        QCOMPARE(gate->dots()->props().filled, 0);
        QVERIFY(Haptics::record().contains(HapticKind::mediumImpact));
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("gate.wrong"));

        // A new digit clears the red state.
        gate->digit(QStringLiteral("1"));
        gate->ensureBuilt();
        QVERIFY(!gate->error());
        QCOMPARE(gate->dots()->props().filled, 1);
        // Takes back the single digit before the next PIN. Left in, it would make the gate submit
        // 1111 after the third digit of "1112", and the last digit would be left over.
        gate->removeDigit();
        type(gate, QStringLiteral("1112"));
        QCOMPARE(gate->status()->text(), QStringLiteral("密码不对，还可以试 1 次"));
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/gate"));
        // This try ends the visit, so from here on the test asks only the window and the state and
        // no longer touches the gate.
        type(gate, QStringLiteral("1113"));
        QCOMPARE(kidToasts(), QStringList{QStringLiteral("密码不对，先回到儿童模式")});
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/home"));
        QVERIFY(!m_app->state->parentAccess());
    }

    void serverLockTurnsTheKeypadOff()
    {
        GateScreen *gate = showWithTheNextPinLocked();
        QVERIFY(gate);
        type(gate, QStringLiteral("1111"));
        // The whole 61 s are still there because this test never advances the fixture's clock.
        QCOMPARE(gate->lockSeconds(), 61);
        QCOMPARE(gate->status()->text(), QStringLiteral("输错次数太多，请 2 分钟后再试"));
        QVERIFY(!gate->pad()->props().enabled);
        // It looks locked: the keys fade, and the keyboard leaves the pad
        // for what still works.
        QVERIFY(gate->pad()->props().locked);
        for (const QString &key : {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("删除")})
            QVERIFY(gate->pad()->key(key)->props().faded);
        QVERIFY(!gate->pad()->hasFocus());
        QCOMPARE(gate->pad()->focusPolicy(), Qt::NoFocus);
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("gate.locked"));
        // Taps and keys do nothing, and the server is not asked again.
        const int asked = m_app->family->server().requestsTo("POST", QStringLiteral("/parent-session/pin")).size();
        // Four digits, because that is the number which would submit a PIN if the pad still took
        // them. The key press after the loop tries the keyboard's way in as well.
        for (int i = 0; i < 4; ++i)
            gate->digit(QStringLiteral("2"));
        QTest::keyClick(gate->pad(), Qt::Key_5);
        // The digits are dropped and not stored up, so none of them can turn up in a PIN typed
        // after the lock.
        QCOMPARE(gate->entered(), QString());
        settle();
        QCOMPARE(m_app->family->server().requestsTo("POST", QStringLiteral("/parent-session/pin")).size(), asked);
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/gate"));
    }

    void micSettingsOpenTheSystemPage_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << true;
        QTest::newRow("platform without a page") << false;
    }
    // Against the backend the real settings call is made, once. The gate goes back to the child's
    // home whether or not the platform could open a page, so a platform without one does not leave
    // the user stuck at the gate.
    void micSettingsOpenTheSystemPage()
    {
        QFETCH(bool, opens);
        prepare({});
        m_settings.answer = opens;
        GateScreen *gate = show({.destination = QStringLiteral("mic-settings")});
        type(gate, *m_app->controls->pin);
        QCOMPARE(m_settings.opened, 1);
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/home"));
    }

    void aLockTakesTheKeyboardOffTheKeys_data()
    {
        QTest::addColumn<QString>("focusedKey");  // empty: the keypad itself
        QTest::newRow("on the keypad") << QString();
        QTest::newRow("on a digit") << QStringLiteral("1");
        QTest::newRow("on the delete key") << QStringLiteral("删除");
    }
    // A parent at the keyboard whose focus is in the keypad when the server
    // locks it lands on "忘记密码", and sees where the focus went.
    void aLockTakesTheKeyboardOffTheKeys()
    {
        QFETCH(QString, focusedKey);
        GateScreen *gate = showWithTheNextPinLocked();
        QVERIFY(gate);
        QWidget *window = m_window->host()->window();
        // Keyboard focus is only dependable in the active window, so the test waits for activation
        // before it sets the focus.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *start = focusedKey.isEmpty() ? static_cast<QWidget *>(gate->pad()) : gate->pad()->key(focusedKey);
        QTest::keyClick(window, Qt::Key_Shift);  // the keyboard is in use
        start->setFocus(Qt::TabFocusReason);
        settle();
        // Makes sure of the starting point. Without it, a focus that never reached the keypad
        // could make the move to the other button pass for the wrong reason.
        QCOMPARE(window->focusWidget(), start);

        // type() hands the digits to the gate without key events, so typing itself moves no focus;
        // the change seen below comes from the lock.
        type(gate, QStringLiteral("1111"));
        QCOMPARE(gate->lockSeconds(), 61);
        KidButton *forgot = gate->forgotButton();
        QCOMPARE(window->focusWidget(), forgot);
        QWidget *ring = KeyboardNavigation::focusRing(window);
        QVERIFY(ring && ring->isVisible());
        // The ring and the button have different parents, so both are mapped to window coordinates
        // before they are compared. Only the button's centre has to lie inside the ring, which
        // leaves the ring's margin free to change.
        const QRect ringArea(ring->mapTo(window, QPoint()), ring->size());
        QVERIFY(ringArea.contains(QRect(forgot->mapTo(window, QPoint()), forgot->size()).center()));
    }

    void noPinShowsTheSetUpWay()
    {
        prepare({.demonstration = true});
        // In demonstration mode a missing PIN is known as soon as the state is loaded, so there is
        // no server answer to wait for.
        QCOMPARE(m_app->state->hasPin(), std::optional<bool>(false));
        GateScreen *gate = show({.destination = QStringLiteral("extend")});
        QVERIFY(gate->noPinView());
        QCOMPARE(gate->title()->props().text, QStringLiteral("还没有家长密码"));
        QVERIFY(gate->setupButton()->isVisible());
        QVERIFY(!gate->pad()->isVisible());
        QVERIFY(!gate->forgotButton()->isVisible());
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("gate.no-pin"));
        gate->setupButton()->props().onTap();
        // The "then" follows the same rule as for a forgotten PIN, here the child's home for
        // "extend"; "mode=setup" is what tells the two ways apart.
        QCOMPARE(m_window->router()->currentLocation().toString(),
                 QStringLiteral("/pin-reset?then=%2Fchild%2Fhome&mode=setup"));
    }

    void serverSaysNoPin()
    {
        prepare({});
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        // The gate must first learn that there is a PIN. If the PIN were removed earlier, the
        // opening status would already say so, and the answer to the PIN check would never be
        // tried.
        QTRY_COMPARE(m_app->state->hasPin(), std::optional<bool>(true));
        // The family loses its PIN on the server while the gate still believes in it, so the typed
        // PIN is what brings the news.
        m_app->controls->pin.reset();
        type(gate, QStringLiteral("1357"));
        QCOMPARE(m_app->state->hasPin(), std::optional<bool>(false));
        QVERIFY(gate->noPinView());
        QCOMPARE(gate->title()->props().text, QStringLiteral("还没有家长密码"));
        QCOMPARE(kidToasts().size(), 1);  // the server's message
        QCOMPARE(gate->entered(), QString());
    }

    void offlineAsksForTheNetwork()
    {
        prepare({.unreachable = true});
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        // The first message comes from opening the gate, before a digit is typed. Waiting for it
        // here keeps it apart from the second one, which answers the typed PIN.
        QTRY_COMPARE(kidToasts(), QStringList{QStringLiteral("需要联网才能进入家长模式")});
        type(gate, QStringLiteral("1357"));
        QTRY_COMPARE(kidToasts().size(), 2);
        QCOMPARE(kidToasts().last(), QStringLiteral("需要联网才能进入家长模式"));
        QCOMPARE(gate->entered(), QString());
        // A PIN that could not be checked is not a wrong PIN: the digits are cleared, but none of
        // the three tries is used up.
        QCOMPARE(gate->wrongCount(), 0);
    }

    // A wait on the server that lasts is told in the status line: the PIN
    // status asked for as the gate opens, then the PIN being checked. A quick
    // answer shows nothing.
    void aLastingWaitIsToldInTheStatusLine()
    {
        prepare({});
        FakeBackend &server = m_app->family->server();
        // Queued before the gate is shown, because the gate asks for the status as it opens. A
        // held reply keeps that request waiting until releaseHeld().
        server.once("GET", QStringLiteral("/parent-pin/status"),
                    FakeReply::json(QJsonObject{{QStringLiteral("hasPin"), true}}).held());
        GateScreen *gate = show({.destination = QStringLiteral("parent")});
        const QString normal = QStringLiteral("孩子请把手机交给爸爸妈妈");
        // The clock may only be moved once the request is really waiting; moved earlier, the time
        // would pass before the delay had begun.
        QTRY_COMPARE(server.heldCount(), 1);
        // One millisecond short of the delay nothing may show yet, and the single millisecond
        // after it must bring the text. The two steps together fix the exact edge.
        m_app->clock->advance(DelayedBusy::kShowAfterMs - 1);
        settle();
        QCOMPARE(gate->status()->text(), normal);
        m_app->clock->advance(1);
        settle();
        QCOMPARE(gate->status()->text(), GateScreen::kConnectingText);
        server.releaseHeld();
        QTRY_COMPARE(gate->status()->text(), normal);

        server.once("POST", QStringLiteral("/parent-session/pin"),
                    FakeReply::json(QJsonObject{{QStringLiteral("parentToken"), QStringLiteral("p-1")}}).held());
        // type() cannot be used here, since it waits for the check to end and the held reply keeps
        // the gate busy. The PIN itself does not matter, as the scripted reply grants access to
        // whatever is sent.
        for (const QChar digit : QStringLiteral("1357"))
            gate->digit(QString(digit));
        QTRY_COMPARE(server.heldCount(), 1);
        m_app->clock->advance(DelayedBusy::kShowAfterMs - 1);
        settle();
        QCOMPARE(gate->status()->text(), normal);
        m_app->clock->advance(1);
        settle();
        QCOMPARE(gate->status()->text(), GateScreen::kCheckingText);
        QVERIFY(gate->waitShown());
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("gate.checking"));
        server.releaseHeld();
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/parent/overview"));
    }

    void listenOpensASession()
    {
        prepare({});
        // Listening has to be switched on in the settings first, and the right PIN then opens one
        // session before the gate moves on to the listening page.
        m_app->state->settings().listen.enabled = true;
        GateScreen *gate = show({.destination = QStringLiteral("listen")});
        QCOMPARE(gate->status()->text(), QStringLiteral("开启这一轮听故事，请把设备交给家长"));
        type(gate, *m_app->controls->pin);
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/listen"));
        QVERIFY(m_app->state->listenSession().has_value());
    }

    void leavingDuringTheListenRequestGivesTheSessionBack()
    {
        prepare({});
        m_app->state->settings().listen.enabled = true;
        m_app->family->server().once("POST", QStringLiteral("/listen/sessions"),
                                     FakeReply::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("ls-9")},
                                                                 {QStringLiteral("stories"), 1},
                                                                 {QStringLiteral("chapters"), 4}})
                                         .held());
        GateScreen *gate = show({.destination = QStringLiteral("listen")});
        // Digits one by one again: the held session request would keep type() waiting until it
        // timed out.
        for (const QChar digit : *m_app->controls->pin)
            gate->digit(QString(digit));
        // Waits until the PIN has been accepted and the second request is on its way. Deleting the
        // gate earlier would end the visit before there is a session to give back.
        QTRY_VERIFY(!m_app->family->server().requestsTo("POST", QStringLiteral("/listen/sessions")).isEmpty());
        // From here no gate is left to receive session "ls-9". The reply released next must still
        // be handled, and the id it carries is what makes the stop request possible.
        delete gate;
        m_app->family->server().releaseHeld();
        QTRY_VERIFY(
            !m_app->family->server().requestsTo("POST", QStringLiteral("/listen/sessions/ls-9/stop")).isEmpty());
        // The late session must not be stored either, and nothing may navigate on behalf of a gate
        // that is gone.
        QVERIFY(!m_app->state->listenSession().has_value());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/gate"));
    }

    void parentAccessClosesOnTheClockWhileAParentPageIsOpen()
    {
        // Against the server: the parent session is forgotten when time is up.
        prepare({});
        const auto opened = runTaskFor(m_app->state->gateByPin(*m_app->controls->pin));
        // Two layers: the outer value says that the task ended, and the inner one is set only when
        // the PIN was refused or failed. Success is therefore an outer value with nothing in it.
        QVERIFY(opened && !*opened);
        QVERIFY(m_app->api->parentSession().has_value());
        // Goes to the last millisecond of the allowed time, where access and the server session
        // must both still hold; the single millisecond after it closes both. The product is taken
        // in 64 bits before the milliseconds are applied.
        m_app->clock->advance(qint64(AppState::kParentAccessSeconds) * 1000 - 1);
        QVERIFY(m_app->state->parentAccess());
        QVERIFY(m_app->api->parentSession().has_value());
        m_app->clock->advance(1);
        QVERIFY(!m_app->state->parentAccess());
        QVERIFY(!m_app->state->parentAccessUntil());
        QVERIFY(!m_app->api->parentSession().has_value());
    }

    void openParentPageGoesToTheGateWhenAccessRunsOut()
    {
        // The whole application in demonstration mode, with a child profile.
        m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true});
        AppState &state = *m_app->state;
        QVERIFY(m_app->load());
        QVERIFY(runTask(state.login(QStringLiteral("13800000000"))).ok());
        state.addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐻"));
        QVERIFY(runTask(state.setupPin(kGatePin)).ok());
        // A local object, so it is destroyed when the test returns, before cleanup() resets the
        // fixture whose state it is bound to.
        VellowenApp app(bindAppState(&state), QStringLiteral("/child/home"));
        app.resize(1024, 768);
        app.show();
        settle();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/child/home"));
        // Opens parent access on the state directly, without a gate on the screen, so the time
        // starts to run here.
        const auto opened = runTaskFor(state.gateByPin(kGatePin));
        QVERIFY(opened && !*opened);
        app.router()->go(QStringLiteral("/parent/works"));
        settle();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/parent/works"));
        // Nothing navigates; the page stays open until the time runs out.
        m_app->clock->advance(qint64(AppState::kParentAccessSeconds) * 1000 - 1000);
        settle();
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/parent/works"));
        // Completes the allowed time exactly, since the step before stopped 1000 ms short of it.
        // No navigation is made by the test, so the change of page must come from the access
        // running out.
        m_app->clock->advance(1000);
        settle();
        QVERIFY(!state.parentAccess());
        QCOMPARE(app.router()->currentPath(), QStringLiteral("/gate"));
        // The page that was open travels along as "then", so the right PIN leads back to it, as
        // the "parent, then a parent page" row shows.
        QCOMPARE(app.router()->currentLocation().queryValue(QStringLiteral("then")),
                 std::optional<QString>(QStringLiteral("/parent/works")));
    }
};

PELLORIA_TEST(TestGateScreen)

}  // namespace tst_gate_screen

#include "tst_gate_screen.moc"
