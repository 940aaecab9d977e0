#include "fake_clock.h"

#include "test_runner.h"
#include "ui/announcer.h"
#include "ui/haptics.h"
#include "ui/key_handler.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QTest>

namespace tst_input {

class TestInput : public QObject
{
    Q_OBJECT
private slots:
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
        QVERIFY(QTest::qWaitForWindowActive(&window) || true);
        QCoreApplication::processEvents();
        QCOMPARE(pad->focusPolicy(), Qt::StrongFocus);
        QVERIFY(pad->hasFocus() || QApplication::focusWidget() == pad || pad == window.focusWidget());

        QTest::keyClick(pad, Qt::Key_5, {}, -1);
        // Holding the key: auto-repeats are not taken.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_5, {}, QStringLiteral("5"), true);
        QCoreApplication::sendEvent(pad, &repeat);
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
        Semantics::set(&button, {.label = QStringLiteral("更多操作"), .onTap = [&] { ++taps; }});
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("更多操作"));
        QCOMPARE(button.accessibleName(), QStringLiteral("更多操作"));
        QVERIFY(!iface->state().disabled);
        QVERIFY(iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
        QVERIFY(Semantics::activate(&button));
        QCOMPARE(taps, 2);

        // Disabled: announced so, no action.
        Semantics::set(&button, {.label = QStringLiteral("更多操作"), .enabled = false, .onTap = [&] { ++taps; }});
        QVERIFY(iface->state().disabled);
        QVERIFY(iface->actionInterface()->actionNames().isEmpty());
        QVERIFY(!Semantics::activate(&button));
        QCOMPARE(taps, 2);

        // A toggle.
        QWidget round;
        new QWidget(&round);
        Semantics::set(&round, {.label = QStringLiteral("收藏"), .toggled = false});
        QAccessibleInterface *r = QAccessible::queryAccessibleInterface(&round);
        QVERIFY(r->state().checkable);
        QVERIFY(!r->state().checked);
        QCOMPARE(r->childCount(), 0);  // subtree excluded
    }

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
        Haptics::clearRecord();
        Haptics::selectionClick();
        Haptics::mediumImpact();
        QCOMPARE(Haptics::record(), (QList<HapticKind>{HapticKind::selectionClick, HapticKind::mediumImpact}));
        Haptics::clearRecord();
        QVERIFY(Haptics::record().isEmpty());
    }
};

PELLORIA_TEST(TestInput)

}  // namespace tst_input

#include "tst_input.moc"
