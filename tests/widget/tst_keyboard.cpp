// The keyboard in a painted window: Tab in reading order, Enter and Space
// act, the focus ring shows only for keyboard focus, Escape and the back
// mouse button press the page's back control, and the sign-in page completes
// without the mouse.
#include "screens/onboarding/login_screen.h"

#include "app/router.h"
#include "data/app_state.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/keyboard_navigation.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/adult_round_button.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "window_composition.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace tst_keyboard {

namespace {

// Work done in one pass, such as a layout or a focus change, can post more events for the next, so
// several passes are made before anything is checked.
void keySettle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// This is the focus the window itself remembers, which stays set while the window is inactive,
// unlike QApplication::focusWidget().
QWidget *focused(QWidget *window)
{
    return window->focusWidget();
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // With nothing focused yet the key goes to the window itself, which is how the first Tab and a
    // page-wide Escape are sent.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key, mods);
    keySettle();
}

// The label of the control the widget belongs to (an editor: its field's).
QString nameOf(QWidget *widget)
{
    // A missing focus gives a readable name, so a failed comparison prints it instead of crashing.
    if (!widget)
        return QStringLiteral("<none>");
    // Focus often sits on an inner editor that has no label of its own. The walk up the parents
    // stops at the nearest widget with semantics, so the QLineEdit inside an AdultField is named
    // after the field.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (const Semantics::Props *node = Semantics::of(w))
            return node->label;
    }
    return widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
}

}  // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    // Rows are matched loosely: tops at 20 and 26 make one row, and so do 200 and 206. Sorting by
    // height alone would put 右下 at 200 before 左下 at 206, while the expected order reads each row
    // from left to right.
    void tabFollowsReadingOrderAndKeysAct()
    {
        QWidget window;
        window.resize(600, 400);
        QStringList tapped;
        // Made in an order unlike the reading order.
        const QList<std::pair<QString, QPoint>> buttons{{QStringLiteral("右下"), {320, 200}},
                                                        {QStringLiteral("左上"), {20, 20}},
                                                        {QStringLiteral("左下"), {20, 206}},
                                                        {QStringLiteral("右上"), {320, 26}}};
        for (const auto &[label, at] : buttons) {
            auto *b = new AdultButton({.label = label, .onTap = [&tapped, label] { tapped << label; }}, &window);
            b->setGeometry(QRect(at, QSize(200, 56)));
        }
        // Without an onTap the button cannot act, so it must be absent from the reading order and
        // is never reached by Tab.
        auto *off = new AdultButton({.label = QStringLiteral("不可用")}, &window);
        off->setGeometry(20, 300, 200, 56);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        keySettle();

        const QList<QWidget *> order = KeyboardNavigation::readingOrder(&window);
        QStringList names;
        for (QWidget *w : order)
            names << nameOf(w);
        QCOMPARE(names, (QStringList{"左上", "右上", "左下", "右下"}));

        // Nothing is focused yet, so the first Tab enters at the start of the order.
        press(&window, Qt::Key_Tab);
        QCOMPARE(nameOf(focused(&window)), QStringLiteral("左上"));
        QVERIFY(KeyboardNavigation::focusRing(&window));
        press(&window, Qt::Key_Tab);
        QCOMPARE(nameOf(focused(&window)), QStringLiteral("右上"));
        press(&window, Qt::Key_Backtab);
        QCOMPARE(nameOf(focused(&window)), QStringLiteral("左上"));
        press(&window, Qt::Key_Backtab);  // wraps round
        QCOMPARE(nameOf(focused(&window)), QStringLiteral("右下"));

        // The focus is on 右下 after wrapping backwards. Return and Space each press it, Tab wraps
        // forward to 左上, and the keypad's Enter presses that, which gives the three entries below.
        press(&window, Qt::Key_Return);
        press(&window, Qt::Key_Space);
        press(&window, Qt::Key_Tab);
        press(&window, Qt::Key_Enter);
        QCOMPARE(tapped, (QStringList{"右下", "右下", "左上"}));

        // The focused button stops acting (a countdown, say): Tab goes on from its place.
        auto *first = static_cast<AdultButton *>(order.at(0));
        QCOMPARE(focused(&window), first);
        first->setProps({.label = QStringLiteral("左上")});
        // Applies the new properties now, so that the focus policy is up to date for the next
        // check and the next Tab.
        first->ensureBuilt();
        QCOMPARE(first->focusPolicy(), Qt::NoFocus);
        press(&window, Qt::Key_Tab);
        QCOMPARE(nameOf(focused(&window)), QStringLiteral("右上"));
        // Gives the button its action back, so the composed window below shows it as a working
        // control.
        first->setProps({.label = QStringLiteral("左上"), .onTap = [&tapped] { tapped << QStringLiteral("左上"); }});
        first->ensureBuilt();

        // The ring shows in the composed window, around the focused control.
        const ComposedWindow composed = composeWindow(&window, QStringLiteral("keyboard.focus-ring"));
        QVERIFY2(composed.allControlsShow(), qPrintable(composed.failureMessage()));
        QWidget *ring = KeyboardNavigation::focusRing(&window);
        QVERIFY(ring);
        // geometry() is relative to the parent, so this comparison holds only while the ring and
        // the button share one.
        QVERIFY(ring->geometry().contains(focused(&window)->geometry()));
        QVERIFY(!ring->geometry().contains(off->geometry().center()));

        // A mouse press takes no focus and hides no ring it did not ask for;
        // focus given by a click-like reason shows no ring.
        focused(&window)->clearFocus();
        keySettle();
        QVERIFY(!KeyboardNavigation::focusRing(&window));
        // Index 2 is 左下. The widget does take the focus here; the reason passed with it is what
        // keeps the ring away.
        order.at(2)->setFocus(Qt::MouseFocusReason);
        keySettle();
        QVERIFY(!KeyboardNavigation::focusRing(&window));
    }

    void scrolledContentReadsAsOneBlock()
    {
        // A list in a scroll view over a bar fixed under it (the parent area's tabs).
        QWidget window;
        window.resize(400, 300);
        auto *scroll = new QScrollArea(&window);
        scroll->setGeometry(0, 0, 400, 220);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        // Six rows of at least 80 make the list 480 or taller in a view of 220, so there is
        // something to scroll. Unscrolled, 行4 starts at 240 or lower, below the tab's top at 236,
        // and an order by window position would put the tab in the middle of the list.
        for (int i = 1; i <= 6; ++i) {
            auto *row = new AdultButton({.label = QStringLiteral("行%1").arg(i), .onTap = [] {}});
            row->setMinimumHeight(80);
            column->addWidget(row);
        }
        // The scroll area takes ownership of the list, which was made without a parent.
        scroll->setWidget(list);
        auto *tab = new AdultButton({.label = QStringLiteral("标签"), .onTap = [] {}}, &window);
        tab->setGeometry(10, 236, 200, 56);
        window.show();
        keySettle();
        const QStringList expected{"行1", "行2", "行3", "行4", "行5", "行6", "标签"};
        // The order must be the same at the top and at the very end, so rows scrolled out of view
        // still count and keep their places before the tab.
        for (const int scrolled : {0, 1}) {
            scroll->verticalScrollBar()->setValue(scrolled ? scroll->verticalScrollBar()->maximum() : 0);
            keySettle();
            QStringList names;
            for (QWidget *w : KeyboardNavigation::readingOrder(&window))
                names << nameOf(w);
            QCOMPARE(names, expected);
        }
    }

    void escapeAndBackButtonGoBack()
    {
        QWidget window;
        window.resize(400, 300);
        int backs = 0;
        auto *back = new AdultRoundButton(
            {.icon = KI::back, .label = QStringLiteral("返回"), .onTap = [&] { ++backs; }}, &window);
        back->move(10, 10);
        KeyboardNavigation::markBackControl(back);
        auto *field = new AdultField({.label = QStringLiteral("名字")}, &window);
        field->setGeometry(10, 80, 300, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        keySettle();

        // Marking alone makes the button findable from its window; Escape and the mouse's back
        // button are expected to press this same control.
        QCOMPARE(KeyboardNavigation::backControl(&window), back);
        press(&window, Qt::Key_Escape);
        QCOMPARE(backs, 1);
        // Also from inside a field.
        field->findChild<QLineEdit *>()->setFocus(Qt::TabFocusReason);
        press(&window, Qt::Key_Escape);
        QCOMPARE(backs, 2);
        // The point lies below the field, which ends at 160, and far from the button, so the press
        // works for the whole page and not by hitting the control. It counts on the press, with no
        // release sent.
        QTest::mousePress(&window, Qt::BackButton, {}, QPoint(200, 250));
        QCOMPARE(backs, 3);

        // Hidden back control: Escape does nothing.
        back->hide();
        press(&window, Qt::Key_Escape);
        QCOMPARE(backs, 3);
    }

    void signInWithTheKeyboardAlone()
    {
        // The clock, state and router are declared before the window, so they outlive it and the
        // screen in it.
        FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        Clock::setInstance(&clock);
        FakePlatform platform;
        AppState state(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(state.load()).ok());
        Router::Config config;
        // The routes have no page to create: the router just keeps the current path, which is what
        // the end of the test reads.
        for (const char *path :
             {"/onboarding/login", "/onboarding/pin", "/onboarding/child", "/child/home", "/parent/settings/about"}) {
            const QString name = QString::fromLatin1(path);
            config.routes.append(
                {name, [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; }});
        }
        config.initialLocation = QStringLiteral("/onboarding/login");
        Router router(config);
        router.start();

        QWidget window;
        window.resize(1280, 810);
        MediaScope::attach(&window)->setSize(QSizeF(1280, 810));
        // State and router are attached to the window before the screen is made, so the screen has
        // them from the start.
        RootScope *scope = RootScope::attach(&window);
        scope->setAppState(&state);
        scope->setNavigator(&router);
        auto *screen = new LoginScreen(&window);
        screen->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        keySettle();
        screen->ensureBuilt();
        keySettle();

        // Reading order: the fields and buttons of the card, then the links under it.
        QStringList names;
        for (QWidget *w : KeyboardNavigation::readingOrder(&window))
            names << nameOf(w);
        const QStringList expected{QStringLiteral("手机号"), QStringLiteral("验证码"),
                                   Semantics::of(screen->termsCheck())->label,
                                   Semantics::of(screen->voiceCheck())->label};
        // Other controls may stand between the expected ones; what counts is that their positions
        // rise. A missing name gives -1, which is never above last, so it fails as well.
        qsizetype last = -1;
        for (const QString &name : expected) {
            const qsizetype at = names.indexOf(name);
            QVERIFY2(at > last, qPrintable(names.join(QStringLiteral(" | "))));
            last = at;
        }

        // Tabs until the focus is on the target or inside it, and gives up after 20 presses so
        // that an unreachable control fails instead of looping. Since any descendant counts, a
        // target that holds several controls can match too early: with the send button focused,
        // the whole code field would already pass, so the editor is asked for instead.
        const auto tabTo = [&](QWidget *target) {
            for (int i = 0; i < 20 && focused(&window) != target && !target->isAncestorOf(focused(&window)); ++i)
                press(&window, Qt::Key_Tab);
            return focused(&window) == target || target->isAncestorOf(focused(&window));
        };
        QVERIFY(tabTo(screen->phoneField()));
        QTest::keyClicks(focused(&window), QStringLiteral("13800000000"));
        QVERIFY(tabTo(screen->sendCodeButton()));
        press(&window, Qt::Key_Return);
        // The fake clock has not moved since the press, so the countdown still shows its full 60.
        QCOMPARE(screen->countdown(), 60);
        // The code field holds the send button too: type into its edit.
        QVERIFY(tabTo(screen->codeEdit()));
        QTest::keyClicks(focused(&window), QStringLiteral("0000"));
        QVERIFY(tabTo(screen->termsCheck()));
        press(&window, Qt::Key_Space);
        QVERIFY(tabTo(screen->voiceCheck()));
        press(&window, Qt::Key_Space);
        screen->ensureBuilt();
        // Number, code and both ticks have all been entered by keyboard at this point, and the
        // form must accept them before the login button is looked for.
        QVERIFY(screen->valid());
        QVERIFY(tabTo(screen->loginButton()));
        QVERIFY_COMPOSED(&window, QStringLiteral("keyboard.login.focused"));
        press(&window, Qt::Key_Return);
        // Signing in may finish after the key press returns, so the path is polled instead of read
        // once.
        QTRY_COMPARE(router.currentPath(), QStringLiteral("/onboarding/pin"));
        QVERIFY(state.signedIn());
        // The screen goes while the fake clock is still installed, so nothing in it is left to use
        // the clock after the reset. The reset in turn must come before the local clock is
        // destroyed, or the global pointer would dangle.
        delete screen;
        Clock::setInstance(nullptr);
    }
};

PELLORIA_TEST(TestKeyboard)

}  // namespace tst_keyboard

#include "tst_keyboard.moc"
