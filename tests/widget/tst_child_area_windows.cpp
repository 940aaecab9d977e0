// The child home, the rest screen and the parent gate in the real window of
// the demonstration mode, worked as a child and a parent would with the
// keyboard alone: Tab in reading order with the focus ring, Enter and Space,
// Escape back; the pickers, the gate's tries and the way from quiet hours to
// extra time, each state composed with every visible control checked.
#include "screens/child/home_screen.h"
#include "screens/child/rest_screen.h"
#include "screens/child/theme_picker.h"
#include "screens/gate/gate_screen.h"

#include "keyboard_demo_window.h"
#include "test_runner.h"
#include "ui/keyboard_navigation.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/mascot.h"
#include "window_composition.h"

#include <QTest>

namespace tst_child_area_windows {

namespace {

// Accessible name of the home's parent entry. It serves three checks: its place in the home's Tab
// order, its absence while the theme picker is open, and the way to the gate.
const QString kChildAreaParent = QStringLiteral("家长入口");

}  // namespace

// Each test builds its own KeyboardDemoWindow, signs in and opens a route, so theme, children and
// gate tries do not carry over between tests or data rows.
class TestChildAreaWindows : public QObject
{
    Q_OBJECT

private:
    // Compares one full Tab round with the expected accessible names; an empty string from
    // tabRoundFault means they agree. QVERIFY2 returns from this helper alone, so after a failure
    // the calling test is marked failed but still runs on.
    static void checkTabRound(KeyboardDemoWindow &app, const QStringList &expected)
    {
        const QString fault = app.tabRoundFault(expected);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Tab to each key of the PIN pad and press it.
    static void typePin(KeyboardDemoWindow &app, const QString &pin)
    {
        // Each character is looked up as the accessible name of a pad key, so "1234" becomes four
        // rounds of Tab and Return.
        for (const QChar digit : pin) {
            QVERIFY2(app.tabTo(QString(digit)), qPrintable(QStringLiteral("key ") + digit));
            app.key(Qt::Key_Return);
        }
        // Callers read the gate's state or the route straight after this, so the time it needs to
        // react to the last digit is given here.
        app.advance(200);
    }

    // Waits out the dialog's entrance with 100 ms to spare; focus and composition are checked once
    // it has settled.
    static void waitForDialog(KeyboardDemoWindow &app) { app.advance(ModalDialog::kEnterMs + 100); }

private slots:
    // The setting is static and outlives a test, so it is put back before each one. The waits in
    // these tests are measured against the dialog's full enter and exit times.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    // The row tags end up in the composition names, for instance "childarea.home.focused.tablet",
    // so renaming a row renames its composition too.
    void homeByKeyboard_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("tablet") << QSize(1280, 800);
        QTest::newRow("tablet-portrait") << QSize(834, 1194);
        QTest::newRow("phone-landscape") << QSize(844, 390);
    }

    void homeByKeyboard()
    {
        QFETCH(QSize, size);
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QStringLiteral("/child/home"), size);
        auto *home = app.screenAs<HomeScreen>();
        QVERIFY(home);
        // The tab list below belongs to the empty variant, so a different variant is reported here
        // rather than as a puzzling order.
        QCOMPARE(home->variant(), HomeVariant::empty);
        checkTabRound(app, {home->themeButton()->accessibleName(), kChildAreaParent, QStringLiteral("做两页小绘本"),
                            QStringLiteral("讲个新故事"), QStringLiteral("书架"), QStringLiteral("收集册")});
        // Focus is moved before composing so that the window is captured with the ring on this
        // button.
        QVERIFY(app.tabTo(QStringLiteral("做两页小绘本")));
        QVERIFY_COMPOSED(app.root.get(),
                         QStringLiteral("childarea.home.focused.") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(app.tabTo(QStringLiteral("书架")));
        app.key(Qt::Key_Space);
        QCOMPARE(app.path(), QStringLiteral("/child/shelf"));
    }

    // "换伙伴": the picker takes the keyboard; a new partner greets again.
    void themePickerByKeyboard()
    {
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        auto *home = app.screenAs<HomeScreen>();
        QVERIFY(home);
        // Choosing a theme may replace the mascot. A QPointer turns null when its object is
        // destroyed, so the comparison further down never works with a dangling address.
        QPointer<Mascot> before = home->mascot();

        QVERIFY(app.tabTo(home->themeButton()));
        app.key(Qt::Key_Return);
        waitForDialog(app);
        auto *picker = app.root->findChild<ThemePicker *>();
        QVERIFY(picker && picker->isVisible());
        // Tab stays inside the picker: cards, style chips, the close button.
        const QStringList order = app.readingOrder();
        QCOMPARE(order.size(), picker->cards().size() + picker->chips().size() + 1);
        // The home is still there behind the dialog; its parent entry missing from the order shows
        // that Tab cannot reach the page below.
        QVERIFY(!order.contains(kChildAreaParent));
        checkTabRound(app, {QStringLiteral("关闭主题选择")});
        QVERIFY(app.tabTo(picker->cards().at(1)));
        // composeWindow is called directly, not through QVERIFY_COMPOSED, because the image itself
        // is needed for the colour probes below.
        const ComposedWindow shown = composeWindow(app.root.get(), QStringLiteral("childarea.theme-picker.focused"));
        QVERIFY2(shown.allControlsShow(), qPrintable(shown.failureMessage()));
        // Each card's paper fills its place in the row, up to its edge.
        for (ThemeCard *card : picker->cards()) {
            // The card's place is mapped to window coordinates and then used as an image position,
            // which relies on one image pixel per logical pixel.
            const QRect box(card->mapTo(app.root.get(), QPoint()), card->size());
            // The probe sits six pixels inside the left edge at half height, where a card whose
            // paper stops short of its edge would show another colour.
            const QColor seen = shown.image.pixelColor(box.left() + 6, box.center().y());
            const QColor paper = card->props().theme.paper();
            // The three channel differences are added up: 10 + 8 + 10 = 28 passes, while 20 + 12 +
            // 10 = 42 fails.
            QVERIFY2(qAbs(seen.red() - paper.red()) + qAbs(seen.green() - paper.green())
                             + qAbs(seen.blue() - paper.blue())
                         < 40,
                     qPrintable(card->props().theme.title() + QStringLiteral(": ") + seen.name()));
        }

        // Escape dismisses it and changes nothing.
        QPointer<ThemePicker> dismissed = picker;
        app.key(Qt::Key_Escape);
        app.advance(ModalDialog::kExitMs + 100);
        // Closing may either delete or just hide the dialog, and both count as dismissed.
        QVERIFY(dismissed.isNull() || !dismissed->isVisible());
        QCOMPARE(app.state->storyTheme(), StoryTheme::bedtime);

        QVERIFY(app.tabTo(home->themeButton()));
        app.key(Qt::Key_Space);
        waitForDialog(app);
        // The picker dismissed by Escape may still exist as a hidden child, and findChild could
        // return that one. The search therefore goes through all pickers and keeps a visible one.
        picker = nullptr;
        for (ThemePicker *candidate : app.root->findChildren<ThemePicker *>()) {
            if (candidate->isVisible())
                picker = candidate;
        }
        QVERIFY(picker);
        QVERIFY(app.tabTo(picker->cards().at(2)));
        app.key(Qt::Key_Return);
        // The wait is longer than after Escape because the new mascot is read next, not just the
        // closed dialog.
        app.advance(ModalDialog::kExitMs + 600);
        QCOMPARE(app.state->storyTheme(), StoryTheme::clouds);
        QVERIFY(home->mascot());
        // Fails in one case only: the mascot from before is still alive and still the one in use.
        QVERIFY(home->mascot() != before.data() || before.isNull());
        QCOMPARE(home->mascot()->theme(), StoryTheme::clouds);
        QVERIFY(home->mascot()->props().greet);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("childarea.home.clouds"));
    }

    void childPickerByKeyboard()
    {
        KeyboardDemoWindow app;
        app.signInWithChild();
        // The second child is added before the home opens, so the chip is built with somebody to
        // switch to.
        app.state->addChild(QStringLiteral("豆豆"), AgeBucket::older, QStringLiteral("🦊"));
        app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        auto *home = app.screenAs<HomeScreen>();
        QVERIFY(home);
        const QString chip = QStringLiteral("当前孩子 乐乐，切换孩子");
        // value(0) yields an empty string for an empty list, so a missing order fails the
        // comparison instead of stopping on an index assertion.
        QCOMPARE(app.readingOrder().value(0), chip);
        QVERIFY(app.tabTo(chip));
        app.key(Qt::Key_Return);
        waitForDialog(app);
        QVERIFY(home->pickerOpen());
        checkTabRound(app, {QStringLiteral("乐乐"), QStringLiteral("豆豆"), QStringLiteral("返回")});
        QVERIFY(app.tabTo(QStringLiteral("豆豆")));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("childarea.child-picker.focused"));
        app.key(Qt::Key_Return);
        app.advance(ModalDialog::kExitMs + 200);
        QVERIFY(!home->pickerOpen());
        // Closing the picker alone would not prove the choice; the state must now hold the second
        // child as the active one.
        QCOMPARE(app.state->activeChild()->nickname, QStringLiteral("豆豆"));
    }

    // "家长入口": two wrong PINs show the tries left, the right one opens the
    // parent area; three wrong ones go back home.
    void parentGateByKeyboard_data()
    {
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<QString>("path");
        // The PINs are typed in order into one gate, and the path is where the app must stand
        // after the last of them.
        QTest::newRow("two wrong, then right")
            << QStringList{"0000", "9999", "1234"} << QStringLiteral("/parent/overview");
        QTest::newRow("three wrong") << QStringList{"0000", "9999", "1111"} << QStringLiteral("/child/home");
    }

    void parentGateByKeyboard()
    {
        QFETCH(QStringList, pins);
        QFETCH(QString, path);
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        QVERIFY(app.tabTo(kChildAreaParent));
        app.key(Qt::Key_Return);
        // The whole location is compared, query included, because the destination decides where
        // the right PIN leads: "parent" to the overview, "extend" back home with extra time.
        QCOMPARE(app.root->router()->currentLocation().toString(), QStringLiteral("/gate?destination=parent"));
        app.advance(400);
        auto *gate = app.screenAs<GateScreen>();
        QVERIFY(gate);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("childarea.gate.entry"));
        // Eleven stops are expected: cancel first, then 1 to 9, with 0 last as on a phone pad.
        QStringList keys{QStringLiteral("取消，回到儿童模式")};
        for (int d = 1; d <= 9; ++d)
            keys << QString::number(d);
        keys << QStringLiteral("0");
        checkTabRound(app, keys);

        // The third pass makes no check on the gate, since by then the app has left it and the
        // pointer may no longer be valid; the path after the loop decides that try.
        for (int i = 0; i < pins.size(); ++i) {
            typePin(app, pins.at(i));
            if (i == 0) {
                QCOMPARE(gate->wrongCount(), 1);
                QVERIFY(gate->error());
                // Asks the static text function with fixed values, not the label on screen: one
                // wrong try out of three leaves two.
                QCOMPARE(GateScreen::statusText(0, true, 1, QStringLiteral("parent")),
                         QStringLiteral("密码不对，还可以试 2 次"));
                QVERIFY_COMPOSED(app.root.get(), QStringLiteral("childarea.gate.wrong"));
            } else if (i == 1) {
                QCOMPARE(gate->wrongCount(), 2);
                // The digits must be cleared after a wrong PIN, or the next four would be added to
                // the old ones.
                QVERIFY(gate->entered().isEmpty());
            }
        }
        QCOMPARE(app.path(), path);
    }

    // Quiet hours: "讲个新故事" opens the rest screen; "请家长帮忙" with the
    // PIN returns home with extra time.
    void quietHoursToExtraTime()
    {
        KeyboardDemoWindow app;
        // The clock is set before signing in and opening the home, so the screen is built within
        // quiet hours; limitReached() below confirms that 21:30 counts as such.
        app.clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(21, 30)));
        app.signInWithChild();
        app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        QVERIFY(app.state->limitReached());
        auto *home = app.screenAs<HomeScreen>();
        QVERIFY(home);
        QVERIFY(app.tabTo(QStringLiteral("讲个新故事")));
        app.key(Qt::Key_Return);
        QCOMPARE(app.path(), QStringLiteral("/child/rest"));
        app.advance(400);
        auto *rest = app.screenAs<RestScreen>();
        QVERIFY(rest);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("childarea.rest"));
        // On a tablet the goodnight line stands on one row.
        QVERIFY(rest->bubble()->width() >= rest->bubble()->sizeHint().width());
        checkTabRound(app, {QStringLiteral("返回"), QStringLiteral("回首页"), QStringLiteral("请家长帮忙")});

        QVERIFY(app.tabTo(QStringLiteral("请家长帮忙")));
        app.key(Qt::Key_Space);
        QCOMPARE(app.root->router()->currentLocation().toString(), QStringLiteral("/gate?destination=extend"));
        app.advance(400);
        typePin(app, QStringLiteral("1234"));
        QCOMPARE(app.path(), QStringLiteral("/child/home"));
        QVERIFY(app.state->extensionActive());
        // The clock was not set back to daytime, so it is the extension that lifts the limit here.
        QVERIFY(!app.state->limitReached());
    }

    void escapeGoesBack_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("rest") << QStringLiteral("/child/rest") << QStringLiteral("/child/home");
        QTest::newRow("gate") << QStringLiteral("/gate?destination=parent") << QStringLiteral("/child/home");
        QTest::newRow("gate for more time")
            << QStringLiteral("/gate?destination=extend") << QStringLiteral("/child/home");
    }

    // Each screen is opened by its route, not through the home's buttons, and Escape must still
    // lead to the home.
    void escapeGoesBack()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(from, QSize(1280, 800));
        // Checked before the key press, so that a screen without a back control is told apart from
        // one whose control leads elsewhere.
        QVERIFY(KeyboardNavigation::backControl(app.root.get()));
        app.key(Qt::Key_Escape);
        QCOMPARE(app.path(), to);
    }
};

PELLORIA_TEST(TestChildAreaWindows)

}  // namespace tst_child_area_windows

#include "tst_child_area_windows.moc"
