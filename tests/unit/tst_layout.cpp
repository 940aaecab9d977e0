/*
 * Checks how window size, media scopes and route paths turn into a device layout, a reduced-motion
 * answer, an app mode and a preferred orientation. The size and path rules are tried as pure
 * functions over data tables, with rows placed on either side of each limit. The widget tests ask
 * through a child widget, so that the lookup through its window and scopes is exercised too. Phone
 * override, platform motion flag and orientation record outlive a single test, so they are put
 * back after each one.
 */
#include "core/mode_orientation.h"
#include "test_runner.h"
#include "ui/layout.h"
#include "ui/media_scope.h"

#include <QTest>
#include <QWidget>

namespace tst_layout {

class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this after every test function and every data row, also after a failed one. An
    // override left set would otherwise decide the answer in phoneDeviceFromTheShownWindow, and
    // orientationPolicy counts its requests from zero.
    void cleanup()
    {
        setPhoneDeviceOverride(std::nullopt);
        MediaScope::setPlatformReduceMotion(false);
        resetModeOrientation();
    }

    void layoutFor_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<DeviceLayout>("layout");
        // Both limits are inclusive: 700 wide and 560 high is still a tablet, and one less on
        // either side makes it a phone.
        QTest::newRow("700x560") << QSizeF(700, 560) << DeviceLayout::tablet;
        QTest::newRow("699x560") << QSizeF(699, 560) << DeviceLayout::phoneLandscape;
        QTest::newRow("700x559") << QSizeF(700, 559) << DeviceLayout::phoneLandscape;
        // The size is compared as a fraction; rounding 699.5 to 700 first would give tablet.
        QTest::newRow("699.5x560") << QSizeF(699.5, 560) << DeviceLayout::phoneLandscape;
        QTest::newRow("800x800 square") << QSizeF(800, 800) << DeviceLayout::tablet;
        // A square counts as landscape, on phones as on tablets, and so does the empty size below.
        QTest::newRow("500x500 square") << QSizeF(500, 500) << DeviceLayout::phoneLandscape;
        QTest::newRow("700x900") << QSizeF(700, 900) << DeviceLayout::tabletPortrait;
        QTest::newRow("699x900") << QSizeF(699, 900) << DeviceLayout::phone;
        QTest::newRow("empty") << QSizeF(0, 0) << DeviceLayout::phoneLandscape;
        QTest::newRow("960x640 minimum window") << QSizeF(960, 640) << DeviceLayout::tablet;
    }
    void layoutFor()
    {
        QFETCH(QSizeF, size);
        QFETCH(DeviceLayout, layout);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::layoutFor(size), layout);
    }

    void layoutOfFollowsTheWindow()
    {
        QWidget window;
        auto *inner = new QWidget(&window);
        // At 10x10 the child by itself would be a phone, so the tablet answer can only come from
        // the window.
        inner->resize(10, 10);
        window.resize(1000, 700);
        QCOMPARE(layoutOf(inner), DeviceLayout::tablet);
        window.resize(500, 800);
        QCOMPARE(layoutOf(inner), DeviceLayout::phone);
        // Without a widget to start from, the answer is tablet.
        QCOMPARE(layoutOf(nullptr), DeviceLayout::tablet);
        // A media scope's size wins over the window's.
        MediaScope::attach(&window)->setSize(QSizeF(700, 900));
        // The window is still 500x800, which alone gives phone.
        QCOMPARE(layoutOf(inner), DeviceLayout::tabletPortrait);
    }

    void reduceMotionFollowsPlatformAndScope()
    {
        QWidget w;
        auto *inner = new QWidget(&w);
        QVERIFY(!reduceMotion(inner));
        MediaScope::attach(&w)->setReduceMotion(true);
        QVERIFY(reduceMotion(inner));
        QWidget other;
        // A scope reaches only its own widget and those inside it; a separate window keeps the
        // default.
        QVERIFY(!reduceMotion(&other));
        // A scope goes with its widget: widgets made after it (at the same
        // address or not) see none.
        for (int i = 0; i < 4; ++i) {
            auto *scoped = new QWidget;
            MediaScope::attach(scoped)->setReduceMotion(true);
            delete scoped;
            QWidget after;
            QVERIFY(!MediaScope::nearest(&after));
            QVERIFY(!reduceMotion(&after));
        }
        // The platform flag needs no scope: it reaches a window that has none.
        MediaScope::setPlatformReduceMotion(true);
        QVERIFY(reduceMotion(&other));
    }

    void modeForPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<AppMode>("mode");
        QTest::newRow("reader, portrait") << "/books/b1/read" << true << AppMode::story;
        // The reader and story routes get the story mode only when portrait is allowed, else they
        // fall back to child.
        QTest::newRow("reader, no portrait") << "/books/b1/read" << false << AppMode::child;
        QTest::newRow("story") << "/story/d1" << true << AppMode::story;
        QTest::newRow("story, no portrait") << "/story/d1" << false << AppMode::child;
        QTest::newRow("listen") << "/child/listen" << true << AppMode::story;
        QTest::newRow("home") << "/child/home" << true << AppMode::child;
        QTest::newRow("book done") << "/books/b1/done" << true << AppMode::child;
        QTest::newRow("gate") << "/gate" << true << AppMode::child;
        // Intro and login share a prefix but not a mode, so the /onboarding part alone cannot
        // decide.
        QTest::newRow("intro") << "/onboarding/intro" << true << AppMode::child;
        QTest::newRow("login") << "/onboarding/login" << true << AppMode::parent;
        QTest::newRow("pin reset") << "/pin-reset" << true << AppMode::parent;
        QTest::newRow("parent") << "/parent/works" << true << AppMode::parent;
    }
    void modeForPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, portrait);
        QFETCH(AppMode, mode);
        QCOMPARE(::modeForPath(path, portrait), mode);
    }

    void phoneSize()
    {
        // The limit is 600 on the shorter side, whichever that is, and 600 itself is no longer a
        // phone. It is separate from the 700 and 560 of layoutFor.
        QVERIFY(isPhoneSize(QSizeF(1024, 599)));
        QVERIFY(!isPhoneSize(QSizeF(1024, 600)));
        QVERIFY(isPhoneSize(QSizeF(599, 900)));
    }

    void phoneDeviceFromTheShownWindow()
    {
        QVERIFY(!isPhoneDevice());  // no window yet
        QWidget window;
        window.resize(1000, 599);
        window.show();
        QVERIFY(isPhoneDevice());
        // The answer follows the window's current size and is not fixed when it is first shown.
        window.resize(1000, 600);
        QVERIFY(!isPhoneDevice());
    }

    void orientationPolicy()
    {
        // A desktop-sized screen never asks for an orientation.
        setPhoneDeviceOverride(false);
        applyModeOrientation("/child/home", true);
        QCOMPARE(preferredOrientationRequests(), 0);
        QVERIFY(!lastAppliedMode());

        setPhoneDeviceOverride(true);
        applyModeOrientation("/child/home", true);
        QCOMPARE(lastAppliedMode(), std::optional(AppMode::child));
        QCOMPARE(preferredOrientations().size(), 3);
        // The path changes but the mode stays child, so the count stays at 1; requests follow mode
        // changes, not navigation.
        applyModeOrientation("/child/shelf", true);  // same mode: nothing new
        QCOMPARE(preferredOrientationRequests(), 1);
        applyModeOrientation("/story/d1", true);
        QCOMPARE(lastAppliedMode(), std::optional(AppMode::story));
        QCOMPARE(preferredOrientationRequests(), 2);

        // Leaving phone size forgets the mode and clears the preference once.
        setPhoneDeviceOverride(false);
        // Clearing the preference is itself a request, the third after child and story.
        applyModeOrientation("/story/d1", true);
        QVERIFY(!lastAppliedMode());
        QVERIFY(preferredOrientations().isEmpty());
        // With the mode already forgotten there is nothing left to clear, so the count stays at 3
        // although the path is new.
        applyModeOrientation("/parent", true);
        QCOMPARE(preferredOrientationRequests(), 3);
    }
};

// The tests build QWidgets, which need a QApplication to exist first.
PELLORIA_TEST(TestLayout)

}  // namespace tst_layout

#include "tst_layout.moc"
