/*
 * Drives the PIN keypad, a single key and the row of entry dots with synthetic input and checks
 * the resulting callbacks, geometry, feedback counts and rendered pixels. A test creates the fake
 * clock before its widgets and advances it by hand, so fades, key presses and shakes can be
 * sampled at exact milliseconds. The pad sits in a window that collects the keys it leaves
 * unhandled. The haptic record is cleared before each test, while the tap sound count runs on and
 * is compared with a value read earlier in the same test.
 */
#include "fake_clock.h"

#include "render_probe.h"
#include "test_runner.h"
#include "ui/haptics.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_key_p.h"
#include "widgets/pin_pad.h"
#include "widgets/tap_feedback.h"

#include <QKeyEvent>
#include <QTest>

namespace tst_pin_pad {

namespace {

const QColor kInk(0x2A, 0x1B, 0x38);
const QColor kAmber(0xFF, 0xB4, 0x43);
const QColor kRed(0xE0, 0x60, 0x4A);

// Records the key presses that reach it, i.e. that its child left unhandled.
class KeySink : public QWidget
{
public:
    // Filled in order of arrival. Qt offers an ignored key press to the parent widget, so an entry
    // here means the pad did not accept that key.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// A pad inside a key-recording window, with its callbacks wired to the fields below. The callbacks
// capture this, so the fixture has to stay at one address while the pad lives.
struct PadFixture
{
    explicit PadFixture(bool enabled = true, qreal keySize = 64)
    {
        window.resize(400, 500);
        pad = new PinPad({.onDigit = [this](const QString &d) { digits << d; },
                          .onDelete = [this] { ++deletes; },
                          .keySize = keySize,
                          .gap = 0.2 * keySize,
                          .enabled = enabled},
                         &window);
        pad->ensureBuilt();
    }
    // Sends the event straight to the pad, so neither focus nor a visible window is needed. It
    // returns once the pad, and the window if the key was passed on, have handled it.
    void press(int key, const QString &text = {}, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QCoreApplication::sendEvent(pad, &event);
    }
    KeySink window;
    PinPad *pad;
    QStringList digits;
    int deletes = 0;
};

// Reads one pixel in the widget's own coordinates. The rendered image also covers the overflow
// around the widget, so its left and top margins are added. Coordinates past the widget's size
// therefore work: y = 66 on a 64 px key reads the edge below the face.
QColor at(Widget &w, qreal x, qreal y)
{
    w.ensureBuilt();
    return RenderProbe::pixel(w.renderPainted(),
                              QPoint(w.overflow().left() + qFloor(x), w.overflow().top() + qFloor(y)));
}

}  // namespace

class TestPinPad : public QObject
{
    Q_OBJECT
private slots:
    void init() { Haptics::clearRecord(); }

    void layoutOfTheKeys()
    {
        FakeClock clock;
        PadFixture f;
        // Width is 192 + 25.6 = 217.6 and height 256 + 38.4 = 294.4; both round up, to 218 by 295.
        QCOMPARE(f.pad->size(), QSize(qCeil(3 * 64 + 2 * 12.8), qCeil(4 * 64 + 3 * 12.8)));
        QCOMPARE(f.pad->key(QStringLiteral("1"))->geometry(), QRect(0, 0, 64, 64));
        // Column and row times the pitch of 64 + 12.8 = 76.8, rounded to the nearest pixel: 6 is
        // in column 2, row 1, so 153.6 and 76.8 become 154 and 77.
        QCOMPARE(f.pad->key(QStringLiteral("6"))->geometry().topLeft(), QPoint(154, 77));
        QCOMPARE(f.pad->key(QStringLiteral("0"))->geometry().topLeft(), QPoint(77, 230));
        QCOMPARE(f.pad->key(QStringLiteral("删除"))->geometry().topLeft(), QPoint(154, 230));
        // Nothing stands in the cell left of 0, and a press there does nothing.
        const QPoint empty = f.pad->emptyCell().center().toPoint();
        // mouseClick delivers to the widget it is given without looking for a child at the point,
        // so the absence of a child has to be checked separately.
        QCOMPARE(f.pad->childAt(empty), nullptr);
        QTest::mouseClick(f.pad, Qt::LeftButton, {}, empty);
        QVERIFY(f.digits.isEmpty());
        QCOMPARE(f.deletes, 0);

        // Digit keys are cream with their number; the delete key is violet with the arrow.
        PinKey *seven = f.pad->key(QStringLiteral("7"));
        PinKey *del = f.pad->key(QStringLiteral("删除"));
        QVERIFY(!seven->props().icon);
        QCOMPARE(del->props().icon, std::optional<KI>(KI::back));
        QVERIFY(RenderProbe::sameColor(at(*seven, 10, 32), QColor(0xFF, 0xF2, 0xDA), 4));
        QVERIFY(RenderProbe::sameColor(at(*del, 10, 32), QColor(0xDB, 0xC8, 0xF7), 4));
        QCOMPARE(at(*seven, 32, 1), kInk);
        QCOMPARE(at(*seven, 32, 66), QColor(0xD5, 0xB1, 0x83));
        QCOMPARE(at(*del, 32, 66), QColor(0x8E, 0x74, 0xB8));
        QCOMPARE(Semantics::of(seven)->label, QStringLiteral("7"));
        QCOMPARE(Semantics::of(del)->label, QStringLiteral("删除"));
    }

    void padTakesTheFocusWhenShown()
    {
        FakeClock clock;
        PadFixture f;
        QVERIFY(!f.pad->hasFocus());
        f.window.show();
        // A widget has keyboard focus only while its window is active, so the test waits for
        // activation before it looks at the pad.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_VERIFY(f.pad->hasFocus());
        // Typed keys now reach the pad through the window.
        QTest::keyClick(f.window.windowHandle(), Qt::Key_7, Qt::NoModifier);
        QCOMPARE(f.digits, QStringList{QStringLiteral("7")});
    }

    void tapsReportDigitsWithFeedback()
    {
        FakeClock clock;
        PadFixture f;
        const int sounds = kidTapSoundCount();
        QTest::mouseClick(f.pad->key(QStringLiteral("4")), Qt::LeftButton, {}, QPoint(32, 32));
        QTest::mouseClick(f.pad->key(QStringLiteral("0")), Qt::LeftButton, {}, QPoint(32, 32));
        QTest::mouseClick(f.pad->key(QStringLiteral("删除")), Qt::LeftButton, {}, QPoint(32, 32));
        QCOMPARE(f.digits, (QStringList{QStringLiteral("4"), QStringLiteral("0")}));
        QCOMPARE(f.deletes, 1);
        QCOMPARE(Haptics::record().size(), 3);
        QCOMPARE(kidTapSoundCount(), sounds + 3);
        QVERIFY(Semantics::activate(f.pad->key(QStringLiteral("9"))));
        QCOMPARE(f.digits.last(), QStringLiteral("9"));
    }

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<bool>("passesOn");
        QTest::newRow("5") << int(Qt::Key_5) << QStringLiteral("5") << QStringLiteral("5") << 0 << false;
        QTest::newRow("keypad 0") << int(Qt::Key_0) << QStringLiteral("0") << QStringLiteral("0") << 0 << false;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << QString() << QString() << 1 << false;
        QTest::newRow("delete") << int(Qt::Key_Delete) << QString() << QString() << 1 << false;
        QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a") << QString() << 0 << true;
        QTest::newRow("enter") << int(Qt::Key_Return) << QStringLiteral("\r") << QString() << 0 << true;
        QTest::newRow("escape") << int(Qt::Key_Escape) << QString() << QString() << 0 << true;
    }
    // The first press may act; the two auto-repeats after it must not. For the row 5 the digits
    // end as a single "5" after three events, and for backspace the delete count stays at 1.
    void keyboard()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, digit);
        QFETCH(int, deletes);
        QFETCH(bool, passesOn);
        FakeClock clock;
        PadFixture f;
        const int sounds = kidTapSoundCount();
        f.press(key, text);
        QCOMPARE(f.window.keys.contains(key), passesOn);
        // Held down: auto-repeats are left alone and change nothing.
        f.press(key, text, true);
        f.press(key, text, true);
        QCOMPARE(f.digits, digit.isEmpty() ? QStringList() : QStringList{digit});
        QCOMPARE(f.deletes, deletes);
        QVERIFY(Haptics::record().isEmpty());
        QCOMPARE(kidTapSoundCount(), sounds);
    }

    // A disabled pad ignores taps and typed keys alike and gives no feedback. It must also look
    // exactly like an enabled one, so the renders are compared pixel for pixel, after the disabled
    // keys have been clicked.
    void disabledPadDoesNothingAndLooksTheSame()
    {
        FakeClock clock;
        PadFixture on(true);
        PadFixture off(false);
        const int sounds = kidTapSoundCount();
        QTest::mouseClick(off.pad->key(QStringLiteral("3")), Qt::LeftButton, {}, QPoint(32, 32));
        QTest::mouseClick(off.pad->key(QStringLiteral("删除")), Qt::LeftButton, {}, QPoint(32, 32));
        off.press(Qt::Key_3, QStringLiteral("3"));
        off.press(Qt::Key_Backspace);
        QVERIFY(off.digits.isEmpty());
        QCOMPARE(off.deletes, 0);
        QCOMPARE(kidTapSoundCount(), sounds);
        QVERIFY(Haptics::record().isEmpty());
        QVERIFY(!off.pad->key(QStringLiteral("3"))->isPressed());
        for (const QString &label : {QStringLiteral("3"), QStringLiteral("删除")}) {
            PinKey *a = on.pad->key(label);
            PinKey *b = off.pad->key(label);
            a->ensureBuilt();
            b->ensureBuilt();
            QCOMPARE(a->renderPainted(), b->renderPainted());
        }
    }

    void keyDepth_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("sink");
        QTest::newRow("64") << 64.0 << 4.0;
        QTest::newRow("60") << 60.0 << 3.0;
    }
    void keyDepth()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, sink);
        FakeClock clock;
        QWidget host;
        MediaScope::attach(&host)->setReduceMotion(true);  // the press still runs its 60 ms
        PinKey key({.label = QStringLiteral("1"), .size = size, .onTap = [] {}}, &host);
        key.ensureBuilt();
        // One pixel of depth is left at full travel: the depth is 5 for a sink of 4, and 4 for a
        // sink of 3.
        QCOMPARE(key.depth(), sink + 1);
        QTest::mousePress(&key, Qt::LeftButton, {}, QPoint(20, 20));
        clock.advance(30);
        // Halfway through the press. The strict bounds show movement without fixing the easing
        // curve.
        QVERIFY(key.sinkOffset() > 0 && key.sinkOffset() < sink);
        clock.advance(30);
        QCOMPARE(key.sinkOffset(), sink);
        QTest::mouseRelease(&key, Qt::LeftButton, {}, QPoint(20, 20));
        clock.advance(60);
        QCOMPARE(key.sinkOffset(), 0.0);
    }

    // A dot takes a 38 px slot: 8 of margin, 22 of dot, 8 of margin. The centre of dot i is at i *
    // 38 + 8 + 11, so dot 2 is sampled at x = 95 and y = 11.
    void dotsShowTheCount()
    {
        FakeClock clock;
        QWidget host;
        PinDots dots({.filled = 2, .length = 6}, &host);
        dots.ensureBuilt();
        QCOMPARE(dots.size(), QSize(6 * 38, 22));
        QCOMPARE(Semantics::of(&dots)->label, QStringLiteral("已输入 2 位，共 6 位"));
        QCOMPARE(at(dots, 8 + 11, 11), kAmber);
        QCOMPARE(at(dots, 38 + 8 + 11, 11), kAmber);
        QCOMPARE(at(dots, 2 * 38 + 8 + 11, 11), QColor(Qt::white));
        QCOMPARE(at(dots, 5 * 38 + 8 + 11, 11), QColor(Qt::white));
        QCOMPARE(at(dots, 8 + 11, 1), kInk);
        QCOMPARE(at(dots, 3, 11).alpha(), 0);  // the margin between dots

        // More digits than dots fill every dot and no more.
        dots.setProps({.filled = 8, .length = 4, .onDark = true});
        dots.ensureBuilt();
        // Colours fade after a change of props, so the fade must run out before a final colour can
        // be read.
        clock.advance(PinDots::kColorMs);
        QCOMPARE(dots.size(), QSize(4 * 38, 22));
        QCOMPARE(at(dots, 3 * 38 + 8 + 11, 11), kAmber);
        QCOMPARE(at(dots, 8 + 11, 1), QColor(0xFF, 0xF0, 0xD7));
        dots.setProps({.filled = 0, .length = 4, .onDark = true});
        dots.ensureBuilt();
        clock.advance(PinDots::kColorMs);
        QVERIFY(RenderProbe::sameColor(at(dots, 8 + 11, 11), QColor(0xFF, 0xF0, 0xD7, 51), 2));
    }

    void wrongEntryShakesOnceAndTurnsRed()
    {
        FakeClock clock;
        QWidget host;
        PinDots dots({.filled = 4, .length = 4}, &host);
        dots.ensureBuilt();
        dots.setProps({.filled = 4, .length = 4, .error = true});
        dots.ensureBuilt();
        QVERIFY(dots.isShaking());
        clock.advance(PinDots::kColorMs / 2);
        const QColor halfway = at(dots, 8 + 11 - dots.shakeOffset(), 11);
        QVERIFY(halfway != kAmber && halfway != kRed);  // the colour fades over 120 ms
        // Brings the total to one sixth of the shake plus 1 ms. The sine used in shakeCurve
        // crosses zero at each sixth, so the extra millisecond avoids a moment when the offset is
        // zero although the shake is running.
        clock.advance(PinDots::kShakeMs / 6 - PinDots::kColorMs / 2 + 1);
        QVERIFY(dots.shakeOffset() != 0);
        clock.advance(PinDots::kShakeMs);
        QVERIFY(!dots.isShaking());
        QCOMPARE(dots.shakeOffset(), 0.0);
        QCOMPARE(at(dots, 8 + 11, 11), kRed);

        // Set again without clearing: no second shake.
        dots.setProps({.filled = 4, .length = 4, .error = true});
        QVERIFY(!dots.isShaking());
        // Cleared and set again: it shakes again.
        dots.setProps({.filled = 0, .length = 4});
        dots.setProps({.filled = 4, .length = 4, .error = true});
        QVERIFY(dots.isShaking());
    }

    // The rows are 5, 25, 50 and 90 percent of 380 ms. The formula gives about 7.7, -7.5, 0 and
    // -0.95 px, so the swing changes sides while it shrinks.
    void shakeCurve_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("0.05") << 19;
        QTest::newRow("quarter: widest swing left") << 95;
        QTest::newRow("half") << 190;
        QTest::newRow("0.9") << 342;
    }
    void shakeCurve()
    {
        QFETCH(int, ms);
        FakeClock clock;
        QWidget host;
        PinDots dots({.length = 4}, &host);
        dots.setProps({.filled = 1, .length = 4, .error = true});
        clock.advance(ms);
        const qreal t = ms / 380.0;
        // Three full swings whose reach falls in a straight line from 10 px to 0.
        const qreal expected = std::sin(6 * M_PI * t) * 10 * (1 - t);
        // At half time the expected value is zero up to rounding, where a relative comparison
        // would fail, hence the absolute limit.
        QVERIFY2(qAbs(dots.shakeOffset() - expected) < 1e-6,
                 qPrintable(QStringLiteral("%1 vs %2").arg(dots.shakeOffset()).arg(expected)));
    }

    // Reduced motion drops the shake but keeps the fade to red, so the clock still has to advance
    // before the colour is read.
    void reduceMotionTurnsRedWithoutShaking()
    {
        FakeClock clock;
        QWidget host;
        MediaScope::attach(&host)->setReduceMotion(true);
        PinDots dots({.filled = 3, .length = 4}, &host);
        dots.ensureBuilt();
        dots.setProps({.filled = 3, .length = 4, .error = true});
        dots.ensureBuilt();
        QVERIFY(!dots.isShaking());
        clock.advance(PinDots::kColorMs);
        QCOMPARE(at(dots, 8 + 11, 11), kRed);
        // The error colours the filled dots; the empty fourth one stays white.
        QCOMPARE(at(dots, 3 * 38 + 8 + 11, 11), QColor(Qt::white));
    }
};

PELLORIA_TEST(TestPinPad)

}  // namespace tst_pin_pad

#include "tst_pin_pad.moc"
