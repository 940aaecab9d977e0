// The first run in the real window, as a parent and a child go through it in
// demonstration mode: the sign-in page in each arrangement, About and the way
// back, the PIN, the child's profile and meeting the guide, each state
// composed with every visible control checked, and each page worked with the
// keyboard alone (Tab in reading order, Enter and Space, the focus ring,
// Escape back).
#include "screens/onboarding/intro_screen.h"
#include "screens/onboarding/login_screen.h"
#include "screens/onboarding/profile_screen.h"
#include "screens/parent/about_screen.h"

#include "keyboard_demo_window.h"
#include "test_runner.h"
#include "ui/keyboard_navigation.h"
#include "ui/media_scope.h"
#include "widgets/adult_field.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "window_composition.h"

#include <QLineEdit>
#include <QTest>

namespace tst_first_run_windows {

namespace {

// Labels are matched as whole strings in the Tab round, so these two must stay equal to what the
// consent checks on the sign-in page report.
const QString kFirstRunTerms = QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则");
const QString kFirstRunVoice = QStringLiteral("我单独同意采集孩子语音，用于生成故事");

}  // namespace

// Each test makes its own KeyboardDemoWindow, so pages and app state don't carry over between
// tests or data rows. The helpers use QVERIFY, which returns from the helper only: after a failure
// in one of them the calling test still runs on.
class TestFirstRunWindows : public QObject
{
    Q_OBJECT

private:
    // Tab goes round the page's controls in reading order, each showing the
    // focus ring, and reaches the expected ones in this order.
    static void checkTabRound(KeyboardDemoWindow &app, const QStringList &expected)
    {
        // The fault comes back as text, empty when the round is as expected, so it serves both as
        // the condition and as the failure message.
        const QString fault = app.tabRoundFault(expected);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Expects the sign-in page to be open with empty fields and leaves it valid but not submitted;
    // the caller presses the login button itself. The order matters: the number comes first,
    // because the code button can't be reached with Tab before it.
    static void fillSignIn(KeyboardDemoWindow &app, LoginScreen *login)
    {
        QVERIFY(app.tabTo(login->phoneField()));
        app.type(QStringLiteral("13800000000"));
        QVERIFY(app.tabTo(login->sendCodeButton()));
        app.key(Qt::Key_Return);
        // No time is advanced between the key press and this check, so the countdown must still
        // stand at its full value.
        QCOMPARE(login->countdown(), LoginScreen::kResendSeconds);
        QVERIFY(app.tabTo(login->codeEdit()));
        app.type(QStringLiteral("0000"));
        QVERIFY(app.tabTo(login->termsCheck()));
        app.key(Qt::Key_Space);
        QVERIFY(app.tabTo(login->voiceCheck()));
        app.key(Qt::Key_Space);
        login->ensureBuilt();
        QVERIFY(login->valid());
    }

    // Works the PIN page's own digit buttons instead of typing: each digit is looked up by its
    // label and pressed with Return. "2580" is four rounds of Tab and Return, for 2, 5, 8 and 0.
    static void typePinByKeys(KeyboardDemoWindow &app, const QString &pin)
    {
        for (const QChar digit : pin) {
            QVERIFY2(app.tabTo(QString(digit)), qPrintable(QStringLiteral("key ") + digit));
            app.key(Qt::Key_Return);
        }
        // Gives the page time to take in a full entry, since firstRunByKeyboard starts the next
        // one directly after this returns.
        app.advance(1000);
    }

private slots:
    // The setting is shared by the whole process and other test classes change it, so it is set
    // before each test. With motion on, the tests advance the clock after a page change before
    // they look at the new page.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    // Only the 1280 by 800 window gets two columns. Being wider than tall isn't enough for that:
    // 844 by 390 is landscape and still has one.
    void signInArrangements_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("twoColumns");
        QTest::newRow("tablet") << QSize(1280, 800) << true;
        QTest::newRow("tablet-portrait") << QSize(834, 1194) << false;
        QTest::newRow("phone") << QSize(390, 844) << false;
        QTest::newRow("phone-landscape") << QSize(844, 390) << false;
    }

    // The page is composed and checked twice in each arrangement, empty and filled in, since the
    // filled page has more controls in reach.
    void signInArrangements()
    {
        QFETCH(QSize, size);
        QFETCH(bool, twoColumns);
        // The row's tag ends the name of each composition, as in "firstrun.login.phone-landscape",
        // which keeps the rows apart.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        KeyboardDemoWindow app;
        app.open(QStringLiteral("/onboarding/login"), size);
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        QCOMPARE(login->twoColumns(), twoColumns);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.login.") + tag);

        // The two buttons stay out of the round until the fields allow them.
        checkTabRound(app, {QStringLiteral("手机号"), QStringLiteral("验证码"), kFirstRunTerms, kFirstRunVoice,
                            QStringLiteral("App 备案号\n待填正式备案号")});
        fillSignIn(app, login);
        // Reaching this button is itself a check: it joins the Tab round only once the fields and
        // both consents are in order.
        QVERIFY(app.tabTo(login->loginButton()));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.login.filled.") + tag);
    }

    // "App 备案号" pushes About over the sign-in page; its back control and
    // Escape return to the same page, drawn whole (the code button too).
    void aboutAndBackToSignIn_data()
    {
        // Both ways back are tried in the tablet window; the two narrower windows take one each.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("tablet, back control") << QSize(1280, 800) << false;
        QTest::newRow("tablet, escape") << QSize(1280, 800) << true;
        QTest::newRow("phone, back control") << QSize(390, 844) << false;
        QTest::newRow("tablet-portrait, escape") << QSize(834, 1194) << true;
    }

    void aboutAndBackToSignIn()
    {
        QFETCH(QSize, size);
        QFETCH(bool, byEscape);
        // Makes the tag fit for a composition name: "tablet, back control" becomes "tablet-back
        // control", then "tablet-back-control". The comma has to go first; with the spaces
        // replaced first, ", " would no longer match and the comma would stay in the name.
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QStringLiteral(", "), QStringLiteral("-"))
                                .replace(u' ', u'-');
        KeyboardDemoWindow app;
        app.open(QStringLiteral("/onboarding/login"), size);
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        QVERIFY(app.tabTo(login->phoneField()));
        app.type(QStringLiteral("13800000000"));
        // The code button is ready but not pressed, so no countdown is running when the page is
        // left. This is the state that must be found again after About.
        QVERIFY(login->codeReady());

        QVERIFY(app.tabTo(login->filingButton()));
        app.key(Qt::Key_Return);
        QCOMPARE(app.path(), QStringLiteral("/parent/settings/about"));
        // The path is compared straight after the key, but the screen and its composition only
        // after this pause, when the change of page has had time to end.
        app.advance(400);
        QVERIFY(app.screenAs<AboutScreen>());
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.about.") + tag);
        checkTabRound(app, {QStringLiteral("返回")});

        if (byEscape) {
            app.key(Qt::Key_Escape);
        } else {
            QVERIFY(app.tabTo(QStringLiteral("返回")));
            app.key(Qt::Key_Space);
        }
        QCOMPARE(app.path(), QStringLiteral("/onboarding/login"));
        app.advance(400);
        // Compares pointers: the page that comes back must be the very object that was left, not a
        // new one filled with the same number.
        QCOMPARE(app.screenAs<LoginScreen>(), login);
        QCOMPARE(login->phoneEdit()->text(), QStringLiteral("13800000000"));
        QVERIFY(login->sendCodeButton()->isVisible());
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.login.after-about.") + tag);

        // And once more there and back.
        QVERIFY(app.tabTo(login->filingButton()));
        // Key_Enter is the key on the number pad, where the first visit used Key_Return; both have
        // to press the button.
        app.key(Qt::Key_Enter);
        app.advance(400);
        app.key(Qt::Key_Escape);
        app.advance(400);
        QCOMPARE(app.path(), QStringLiteral("/onboarding/login"));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.login.after-about-twice.") + tag);
    }

    // Opened with the mouse, About shows no focus ring, though Qt passes the
    // focus on from the page left "by Tab".
    void aboutByMouseShowsNoRing()
    {
        KeyboardDemoWindow app;
        app.open(QStringLiteral("/onboarding/login"), QSize(1280, 800));
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        // Focus has to come from the mouse here, so that the page is left with a focused field but
        // no ring showing.
        QTest::mouseClick(login->phoneEdit(), Qt::LeftButton);
        app.settle();
        QVERIFY(login->phoneEdit()->hasFocus());
        QVERIFY(!KeyboardNavigation::focusRing(app.root.get()));
        QWidget *filing = login->filingButton();
        // QTest sends the click to the widget it is given, without looking for what lies under the
        // pointer. Taking the child at the button's centre makes the press arrive where a real one
        // would; childAt returns null if there is none, and then the button itself is clicked.
        QWidget *target = filing->childAt(filing->rect().center());
        QTest::mouseClick(target ? target : filing, Qt::LeftButton, {}, (target ? target : filing)->rect().center());
        app.advance(400);
        QCOMPARE(app.path(), QStringLiteral("/parent/settings/about"));
        QVERIFY(!KeyboardNavigation::focusRing(app.root.get()));
        // The keyboard brings it back, also where there is one control only.
        app.key(Qt::Key_Tab);
        QCOMPARE(app.focusedLabel(), QStringLiteral("返回"));
        QVERIFY(KeyboardNavigation::focusRing(app.root.get()));
    }

    // A fresh start to the child home route with the keyboard alone, each
    // page composed on the way.
    void firstRunByKeyboard()
    {
        KeyboardDemoWindow app;
        app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        // With nobody signed in, the route asked for gives way to the sign-in page.
        QCOMPARE(app.path(), QStringLiteral("/onboarding/login"));
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        fillSignIn(app, login);
        QVERIFY(app.tabTo(login->loginButton()));
        app.key(Qt::Key_Return);
        // Polled rather than compared once, because signing in may take some turns of the event
        // loop to finish.
        QTRY_COMPARE(app.path(), QStringLiteral("/onboarding/pin"));
        app.advance(400);

        // The same PIN is entered twice, and only then is the next page expected.
        typePinByKeys(app, QStringLiteral("2580"));
        typePinByKeys(app, QStringLiteral("2580"));
        QTRY_COMPARE(app.path(), QStringLiteral("/onboarding/child"));
        app.advance(400);

        auto *profile = app.screenAs<ProfileScreen>();
        QVERIFY(profile);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.profile.empty"));
        // The button that saves the profile is missing from this round because no name has been
        // typed yet.
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("孩子昵称"), QStringLiteral("3–5 岁"),
                            QStringLiteral("6–8 岁")});
        QVERIFY(app.tabTo(profile->nameField()));
        // The spaces around the name are deliberate: the profile must be accepted with them, and
        // the saved nickname is compared without them further down.
        app.type(QStringLiteral("  乐乐 "));
        QVERIFY(profile->canSave());
        // The name alone brings in the fifth control; the test presses neither of the age choices.
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("孩子昵称"), QStringLiteral("3–5 岁"),
                            QStringLiteral("6–8 岁"), QStringLiteral("和灯灯见面")});
        QVERIFY(app.tabTo(QStringLiteral("和灯灯见面")));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.profile.filled"));
        app.key(Qt::Key_Return);
        QTRY_COMPARE(app.path(), QStringLiteral("/onboarding/intro"));
        // value(0) gives a default entry when the list is empty, so a child that was not saved
        // shows up as a failed comparison and not as an access out of range.
        QCOMPARE(app.state->children().value(0).nickname, QStringLiteral("乐乐"));
        app.advance(400);

        auto *intro = app.screenAs<IntroScreen>();
        QVERIFY(intro);
        QCOMPARE(intro->step(), IntroScreen::Step::hello);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.intro.hello"));
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("试着说一句"), QStringLiteral("跳过")});

        QVERIFY(app.tabTo(QStringLiteral("试着说一句")));
        app.key(Qt::Key_Space);
        QCOMPARE(intro->step(), IntroScreen::Step::listening);
        app.advance(1500);
        // At least one level must have left its rest. If all kLevelCount levels were still
        // resting, the count would equal kLevelCount and the check would fail.
        QVERIFY(intro->levels().count(IntroScreen::kRestingLevel) < IntroScreen::kLevelCount);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.intro.listening"));
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("结束录音"), QStringLiteral("跳过")});

        QVERIFY(app.tabTo(QStringLiteral("结束录音")));
        app.key(Qt::Key_Return);
        QTRY_COMPARE(intro->step(), IntroScreen::Step::reply);
        app.advance(400);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.intro.reply"));
        // In the reply step the way to skip is gone; only going back and going on remain.
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("去讲故事")});

        QVERIFY(app.tabTo(QStringLiteral("去讲故事")));
        app.key(Qt::Key_Return);
        QCOMPARE(app.path(), QStringLiteral("/child/home"));
        QVERIFY(app.state->intro());
    }

    // Signs in and adds the child through the state, so the intro page opens directly. The
    // permission is taken away before the page opens, and the refusal shows only when the child
    // tries to speak.
    void introWithoutTheMicrophone()
    {
        KeyboardDemoWindow app;
        app.signIn();
        app.state->addChild(QStringLiteral("乐乐"), AgeBucket::younger, QStringLiteral("🐻"));
        app.state->setDemoMicPermission(false);
        app.open(QStringLiteral("/onboarding/intro"), QSize(1280, 800));
        QVERIFY(app.tabTo(QStringLiteral("试着说一句")));
        app.key(Qt::Key_Return);
        auto *intro = app.screenAs<IntroScreen>();
        QVERIFY(intro);
        QTRY_COMPARE(intro->step(), IntroScreen::Step::denied);
        app.advance(400);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.intro.denied"));
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("请家长帮忙"), QStringLiteral("跳过")});
        QVERIFY(app.tabTo(QStringLiteral("请家长帮忙")));
        app.key(Qt::Key_Return);
        // Compares the whole location, not just the path, because the place to go after the gate
        // is carried in the query.
        QCOMPARE(app.root->router()->currentLocation().toString(), QStringLiteral("/gate?destination=mic-settings"));
    }

    // About opened on its own (from the parent's settings, nothing below it)
    // goes back by who is there: the privacy page while parent access is
    // open; the child's home once it has closed on the clock while About was
    // shown; the sign-in page when nobody is signed in.
    void aboutBackByWhoIsThere_data()
    {
        // "lapsed" has a meaning only for a signed-in parent, so the signed-out row leaves it
        // false.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("lapsed");
        QTest::addColumn<QString>("to");
        QTest::newRow("signed-in-parent-open") << true << false << QStringLiteral("/parent/settings/privacy");
        QTest::newRow("signed-in-parent-lapsed") << true << true << QStringLiteral("/child/home");
        QTest::newRow("signed-out") << false << false << QStringLiteral("/onboarding/login");
    }

    void aboutBackByWhoIsThere()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, lapsed);
        QFETCH(QString, to);
        KeyboardDemoWindow app;
        // Parent access is opened before the route, so that About is entered with the access
        // already in place.
        if (signedIn) {
            app.signInWithChild();
            app.state->openParentAccess();
        }
        app.open(QStringLiteral("/parent/settings/about"), QSize(960, 640));
        app.advance(400);
        QVERIFY(app.screenAs<AboutScreen>());
        if (lapsed) {
            // Runs the clock one second past the limit, so the check doesn't depend on what
            // happens exactly at it.
            app.advance(AppState::kParentAccessSeconds * 1000 + 1000, 1000);
            QVERIFY(!app.state->parentAccess());
            // The end of parent access must not move the user away from About; it changes only
            // where the back control leads.
            QCOMPARE(app.path(), QStringLiteral("/parent/settings/about"));
        }
        QVERIFY(app.tabTo(QStringLiteral("返回")));
        app.key(Qt::Key_Space);
        app.advance(400);
        QCOMPARE(app.path(), to);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("firstrun.about-back.") + QTest::currentDataTag());
    }

    // Escape presses each page's back control.
    void escapeGoesBack_data()
    {
        // Here the child is signed in but parent access is never opened, so About leads to the
        // child's home, as in the lapsed row above.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("intro") << QStringLiteral("/onboarding/intro") << QStringLiteral("/onboarding/child");
        QTest::newRow("about alone") << QStringLiteral("/parent/settings/about") << QStringLiteral("/child/home");
    }

    void escapeGoesBack()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(from, QSize(1280, 800));
        // Makes sure the route opened as asked; after a redirect the Escape below would be tried
        // on another page.
        QCOMPARE(app.path(), from);
        QVERIFY(KeyboardNavigation::backControl(app.root.get()));
        app.key(Qt::Key_Escape);
        QCOMPARE(app.path(), to);
    }
};

PELLORIA_TEST(TestFirstRunWindows)

}  // namespace tst_first_run_windows

#include "tst_first_run_windows.moc"
