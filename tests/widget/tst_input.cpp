/*
 * Sends synthetic mouse and key events, and accessibility calls, to small widgets built inside the
 * tests, and compares counters and records with what should have come through. Taps and keys end
 * in lambdas that count; announcements and haptics end in process-wide records, which are cleared
 * before use because earlier tests share them. The hold tests run on a FakeClock, so their limits
 * are checked to the millisecond. Order matters there: the clock comes first, then the helpers are
 * installed, then the window is built, held and fed input.
 */
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/announcer.h"
#include "ui/haptics.h"
#include "ui/input_settle.h"
#include "ui/key_handler.h"
#include "ui/keyboard_navigation.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace tst_input {

class TestInput : public QObject
{
    Q_OBJECT
private slots:
    // The press lands at (50, 20) in a 100 by 40 box, and a move of up to 18 pixels still makes a
    // tap. (60, 32) is about 15.6 away and passes; (68, 20) is exactly 18 and passes; (69, 20) is
    // 19 and cancels although it is still inside the box. The last row moves 70 down, which is
    // both past the slop and out of the box.
    void tapWithSlopAndCancel_data()
    {
        QTest::addColumn<QPoint>("moveTo");
        QTest::addColumn<bool>("tapped");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("still") << QPoint(50, 20) << true << false;
        QTest::newRow("within slop") << QPoint(60, 32) << true << false;
        QTest::newRow("exactly at slop") << QPoint(68, 20) << true << false;
        QTest::newRow("past slop inside") << QPoint(69, 20) << false << true;
        QTest::newRow("left the box") << QPoint(50, 90) << false << true;
    }
    void tapWithSlopAndCancel()
    {
        QFETCH(QPoint, moveTo);
        QFETCH(bool, tapped);
        QFETCH(bool, cancelled);
        QWidget target;
        target.resize(100, 40);
        int taps = 0;
        auto *tap = new TapHandler(&target, [&] { ++taps; });
        QList<bool> pressed;
        bool wasCancelled = false;
        connect(tap, &TapHandler::pressedChanged, this, [&](bool p) { pressed << p; });
        connect(tap, &TapHandler::cancelled, this, [&] { wasCancelled = true; });
        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(tap->isPressed());
        QTest::mouseMove(&target, moveTo);
        QTest::mouseRelease(&target, Qt::LeftButton, {}, moveTo);
        QCOMPARE(taps, tapped ? 1 : 0);
        QCOMPARE(wasCancelled, cancelled);
        // A tap and a cancelled press both report true and then false, once each, so a pressed
        // look is put back either way and the release after a cancel adds no second false.
        QCOMPARE(pressed, (QList<bool>{true, false}));
        QVERIFY(!tap->isPressed());
    }

    void disabledTapLetsEventsThroughAndHideCancels()
    {
        QWidget target;
        target.resize(100, 40);
        int taps = 0;
        auto *tap = new TapHandler(&target, [&] { ++taps; });
        tap->setEnabled(false);
        QTest::mouseClick(&target, Qt::LeftButton);
        QCOMPARE(taps, 0);
        tap->setEnabled(true);
        target.show();
        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(5, 5));
        // Hiding ends the press at once, without waiting for a release. The widget is shown again
        // before the release arrives, so a count of 0 proves the old press was forgotten, not just
        // that a hidden widget took no input.
        target.hide();
        QVERIFY(!tap->isPressed());
        target.show();
        QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(taps, 0);
    }

    void keysReachTheFocusedPad()
    {
        QWidget window;
        auto *pad = new QWidget(&window);
        QStringList typed;
        int deletes = 0;
        bool enabled = true;
        // The handler's return value says whether it used the key: true for digits and delete
        // keys, false for the rest and for any key once enabled is off. It captures the locals by
        // reference, so it sees enabled change without being installed again.
        KeyHandler::install(
            pad,
            [&](const QKeyEvent &key) {
                if (!enabled)
                    return false;
                if (auto digit = KeyHandler::digitOf(key)) {
                    typed << QString(*digit);
                    return true;
                }
                if (KeyHandler::isDeleteKey(key)) {
                    ++deletes;
                    return true;
                }
                return false;
            },
            true);
        window.show();
        // The result of the wait is ignored, since a test platform may never activate a window.
        // For the same reason the focus check below also accepts the window's own focus widget,
        // which is set even while the window is inactive.
        QVERIFY(QTest::qWaitForWindowActive(&window) || true);
        QCoreApplication::processEvents();
        QCOMPARE(pad->focusPolicy(), Qt::StrongFocus);
        QVERIFY(pad->hasFocus() || QApplication::focusWidget() == pad || pad == window.focusWidget());

        QTest::keyClick(pad, Qt::Key_5, {}, -1);
        // Holding the key: auto-repeats are not taken.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_5, {}, QStringLiteral("5"), true);
        QCoreApplication::sendEvent(pad, &repeat);
        // Backspace and Delete both count as delete keys, which makes 2. A and Return match
        // neither check, so with the repeated 5 dropped typed still holds one entry.
        QTest::keyClick(pad, Qt::Key_Backspace);
        QTest::keyClick(pad, Qt::Key_Delete);
        QTest::keyClick(pad, Qt::Key_A);
        QTest::keyClick(pad, Qt::Key_Return);
        QCOMPARE(typed, QStringList{QStringLiteral("5")});
        QCOMPARE(deletes, 2);
        enabled = false;
        QTest::keyClick(pad, Qt::Key_7);
        QCOMPARE(typed.size(), 1);
    }

    void semanticsRoleLabelStateAndAction()
    {
        QWidget button;
        int taps = 0;
        // No role is given here, yet the interface must report a button, and the label must also
        // reach the widget's plain accessibleName.
        Semantics::set(&button, {.label = QStringLiteral("更多操作"), .onTap = [&] { ++taps; }});
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("更多操作"));
        QCOMPARE(button.accessibleName(), QStringLiteral("更多操作"));
        QVERIFY(!iface->state().disabled);
        QVERIFY(iface->actionInterface());
        // Two routes lead to the same callback: the accessibility press brings taps to 1,
        // Semantics::activate brings it to 2.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
        QVERIFY(Semantics::activate(&button));
        QCOMPARE(taps, 2);

        // Disabled: announced so, no action.
        Semantics::set(&button, {.label = QStringLiteral("更多操作"), .enabled = false, .onTap = [&] { ++taps; }});
        // The interface was fetched before the second set, so it must answer from the current
        // properties and not from those it was made with.
        QVERIFY(iface->state().disabled);
        QVERIFY(iface->actionInterface()->actionNames().isEmpty());
        QVERIFY(!Semantics::activate(&button));
        QCOMPARE(taps, 2);

        // A toggle.
        QWidget round;
        // A plain child widget would normally be listed as an accessible child; it is here so that
        // the count of 0 below means something.
        new QWidget(&round);
        Semantics::set(&round, {.label = QStringLiteral("收藏"), .toggled = false});
        QAccessibleInterface *r = QAccessible::queryAccessibleInterface(&round);
        QVERIFY(r->state().checkable);
        QVERIFY(!r->state().checked);
        QCOMPARE(r->childCount(), 0);  // subtree excluded
    }

    // Qt caches one accessibility interface per object, so a query made before Semantics::set
    // leaves a plain one behind. The next query must still give the new role and label. The test
    // asks again and leaves the first pointer alone, as it may not outlive the change.
    void semanticsSetAfterAPlainInterfaceExisted()
    {
        QWidget w;
        QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(&w);
        QVERIFY(plain);
        Semantics::set(&w, {.role = QAccessible::StaticText, .label = QStringLiteral("已输入 2 位，共 6 位")});
        QAccessibleInterface *now = QAccessible::queryAccessibleInterface(&w);
        QCOMPARE(now->role(), QAccessible::StaticText);
        QCOMPARE(now->text(QAccessible::Name), QStringLiteral("已输入 2 位，共 6 位"));
    }

    // A label is found whether it was given through Semantics or as a plain accessibleName. Once
    // its widget is hidden, the same label gives null.
    void findByLabel()
    {
        QWidget root;
        auto *a = new QWidget(&root);
        auto *b = new QWidget(&root);
        Semantics::set(a, {.label = QStringLiteral("返回")});
        b->setAccessibleName(QStringLiteral("删除"));
        root.show();
        QCOMPARE(Semantics::find(&root, QStringLiteral("返回")), a);
        QCOMPARE(Semantics::find(&root, QStringLiteral("删除")), b);
        a->hide();
        QCOMPARE(Semantics::find(&root, QStringLiteral("返回")), nullptr);
    }

    // A live region speaks when its label changes, not when it is first described and not when the
    // same label is set again. Three sets therefore leave one text in the record. A direct
    // announce call is recorded too, but not marked as a live region.
    void liveRegionChangesAreAnnounced()
    {
        Announcer::instance().clearRecord();
        QWidget bubble;
        Semantics::set(&bubble, {.role = QAccessible::StaticText,
                                 .label = QStringLiteral("重听灯灯的话，你好"),
                                 .liveRegion = true});
        QVERIFY(Announcer::instance().record().isEmpty());
        Semantics::set(&bubble, {.role = QAccessible::StaticText,
                                 .label = QStringLiteral("重听灯灯的话，再见"),
                                 .liveRegion = true});
        Semantics::set(&bubble, {.role = QAccessible::StaticText,
                                 .label = QStringLiteral("重听灯灯的话，再见"),
                                 .liveRegion = true});
        QCOMPARE(Announcer::instance().texts(), QStringList{QStringLiteral("重听灯灯的话，再见")});
        QVERIFY(Announcer::instance().record().at(0).liveRegion);

        Announcer::instance().announce(&bubble, QStringLiteral("第 2 页"));
        QCOMPARE(Announcer::instance().record().size(), 2);
        QVERIFY(!Announcer::instance().record().at(1).liveRegion);
        QCOMPARE(Announcer::instance().record().at(1).direction, Qt::LeftToRight);
    }

    void hapticsAreRecorded()
    {
        // The record is static and outlives a test, so it is emptied before the calls as well as
        // after them.
        Haptics::clearRecord();
        Haptics::selectionClick();
        Haptics::mediumImpact();
        QCOMPARE(Haptics::record(), (QList<HapticKind>{HapticKind::selectionClick, HapticKind::mediumImpact}));
        Haptics::clearRecord();
        QVERIFY(Haptics::record().isEmpty());
    }

    // The field makes the difference for Space: on the button it presses, so it is refused, while
    // in the field it types a character and passes. Enter is refused in both places because in a
    // field it submits.
    void heldInputGoesNowhere_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("refused");
        QTest::newRow("click") << QStringLiteral("click") << true;
        QTest::newRow("double click") << QStringLiteral("double click") << true;
        QTest::newRow("enter") << QStringLiteral("enter") << true;
        QTest::newRow("space") << QStringLiteral("space") << true;
        QTest::newRow("escape") << QStringLiteral("escape") << true;
        QTest::newRow("enter in a field") << QStringLiteral("field enter") << true;
        QTest::newRow("space in a field") << QStringLiteral("field space") << false;
        QTest::newRow("letter in a field") << QStringLiteral("field letter") << false;
    }

    // A held window refuses presses and the keys that press, and takes them
    // again once nothing has come for InputSettle::kSettleMs; what is typed
    // into a field is text, not a press.
    void heldInputGoesNowhere()
    {
        QFETCH(QString, input);
        QFETCH(bool, refused);
        FakeClock clock;
        // The test runs once per row in one process, so both installs are called again and again
        // and must bear it.
        KeyboardNavigation::install();
        InputSettle::install();
        QWidget window;
        window.resize(300, 200);
        auto *button = new QWidget(&window);
        button->setGeometry(10, 10, 100, 40);
        // One counter serves both routes, the mouse through the TapHandler and the keys through
        // the Semantics callback. The button is also the back control, so Escape has something to
        // press.
        int taps = 0;
        new TapHandler(button, [&] { ++taps; });
        Semantics::set(button, Semantics::button(QStringLiteral("走"), true, [&] { ++taps; }));
        KeyboardNavigation::markBackControl(button);
        auto *field = new QLineEdit(&window);
        field->setGeometry(10, 60, 200, 30);
        int submits = 0;
        connect(field, &QLineEdit::returnPressed, this, [&] { ++submits; });
        window.show();
        // Sums up whatever an input could have done: taps, submits and typed characters. Zero
        // means that nothing got through, whichever kind of input the row sends.
        const auto acted = [&] { return taps + submits + int(field->text().size()); };
        const auto send = [&] {
            if (input == QLatin1String("click"))
                QTest::mouseClick(button, Qt::LeftButton);
            else if (input == QLatin1String("double click")) {
                // As a window system sends it: the second press comes as a double click.
                QTest::mouseClick(button, Qt::LeftButton);
                QTest::mouseDClick(button, Qt::LeftButton);
                QTest::mouseRelease(button, Qt::LeftButton);
            } else if (input == QLatin1String("enter"))
                QTest::keyClick(button, Qt::Key_Return);
            else if (input == QLatin1String("space"))
                QTest::keyClick(button, Qt::Key_Space);
            else if (input == QLatin1String("escape"))
                QTest::keyClick(button, Qt::Key_Escape);
            else if (input == QLatin1String("field enter"))
                QTest::keyClick(field, Qt::Key_Return);
            else if (input == QLatin1String("field space"))
                QTest::keyClick(field, Qt::Key_Space);
            else
                QTest::keyClick(field, Qt::Key_A);
        };

        // A change that moves for 200 ms; the input comes 100 ms before its
        // hold would end.
        InputSettle::hold(&window, 200);
        // With S for kSettleMs, the hold would end at 200 + S and the input comes at 100 + S. If
        // refused, it moves the end to 100 + 2S, so the window is still held at 99 + 2S and free
        // one millisecond later. Accepted typing moves nothing, and the hold has run out by the
        // first of those checks.
        clock.advance(200 + InputSettle::kSettleMs - 100);
        QVERIFY(InputSettle::isHeld(field));
        send();
        QCOMPARE(acted() == 0, refused);
        // A refused input starts the wait again.
        clock.advance(InputSettle::kSettleMs - 1);
        QCOMPARE(InputSettle::isHeld(button), refused);
        clock.advance(1);
        QVERIFY(!InputSettle::isHeld(button));
        // Typing rows already have one character here, so the later checks count from this value
        // and not from zero.
        const int before = acted();
        send();
        QVERIFY(acted() > before);
        // The release of a refused press was refused with it; the press
        // after it starts afresh.
        QTest::mouseClick(button, Qt::LeftButton);
        // The repeated input added at least one and this click must add another, so a press left
        // half refused would show up as a missing count.
        QVERIFY(acted() > before + 1);
    }

    // A hold counts from the held widget's first paint after it, however
    // late that comes, and a tap is judged by when it was made, however late
    // it is handled: a child's page holds for its motion and the settle
    // after, an adult's for its motion only, a keypad until it shows.
    void aHoldCountsFromItsPaintAndJudgesATapByItsTime_data()
    {
        // The rows sit on both sides of each pace's limit, counted from the first paint. With the
        // motion of 200 and S for kSettleMs, a child's tap is refused at 199 + S and taken at 200
        // + S, an adult's is refused at 199 and taken at 200, and a keypad's is refused at -1 and
        // taken at 0.
        QTest::addColumn<int>("paceNumber");
        // When the tap was made, from the first paint.
        QTest::addColumn<int>("madeMs");
        QTest::addColumn<bool>("refused");
        using P = InputSettle::Pace;
        const int motion = 200;
        const int settle = InputSettle::kSettleMs;
        QTest::newRow("child, before it showed") << int(P::child) << -500 << true;
        QTest::newRow("child, while it moved") << int(P::child) << motion - 1 << true;
        QTest::newRow("child, while it settled") << int(P::child) << motion + settle - 1 << true;
        QTest::newRow("child, settled") << int(P::child) << motion + settle << false;
        QTest::newRow("adult, before it showed") << int(P::adult) << -500 << true;
        QTest::newRow("adult, while it moved") << int(P::adult) << motion - 1 << true;
        QTest::newRow("adult, once it stood") << int(P::adult) << motion << false;
        QTest::newRow("keypad, before it showed") << int(P::immediate) << -1 << true;
        QTest::newRow("keypad, as it showed") << int(P::immediate) << 0 << false;
    }

    void aHoldCountsFromItsPaintAndJudgesATapByItsTime()
    {
        QFETCH(int, paceNumber);
        const auto pace = InputSettle::Pace(paceNumber);
        QFETCH(int, madeMs);
        QFETCH(bool, refused);
        FakeClock clock;
        InputSettle::install();
        QWidget window;
        window.resize(300, 200);
        auto *inner = new QWidget(&window);
        inner->setGeometry(10, 10, 100, 40);
        // The child pace is not set, so that row also checks that it is the default.
        if (pace != InputSettle::Pace::child)
            InputSettle::setPace(inner, pace);
        QCOMPARE(InputSettle::paceOf(inner), pace);
        window.show();
        // The window has to be exposed and its opening paints handled before the hold is placed; a
        // leftover paint afterwards could be taken for the first one and start the count too
        // early.
        QTRY_VERIFY(window.windowHandle() && window.windowHandle()->isExposed());
        QCoreApplication::processEvents();

        clock.advance(1000);
        InputSettle::hold(&window, 200);
        // The busy machine paints the change 1.5 s later: held till then.
        clock.stall(1500);
        QVERIFY(InputSettle::isHeld(inner));
        // Read just before repaint, which paints at once, so this is the moment the hold starts to
        // count from. A tap made at -500 comes 1000 ms after the hold was placed, well past an
        // adult's 200 ms, and is refused only because the count waits for the paint.
        const qint64 shown = clock.monotonicMs();
        inner->repaint();
        // The tap is handled a good while after it was made.
        clock.stall(3000);
        // The clock now stands 3000 ms after the paint, but the answer must follow from the time
        // passed in, not from the present.
        QCOMPARE(InputSettle::refuses(inner, shown + madeMs), refused);
    }
};

PELLORIA_TEST(TestInput)

}  // namespace tst_input

#include "tst_input.moc"
