// The parent sign-in screen in demonstration mode and against the fake family
// backend: what the fields accept, when the buttons are enabled, the resend
// countdown on the fake clock, where a sign-in leads and how failures show.
#include "screens/onboarding/login_screen.h"

#include "app_fixture.h"
#include "screen_window.h"
#include "screens/onboarding/login_parts.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/text_editing_controller.h"
#include "ui/widget.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/outlined_title.h"
#include "widgets/text_block.h"

#include <QLineEdit>

#include <QPointer>
#include <QTest>

#include <memory>

namespace tst_login_screen {

namespace {

// Eleven digits, the length at which the phone field stops taking input. The ten-digit row of the
// button test is this number without its last zero.
const QString kPhone = QStringLiteral("13800000000");
const QString kDemoHint = QStringLiteral("演示模式：任意 4–6 位数字即可");

// Turns the event loop eight times, because handling one event may post others. It does not wait
// for time to pass, so results that arrive later are awaited with the QTRY_ macros instead.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Clicks the middle of a widget by sending press and release straight to it. The widget must not
// be null, which matters for pairButton(), as that is null in demonstration mode.
void tap(QWidget *widget)
{
    settle();
    // A plain QWidget fails this cast and is clicked as it is. A Widget gets its pending build
    // done first, so the click meets the current properties.
    if (auto *built = qobject_cast<Widget *>(widget))
        built->ensureBuilt();
    // Measured after the build, since a build may change the size.
    const QPoint centre = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, centre);
}

// Holds the start path and each destination that the tests below compare with currentPath(). A
// test that leads to a new page needs its path added here.
const QStringList kLoginRoutes = {QStringLiteral("/onboarding/login"), QStringLiteral("/onboarding/pin"),
                                  QStringLiteral("/onboarding/child"), QStringLiteral("/onboarding/pair"),
                                  QStringLiteral("/child/home"),       QStringLiteral("/parent/settings/about")};

// Collects the texts of the toasts now in the overlay of the given widget. An earlier toast may
// still be among them, so tests that cause several look with contains() rather than compare the
// whole list.
QStringList kidToastTexts(QWidget *context)
{
    QStringList out;
    for (KidToast *toast : OverlayHost::of(context)->entriesOf<KidToast>())
        out << toast->text();
    return out;
}

}  // namespace

// QtTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. The class is declared in a .cpp file with Q_OBJECT, which is why
// the .moc file is included at the end.
class TestLoginScreen : public QObject
{
    Q_OBJECT

private:
    // Declared before m_window so that the window is destroyed first: the window is given a raw
    // pointer to the state this fixture owns.
    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<ScreenWindow> m_window;

    // The sign-in screen on the state (loaded) of the fixture.
    LoginScreen *open()
    {
        // The state is loaded before the window and the screen are made. Whatever a test wants in
        // place at loading, such as a backend child or a failing store, must be set before open().
        m_app->load();
        m_window = std::make_unique<ScreenWindow>(m_app->state.get(), ScreenWindow::Options{.routes = kLoginRoutes,
                                                                                            .initial = QStringLiteral(
                                                                                                "/onboarding/login")});
        return m_window->show(new LoginScreen(m_window->host()));
    }

    // The fake family backend in place of demonstration mode (before open()).
    void useBackend()
    {
        // The demonstration fixture made by init() is destroyed before its successor is built, so
        // the two do not exist together. Pointers taken from the old fixture are dead after this,
        // so call this first in a test.
        m_app.reset();
        m_app = std::make_unique<AppFixture>();
        // The token is made from a time 30 days, or 2,592,000 seconds, ahead of the fake clock.
        // Taking the machine's time instead would tie the test to the day it runs.
        m_app->family->loginToken = FakeFamilyBackend::makeToken(m_app->clock->now().toSecsSinceEpoch() + 30 * 86400);
    }

    // Types into a field as a person does: the field's rules apply.
    static void type(QLineEdit *edit, const QString &text)
    {
        // Key clicks add to the text already there, so the field is emptied first. That lets the
        // countdown test replace one number with another.
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Brings the form to the given state from any state. The screen is rebuilt between the steps
    // because the checks' properties are read from the last build, and at the end so that the
    // buttons reflect the finished form.
    static void fill(LoginScreen *screen, const QString &phone, const QString &code, bool terms, bool voice)
    {
        type(screen->phoneEdit(), phone);
        type(screen->codeEdit(), code);
        screen->ensureBuilt();
        // A tap toggles the check, so it is tapped just when its value differs from the wanted
        // one. An unconditional tap would untick a check that was already on.
        if (terms != screen->termsCheck()->props().value)
            tap(screen->termsCheck());
        // The tap on the first check may have led to a rebuild, so the second check is read after
        // it is done.
        screen->ensureBuilt();
        if (voice != screen->voiceCheck()->props().value)
            tap(screen->voiceCheck());
        screen->ensureBuilt();
        settle();
    }

    // Runs the send-code button's action as a completed tap does.
    static void pressSend(LoginScreen *screen)
    {
        // The callback is copied before it is called, so it stays alive even if the call replaces
        // the button's properties. A failing QVERIFY here leaves just this helper; the calling
        // test carries on.
        const auto onTap = screen->sendCodeButton()->props().onTap;
        QVERIFY(onTap);
        onTap();
    }

private slots:
    // Runs before each test and each data row, so no row sees the state of another. Backend tests
    // swap this fixture out through useBackend().
    void init() { m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true}); }

    // Runs after a failed test too. The window goes first because it refers to the fixture's
    // state.
    void cleanup()
    {
        m_window.reset();
        m_app.reset();
    }

    // Refused characters are dropped one by one rather than spoiling the whole entry. From
    // "138a0000 00001234" the letter and the space fall out, leaving fifteen digits, of which the
    // first eleven stay. The code field likewise keeps six of seven.
    void fieldsTakeDigitsUpToTheirLength()
    {
        LoginScreen *screen = open();
        type(screen->phoneEdit(), QStringLiteral("138a0000 00001234"));
        QCOMPARE(screen->phoneEdit()->text(), QStringLiteral("13800000000"));
        type(screen->codeEdit(), QStringLiteral("1234567"));
        QCOMPARE(screen->codeEdit()->text(), QStringLiteral("123456"));
    }

    // The rows separate the two conditions. Sending a code depends on the full phone number alone,
    // while signing in also needs four to six code digits and both consents. So three digits block
    // just the sign-in, and a ten-digit phone blocks both buttons.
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
        QTest::newRow("ten-digit phone") << "1380000000"
                                         << "1234" << true << true << false << false;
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
        LoginScreen *screen = open();
        // With empty fields both buttons start disabled, so a row that expects them enabled proves
        // that the input did it.
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());
        QVERIFY(!screen->loginButton()->isEnabledButton());
        fill(screen, phone, code, terms, voice);
        QCOMPARE(screen->termsCheck()->props().value, terms);
        // Compared as an optional: an unset value differs from false, so an unticked check must
        // still report its state to assistive technology.
        QCOMPARE(Semantics::of(screen->termsCheck())->toggled, std::optional<bool>(terms));
        QCOMPARE(Semantics::of(screen->voiceCheck())->label, QStringLiteral("我单独同意采集孩子语音，用于生成故事"));
        QCOMPARE(screen->voiceCheck()->props().value, voice);
        QCOMPARE(screen->sendCodeButton()->isEnabledButton(), sendEnabled);
        QCOMPARE(screen->loginButton()->isEnabledButton(), loginEnabled);
        // The screen's own verdict has to agree with the button, row by row.
        QCOMPARE(screen->valid(), loginEnabled);
    }

    void demoLinksAndNotice()
    {
        LoginScreen *screen = open();
        // The pairing button is absent without a backend; backendSignInWithoutPinAsksForOne checks
        // that it exists with one.
        QVERIFY(!screen->pairButton());
        QCOMPARE(screen->aiNotice()->text(), QStringLiteral("灯灯是 AI 故事向导，非真人。"));
        // Just the heading and the line break are compared, so the text after them may change
        // freely.
        QVERIFY(screen->filingButton()->props().label.startsWith(QStringLiteral("App 备案号\n")));
        QCOMPARE(screen->loginButton()->props().semanticLabel, std::optional<QString>(QStringLiteral("登录并继续")));
        tap(screen->filingButton());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/parent/settings/about"));
        QCOMPARE(m_window->router()->depth(), 2);  // pushed: going back returns here
    }

    void resendCountdownRunsOnTheClock()
    {
        LoginScreen *screen = open();
        type(screen->phoneEdit(), kPhone);
        screen->ensureBuilt();
        tap(screen->sendCodeButton());
        settle();
        screen->ensureBuilt();
        // Comparing the whole list also proves that one toast appeared and no more.
        QCOMPARE(kidToastTexts(screen), QStringList{kDemoHint});
        QCOMPARE(screen->countdown(), 60);
        QCOMPARE(screen->sendCodeButton()->props().label, QStringLiteral("60 秒后重试"));
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());

        m_app->clock->advance(1000);
        screen->ensureBuilt();
        QCOMPARE(screen->sendCodeButton()->props().label, QStringLiteral("59 秒后重试"));
        // Another number does not restart the wait.
        type(screen->phoneEdit(), QStringLiteral("13900000000"));
        // One second has already passed, so this makes 59 of the 60 and leaves 1. Had the new
        // number restarted the wait, the countdown would be higher.
        m_app->clock->advance(58 * 1000);
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 1);
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());
        m_app->clock->advance(1000);
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 0);
        QCOMPARE(screen->sendCodeButton()->props().label, QStringLiteral("获取验证码"));
        QVERIFY(screen->sendCodeButton()->isEnabledButton());
        // Time beyond the end must not take the countdown below zero.
        m_app->clock->advance(5000);
        QCOMPARE(screen->countdown(), 0);
    }

    // The PIN is asked about before the children. The first row has a child and still leads to the
    // PIN page, which shows that order.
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
        LoginScreen *screen = open();
        // The PIN is set and the child added after open(), on the state that has already been
        // loaded, and before the sign-in that reads them.
        if (withPin)
            QVERIFY(runTask(m_app->state->setupPin(QStringLiteral("2580"))).ok());
        if (withChild) {
            Child child;
            child.id = QStringLiteral("c1");
            child.nickname = QStringLiteral("小米");
            m_app->state->children() << child;
        }
        // Demonstration mode accepts any code of a valid length, so four zeros will do.
        fill(screen, kPhone, QStringLiteral("0000"), true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(m_window->router()->currentPath(), destination);
        QVERIFY(m_app->state->signedIn());
        QCOMPARE(*m_app->state->phone(), kPhone);
    }

    // When the server cannot say whether a PIN exists, hasPin() stays empty instead of turning
    // false. The sign-in then skips the PIN page and goes by the children; none is added here, so
    // it ends at the child page.
    void unknownPinStatusGoesByTheChildren()
    {
        useBackend();
        m_app->family->server().setErrorForPath(QStringLiteral("/parent-pin/status"), 500);
        LoginScreen *screen = open();
        fill(screen, kPhone, m_app->family->smsCode, true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/child"));
        QVERIFY(!m_app->state->hasPin().has_value());
    }

    void backendSignInWithoutPinAsksForOne()
    {
        useBackend();
        m_app->controls->pin.reset();  // the server has no PIN
        // A child exists on the server, yet the missing PIN decides the destination, as in
        // demonstration mode.
        m_app->family->addChild(QStringLiteral("c1"), QStringLiteral("小米"));
        LoginScreen *screen = open();
        QVERIFY(screen->pairButton());
        fill(screen, kPhone, m_app->family->smsCode, true, true);
        tap(screen->loginButton());
        // No settle() comes between the tap and these checks: turning the event loop could let the
        // answer in and end the busy state before it is seen.
        screen->ensureBuilt();
        QVERIFY(screen->busy());
        QCOMPARE(screen->loginButton()->props().label, QStringLiteral("正在登录…"));
        QVERIFY(!screen->loginButton()->isEnabledButton());
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/pin"));
        QVERIFY(!screen->busy());
    }

    void backendFailuresShowTheServerMessage()
    {
        useBackend();
        LoginScreen *screen = open();
        fill(screen, kPhone, QStringLiteral("9999"), true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(kidToastTexts(screen), QStringList{QStringLiteral("验证码不正确")});
        screen->ensureBuilt();
        QVERIFY(!screen->busy());
        QVERIFY(screen->loginButton()->isEnabledButton());
        // The refused code stays in the field, so it can be corrected instead of typed again.
        QCOMPARE(screen->codeEdit()->text(), QStringLiteral("9999"));
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(!m_app->state->signedIn());

        // A refused code request starts no countdown.
        m_app->family->server().setErrorForPath(
            QStringLiteral("/auth/sms"),
            FakeReply::error(429, QJsonObject{{QStringLiteral("code"), QStringLiteral("too_many")},
                                              {QStringLiteral("message"), QStringLiteral("发送太频繁，请稍后再试")}}));
        // The phone number is still complete, so the send button works although the sign-in was
        // refused. contains() is used below because the first toast may still be showing.
        tap(screen->sendCodeButton());
        QTRY_VERIFY(kidToastTexts(screen).contains(QStringLiteral("发送太频繁，请稍后再试")));
        screen->ensureBuilt();
        QCOMPARE(screen->countdown(), 0);
        QVERIFY(screen->sendCodeButton()->isEnabledButton());

        // With the error lifted the same button succeeds, which shows that the refusal left
        // neither a countdown nor a lasting block behind.
        m_app->family->server().clearErrorForPath(QStringLiteral("/auth/sms"));
        tap(screen->sendCodeButton());
        QTRY_VERIFY(kidToastTexts(screen).contains(QStringLiteral("验证码已发送")));
        QCOMPARE(screen->countdown(), 60);

        tap(screen->pairButton());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/pair"));
    }

    // The sign-in itself outlives the page. The answer still signs the state in, but with the
    // screen gone nothing may navigate or show a toast.
    void leavingDuringSignInDropsTheOutcome()
    {
        useBackend();
        // Holding the login answer keeps the request open until releaseHeld(), which makes room to
        // delete the screen in between.
        m_app->family->holdPaths.insert(QStringLiteral("/auth/login"));
        QPointer<LoginScreen> screen = open();
        fill(screen, kPhone, m_app->family->smsCode, true, true);
        tap(screen->loginButton());
        QTRY_COMPARE(m_app->family->server().requests().size() > 0, true);
        QTRY_VERIFY(screen->busy());
        // Deleted directly, not through the router, so the current path stays at the login page.
        // The QPointer becomes null here, and the toasts are therefore looked up through the host
        // below.
        delete screen.data();
        m_app->family->server().releaseHeld();
        QTRY_VERIFY(m_app->state->signedIn());
        settle();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(kidToastTexts(m_window->host()).isEmpty());
    }

    // Just the 1024 by 768 window gets two columns. The 844 by 390 row shows that being wider than
    // tall is not enough: it takes the same single-column sizes as the portrait tablet.
    void arrangementFollowsTheLayout_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<bool>("twoColumns");
        QTest::addColumn<QString>("plea");
        QTest::addColumn<qreal>("titleSize");
        QTest::addColumn<qreal>("glow");
        QTest::addColumn<QSizeF>("mascot");
        QTest::addColumn<qreal>("lock");
        QTest::newRow("tablet") << QSizeF(1024, 768) << true << QStringLiteral("请家长帮我填一下，马上就能讲故事啦！")
                                << 58.0 << 430.0 << QSizeF(330, 306) << 54.0;
        QTest::newRow("phone") << QSizeF(390, 844) << false << QStringLiteral("请家长帮我填一下～") << 38.0 << 160.0
                               << QSizeF(124, 116) << 44.0;
        QTest::newRow("portrait") << QSizeF(768, 1024) << false
                                  << QStringLiteral("请家长帮我填一下，马上就能讲故事啦！") << 52.0 << 330.0
                                  << QSizeF(250, 232) << 54.0;
        QTest::newRow("phone landscape") << QSizeF(844, 390) << false
                                         << QStringLiteral("请家长帮我填一下，马上就能讲故事啦！") << 52.0 << 330.0
                                         << QSizeF(250, 232) << 54.0;
    }

    void arrangementFollowsTheLayout()
    {
        QFETCH(QSizeF, window);
        QFETCH(bool, twoColumns);
        QFETCH(QString, plea);
        QFETCH(qreal, titleSize);
        QFETCH(qreal, glow);
        QFETCH(QSizeF, mascot);
        QFETCH(qreal, lock);
        LoginScreen *screen = open();
        // The size is given to the media scope, the host and the screen alike, so that the layout
        // choice and the real geometry describe the same window.
        MediaScope::attach(m_window->host())->setSize(window);
        m_window->host()->resize(window.toSize());
        screen->setGeometry(m_window->host()->rect());
        settle();
        screen->ensureBuilt();
        QCOMPARE(screen->twoColumns(), twoColumns);
        QCOMPARE(screen->scene()->props().bg, SceneBg::home);
        QCOMPARE(screen->scene()->props().maxTextScale, 2.0);
        QCOMPARE(screen->guide()->props().text, plea);
        QVERIFY(!screen->guide()->props().onTap);  // no replay control
        QCOMPARE(screen->brand()->props().titleSize, titleSize);
        QCOMPARE(screen->brand()->title()->props().text, QStringLiteral("Pelloria"));
        QCOMPARE(screen->brand()->stars().size(), 3);
        QCOMPARE(screen->glow()->diameter(), glow);
        // Width and height are joined into one size to match the single data column.
        QCOMPARE(QSizeF(screen->mascot()->props().width, screen->mascot()->props().height), mascot);
        QVERIFY(screen->mascot()->props().greet);
        QVERIFY(screen->mascot()->props().idle);
        QCOMPARE(screen->lockBadge()->props().diameter, lock);
        QVERIFY(screen->card()->width() <= (twoColumns ? 470 : 520));
        // The brand is one heading; the card's title is another.
        QVERIFY(Semantics::of(screen->brand())->heading);
        settle();
        // Each geometry is relative to the widget's own parent, and the two parents may differ.
        // Adding the parent's origin as seen from the screen puts both rectangles in one
        // coordinate system, where they can be compared.
        const QRect card = screen->card()->geometry().translated(
            screen->card()->parentWidget()->mapTo(screen, QPoint()));
        const QRect brand = screen->brand()->geometry().translated(
            screen->brand()->parentWidget()->mapTo(screen, QPoint()));
        // Side by side, an overlap of just under 20 is tolerated: with the brand's right edge at
        // 500, the card must start beyond 480. Stacked, no overlap is allowed.
        if (twoColumns)
            QVERIFY(card.left() > brand.right() - 20);  // beside the brand
        else
            QVERIFY(card.top() > brand.bottom());  // under it
    }

    void starsTwinkleAfterTheirDelay()
    {
        LoginScreen *screen = open();
        const QList<signin::Star *> stars = screen->brand()->stars();
        QCOMPARE(stars.at(1)->props().delayMs, 900);
        QCOMPARE(stars.at(2)->props().delayMs, 1700);
        // The star's size follows the title's: 0.26 of 58 is 15.08.
        QCOMPARE(stars.at(0)->props().size, 0.26 * 58);
        settle();
        m_app->clock->advance(100);
        QVERIFY(stars.at(0)->twinkle() && stars.at(0)->twinkle()->isRepeating());
        // A star has no twinkle animation until its delay is over. Only 100 ms have passed, and
        // this one waits 1700.
        QVERIFY(!stars.at(2)->twinkle());
        // Brings the total to 1800 ms, just past the longest delay.
        m_app->clock->advance(1700);
        QVERIFY(stars.at(2)->twinkle() && stars.at(2)->twinkle()->isRepeating());
        m_app->clock->advance(1300);
        // The upper bound is strict: an opacity of exactly 1.0 would mean that the star is not
        // moving.
        QVERIFY(stars.at(0)->opacity() >= 0.45 && stars.at(0)->opacity() < 1.0);

        // Under reduce motion the stars stand still, fully opaque.
        MediaScope::attach(m_window->host())->setReduceMotion(true);
        settle();
        // Each star is rebuilt before it is read, so that the changed setting has reached it.
        for (signin::Star *star : stars) {
            star->ensureBuilt();
            QCOMPARE(star->opacity(), 1.0);
        }
    }

    // The glow's disc is drawn on the pool from its build; one made for the
    // diameter it had before is not what it shows.
    void glowShowsTheDiscOfItsDiameter()
    {
        // The diameter changes right after the first build, with no wait between, so the drawing
        // for 160 may still be under way when the one for 220 is asked for.
        signin::Glow glow({.diameter = 160});
        glow.ensureBuilt();
        glow.setDiameter(220);
        glow.ensureBuilt();
        const QImage painted = glow.renderPainted(1.0);
        QCOMPARE(painted.size(), QSize(220, 220));
        QVERIFY(qAlpha(painted.pixel(110, 110)) > 0);  // the centre
        // This point lies 90 from the centre at 110, inside the radius of 110 but outside the 80
        // of the old disc. A leftover 160 disc would be transparent here, whether centred or drawn
        // from the top left.
        QVERIFY(qAlpha(painted.pixel(200, 110)) > 0);  // past where a 160 disc ends
        QCOMPARE(qAlpha(painted.pixel(2, 2)), 0);      // the corner, outside the disc
    }

    // The two scales enclose the switch: at 1.4 the button still fits inside the code field, at
    // 1.5 it moves out. Going back down also proves that the move can be undone.
    void largeTextPutsTheSendButtonUnderTheCode()
    {
        LoginScreen *screen = open();
        QVERIFY(!screen->sendButtonBelow());
        QCOMPARE(screen->sendCodeButton()->parentWidget(), screen->codeField()->props().trailing);
        MediaScope::attach(m_window->host())->setTextScale(1.5);
        settle();
        screen->ensureBuilt();
        QVERIFY(screen->sendButtonBelow());
        QVERIFY(!screen->codeField()->isAncestorOf(screen->sendCodeButton()));
        MediaScope::attach(m_window->host())->setTextScale(1.4);
        settle();
        screen->ensureBuilt();
        QVERIFY(!screen->sendButtonBelow());
        QVERIFY(screen->codeField()->isAncestorOf(screen->sendCodeButton()));
    }

    void keyboardHidesTheGuide()
    {
        LoginScreen *screen = open();
        QVERIFY(screen->guide()->isVisible());
        QVERIFY(screen->mascot()->isVisible());
        // The inset stands for the space an on-screen keyboard takes. Setting it back to 0 must
        // bring the guide and the mascot back.
        screen->setBottomInset(300);
        screen->ensureBuilt();
        QVERIFY(!screen->guide()->isVisible());
        QVERIFY(!screen->mascot()->isVisible());
        screen->setBottomInset(0);
        screen->ensureBuilt();
        QVERIFY(screen->guide()->isVisible());
        QVERIFY(screen->mascot()->isVisible());
    }

    void oneCodeRequestAndOneCountdown()
    {
        // A double tap asks once and counts the full 60 seconds once.
        LoginScreen *screen = open();
        type(screen->phoneEdit(), kPhone);
        screen->ensureBuilt();
        // Both presses come before any rebuild, so the button is not yet disabled and the screen
        // itself has to refuse the second one.
        pressSend(screen);
        pressSend(screen);
        settle();
        QCOMPARE(kidToastTexts(screen).size(), 1);
        // The steps of 30, 29 and 1 seconds add up to 60. Two countdowns running together would
        // already be near zero at the first check.
        m_app->clock->advance(30 * 1000);
        QCOMPARE(screen->countdown(), 30);
        m_app->clock->advance(29 * 1000);
        QCOMPARE(screen->countdown(), 1);
        m_app->clock->advance(1000);
        QCOMPARE(screen->countdown(), 0);
    }

    void oneCodeRequestWhileTheServerIsAsked()
    {
        useBackend();
        m_app->family->holdPaths.insert(QStringLiteral("/auth/sms"));
        LoginScreen *screen = open();
        type(screen->phoneEdit(), kPhone);
        screen->ensureBuilt();
        // The callback is kept from before the request, because the rebuilt button is disabled and
        // could not deliver the second tap.
        const auto send = screen->sendCodeButton()->props().onTap;
        QVERIFY(send);
        send();
        screen->ensureBuilt();
        QVERIFY(screen->sending());
        QVERIFY(!screen->sendCodeButton()->isEnabledButton());
        QVERIFY(!screen->codeReady());
        send();  // a second tap that arrived before the button was rebuilt
        // The server has to be holding the request before it is released; releasing earlier would
        // let nothing go.
        QTRY_COMPARE(m_app->family->server().heldCount(), 1);
        m_app->family->server().releaseHeld();
        QTRY_COMPARE(screen->countdown(), 60);
        QVERIFY(!screen->sending());
        settle();
        // Counted after settle(), so that a second request still on its way would show up.
        QCOMPARE(m_app->family->server().requestsTo("POST", QStringLiteral("/auth/sms")).size(), 1);
    }

    // The server accepts the code, but a token that cannot be stored must not leave a
    // half-finished sign-in: the state stays signed out and the API client has no token.
    void tokenThatCannotBeKeptIsNoSignIn()
    {
        useBackend();
        m_app->platform->secureStore().setFailing(true);
        LoginScreen *screen = open();
        fill(screen, kPhone, m_app->family->smsCode, true, true);
        tap(screen->loginButton());
        QTRY_VERIFY(
            kidToastTexts(screen).contains(QStringLiteral("登录信息无法保存到系统钥匙串，请确认钥匙串可用后再试。")));
        screen->ensureBuilt();
        QVERIFY(!screen->busy());
        QVERIFY(screen->loginButton()->isEnabledButton());
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/login"));
        QVERIFY(!m_app->state->signedIn());
        QVERIFY(!m_app->api->token());

        // With a working store the same page signs in.
        m_app->platform->secureStore().setFailing(false);
        // The form is still filled in, so one tap is enough. The fake server keeps its PIN here
        // and has been given no child, hence the child page.
        tap(screen->loginButton());
        QTRY_COMPARE(m_window->router()->currentPath(), QStringLiteral("/onboarding/child"));
        QVERIFY(m_app->state->signedIn());
    }
};

PELLORIA_TEST(TestLoginScreen)

}  // namespace tst_login_screen

#include "tst_login_screen.moc"
