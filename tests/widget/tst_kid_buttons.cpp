/*
 * Puts KidButton and RoundButton into a bare host widget, drives them with simulated mouse events
 * and a fake clock, and checks what they paint, measure, report to accessibility and run on a tap.
 * Colours are read from rendered images in widget coordinates, and gradients are compared with a
 * blend worked out for the same row. Tests move animation time by hand and run the event loop
 * where a show or a rebuild must take effect. The haptic record is emptied before each test, but
 * the tap sound count is not, so tests compare it with an earlier reading.
 */
#include "fake_clock.h"
#include "fake_platform.h"
#include "task_outcome.h"

#include "config/release_config.h"
#include "data/app_state.h"
#include "render_probe.h"
#include "test_runner.h"
#include "theme/tokens.h"
#include "ui/haptics.h"
#include "ui/input_settle.h"
#include "ui/lerp.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_buttons.h"
#include "widgets/tap_feedback.h"

#include <QTest>

#include <memory>

namespace tst_kid_buttons {

namespace {

// The outline colour, expected on row 1 of an enabled face and, once the face has sunk by 5, on
// row 6.
const QColor kInk(0x2A, 0x1B, 0x38);

// A host of a chosen window size (tablet unless told), reduce motion as asked.
struct Host
{
    // The size given to the scope is separate from the real widget size, which stays 600 by 400. A
    // phone or tablet window can so be simulated without resizing anything on screen.
    explicit Host(QSizeF size = QSizeF(1024, 768), bool still = false)
    {
        widget.resize(600, 400);
        MediaScope *scope = MediaScope::attach(&widget);
        scope->setSize(size);
        scope->setReduceMotion(still);
    }
    QWidget widget;
};

// The painted image and the widget's top-left inside it.
struct Shot
{
    QImage image;
    QPoint origin;
    // Takes widget coordinates, not image ones. Adding the origin skips the margin painted outside
    // the widget, so a y beyond the widget's height reads the ledge or shadow below it: in a 64
    // high button, row 66 is in the ledge.
    [[nodiscard]] QColor at(qreal x, qreal y) const
    {
        return RenderProbe::pixel(image, origin + QPoint(qFloor(x), qFloor(y)));
    }
};

Shot shoot(Widget &w)
{
    w.ensureBuilt();
    // Braced values are evaluated left to right, so the image is rendered before the overflow is
    // read. Both must describe the same state, or every sample would be shifted.
    return {w.renderPainted(), QPoint(w.overflow().left(), w.overflow().top())};
}

// The host has no layout, so a button gets its size only here. It is built first so that the hint
// reflects its content.
void place(Widget &w)
{
    w.ensureBuilt();
    w.resize(w.sizeHint());
}

// The colour expected at height y of a top to bottom gradient. Callers pass the centre of the
// sampled pixel: row 48 of 64 gives 48.5 / 64, about 0.758, so a red channel going from 229 to 180
// is expected near 192.
QColor vertical(const QColor &top, const QColor &bottom, qreal y, qreal height)
{
    return lerpValue(top, bottom, y / height);
}

}  // namespace

// Qt Test runs the private slots as tests, except init and those ending in _data, which supply the
// rows for the test of the same name. QFETCH finds a column by name and type, so both must match
// the addColumn call.
class TestKidButtons : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row, so the size of the record inside a test counts
    // that test's haptics alone.
    void init() { Haptics::clearRecord(); }

    void primaryLooksAndTapsInOrder()
    {
        FakeClock clock;
        // The host is declared before the button, so the button is destroyed first and leaves its
        // parent. In the opposite order the host would try to delete an object that lives on the
        // stack.
        Host host;
        // Each tap appends two numbers read inside the action itself: haptics recorded so far and
        // tap sounds so far. They show what had already happened when the action ran.
        QList<int> order;
        KidButton button({.label = QStringLiteral("开始"),
                          .kind = KidButtonKind::primary,
                          .onTap = [&] { order << int(Haptics::record().size()) << kidTapSoundCount(); }},
                         &host.widget);
        place(button);
        QCOMPARE(button.height(), 64);
        const Shot rest = shoot(button);
        const qreal mid = button.width() / 2.0;
        // Samples the gold gradient three quarters of the way down the face, with a small
        // tolerance for rounding.
        QVERIFY2(RenderProbe::sameColor(rest.at(20, 48),
                                        vertical(QColor(0xFF, 0xE5, 0x94), QColor(0xFF, 0xB4, 0x43), 48.5, 64), 3),
                 qPrintable(RenderProbe::describe(rest.at(20, 48))));
        QCOMPARE(rest.at(mid, 1), kInk);
        // The ledge under the face, darkened by the drop shadow laid over it, which reaches further down.
        QVERIFY2(RenderProbe::sameColor(rest.at(mid, 66),
                                        T::over(QColor(0x10, 0x07, 0x16), 0x55, QColor(0xC9, 0x77, 0x2D)), 16),
                 qPrintable(RenderProbe::describe(rest.at(mid, 66))));
        // Row 76 is past the ledge, which covers rows 64 to 69, so only the drop shadow can leave
        // colour there.
        QVERIFY(rest.at(mid, 76).alpha() > 0);

        // Read before the press because the sound count carries over from earlier taps.
        const int sounds = kidTapSoundCount();
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(int(mid), 30));
        QVERIFY(button.isPressed());
        clock.advance(KidButton::kPressMs);
        // The face sinks by one less than the ledge depth, here 6 - 1 = 5.
        QCOMPARE(button.sinkOffset(), 5.0);
        const Shot pressed = shoot(button);
        QCOMPARE(pressed.at(mid, 1).alpha(), 0);  // the face sank by 5
        // The outline seen on row 1 at rest has moved down with the face: 1 + 5 = 6.
        QCOMPARE(pressed.at(mid, 6), kInk);
        QCOMPARE(pressed.at(mid, 76).alpha(), 0);  // no drop shadow while down
        // The clock is not advanced between the release and the check, so the action has to run
        // during the release and may not wait for the face to rise.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(int(mid), 30));
        // Haptic first, then the sound, then the action.
        QCOMPARE(order, (QList<int>{1, sounds + 1}));
        QCOMPARE(Haptics::record(), QList<HapticKind>{HapticKind::selectionClick});
        clock.advance(KidButton::kPressMs);
        QCOMPARE(button.sinkOffset(), 0.0);

        const Semantics::Props *node = Semantics::of(&button);
        QVERIFY(node);
        QCOMPARE(node->role, QAccessible::Button);
        QCOMPARE(node->label, QStringLiteral("开始"));
        QVERIFY(node->enabled);
        // Activation through accessibility takes the same action as the mouse: it appends another
        // pair, which brings the list to four numbers.
        QVERIFY(Semantics::activate(&button));
        QCOMPARE(order.size(), 4);
    }

    void disabledPrimaryIsFlatAndInert()
    {
        FakeClock clock;
        Host host;
        // There is no enabled flag among the properties here; leaving out onTap is what disables
        // the button.
        KidButton button({.label = QStringLiteral("下一步"), .kind = KidButtonKind::primary}, &host.widget);
        place(button);
        const qreal mid = button.width() / 2.0;
        const Shot shot = shoot(button);
        // Compared exactly, without a blend, because the disabled face is one flat colour.
        QCOMPARE(shot.at(20, 48), QColor(0x50, 0x43, 0x61));
        QCOMPARE(shot.at(mid, 1), QColor(0x6D, 0x5B, 0x73));
        QCOMPARE(shot.at(mid, 66), QColor(0x1E, 0x15, 0x30));
        // No drop shadow: nothing past the ledge is painted, or even reserved.
        QCOMPARE(button.overflow(), QMargins(0, 0, 0, 6));

        const int sounds = kidTapSoundCount();
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(int(mid), 30));
        QVERIFY(!button.isPressed());
        // Time passes while the mouse is down, so a press animation that had been started by
        // mistake would show up as a sink.
        clock.advance(100);
        QCOMPARE(button.sinkOffset(), 0.0);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(int(mid), 30));
        QVERIFY(Haptics::record().isEmpty());
        QCOMPARE(kidTapSoundCount(), sounds);
        QVERIFY(!Semantics::of(&button)->enabled);
        QVERIFY(!Semantics::activate(&button));
    }

    // The first four columns are inputs and the rest are the metrics expected from them. A minimum
    // of 0 stands for none given.
    void metrics_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qreal>("minHeight");
        QTest::addColumn<qreal>("minWidth");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("labelSize");
        QTest::addColumn<qreal>("iconSize");
        QTest::addColumn<qreal>("depth");
        const QSizeF tablet(1024, 768);
        const QSizeF phone(390, 844);
        const QSizeF phoneLandscape(844, 390);
        QTest::newRow("tablet") << tablet << false << 0.0 << 0.0 << 64.0 << 64.0 << 21.2 << 18.0 << 6.0;
        // Phone type and icons are 0.8 of the tablet ones: 21.2 x 0.8 = 16.96 and 18 x 0.8 = 14.4.
        // The base drops from 64 to 48 because compact is set as well.
        QTest::newRow("compact phone") << phone << true << 0.0 << 0.0 << 48.0 << 48.0 << 16.96 << 14.4 << 4.0;
        // On its side the phone still gets the smaller type, icon and ledge, but without compact
        // the base stays at 64.
        QTest::newRow("phone landscape") << phoneLandscape << false << 0.0 << 0.0 << 64.0 << 64.0 << 16.96 << 14.4
                                         << 4.0;
        // The larger of the base and the requested minimum wins: 40 leaves the height at 64, while
        // 80 in the next row raises it.
        QTest::newRow("min height below base") << tablet << false << 40.0 << 0.0 << 64.0 << 64.0 << 21.2 << 18.0 << 6.0;
        QTest::newRow("min height above base")
            << tablet << true << 80.0 << 200.0 << 80.0 << 200.0 << 21.2 << 18.0 << 6.0;
    }
    void metrics()
    {
        QFETCH(QSizeF, window);
        QFETCH(bool, compact);
        QFETCH(qreal, minHeight);
        QFETCH(qreal, minWidth);
        FakeClock clock;
        Host host(window);
        // A row's 0 becomes an empty optional, so those rows exercise the case of no minimum
        // height and not a minimum of zero.
        KidButton button({.label = QStringLiteral("好"),
                          .icon = KI::star,
                          .kind = KidButtonKind::cream,
                          .onTap = [] {},
                          .minHeight = minHeight > 0 ? std::optional<qreal>(minHeight) : std::nullopt,
                          .minWidth = minWidth,
                          .compact = compact},
                         &host.widget);
        QFETCH(qreal, height);
        QFETCH(qreal, width);
        QFETCH(qreal, labelSize);
        QFETCH(qreal, iconSize);
        QFETCH(qreal, depth);
        // The metrics depend on the window size from the scope, so the button is built before they
        // are read.
        button.ensureBuilt();
        const KidButton::Metrics &m = button.metrics();
        QCOMPARE(m.minHeight, height);
        QCOMPARE(m.minWidth, width);
        QVERIFY(qFuzzyCompare(m.labelSize, labelSize));
        QVERIFY(qFuzzyCompare(m.iconSize, iconSize));
        QCOMPARE(m.depth, depth);
        // These are lower bounds: the label and icon may need more room than the minimum, but the
        // hints must not fall below it.
        QVERIFY(button.minimumSizeHint().height() >= height);
        QVERIFY(button.sizeHint().width() >= width);
        button.resize(button.sizeHint());
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        clock.advance(KidButton::kPressMs);
        // The sink follows the ledge of the window class: 5 for a depth of 6, and 3 for a depth of
        // 4.
        QCOMPARE(button.sinkOffset(), depth - 1);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    }

    void longLabelWrapsThenCuts()
    {
        FakeClock clock;
        Host host;
        KidButton button({.label = QStringLiteral(
                              "我们一起去森林里找那只会唱歌的小狐狸吧，然后再回家睡觉觉，明天继续讲"),
                          .kind = KidButtonKind::cream,
                          .onTap = [] {}},
                         &host.widget);
        button.ensureBuilt();
        const int natural = button.sizeHint().width();
        // The height has to be asked for the width about to be set, since a narrower button may
        // wrap its label and grow taller.
        button.resize(natural, button.heightForWidth(natural));
        QCOMPARE(button.labelLines(), 1);
        // A third of the natural width cannot hold the label even on two lines, so this reaches
        // both limits at once: the line count stops at two and the remaining text is cut.
        const int narrow = natural / 3;
        button.resize(narrow, button.heightForWidth(narrow));
        QCOMPARE(button.labelLines(), 2);
        QVERIFY(button.labelCut());
        QVERIFY(button.height() > 64);
        // The minimum does not grow with the text. A layout can therefore squeeze a button with a
        // long label down to its base square.
        QCOMPARE(button.minimumSizeHint(), QSize(64, 64));
    }

    void semanticLabelReplacesTheContent()
    {
        FakeClock clock;
        Host host;
        KidButton button({.label = QStringLiteral("听"),
                          .icon = KI::speaker,
                          .kind = KidButtonKind::quiet,
                          .onTap = [] {},
                          .semanticLabel = QStringLiteral("再听一遍")},
                         &host.widget);
        button.ensureBuilt();
        QCOMPARE(Semantics::of(&button)->label, QStringLiteral("再听一遍"));
        // Without this the visible label could be announced in addition to the semantic one.
        QVERIFY(Semantics::of(&button)->excludeChildren);
    }

    void glowPulsesOnFirstShowAndOnNewLabels()
    {
        FakeClock clock;
        Host host;
        // Allocated on the heap and owned by the host, which deletes it when the test ends.
        auto *button = new KidButton(
            {.label = QStringLiteral("开始"), .kind = KidButtonKind::primary, .onTap = [] {}, .glow = true},
            &host.widget);
        place(*button);
        QVERIFY(!button->isGlowing());
        // Only the reach it paints now: no glow reach while it does not glow.
        const QMargins resting = button->overflow();
        // The pulse is tied to the first show, so it must not have begun while the button was only
        // built and placed.
        host.widget.show();
        QCoreApplication::processEvents();
        QVERIFY(button->isGlowing());
        // The pulse starts at full strength and fades. No time has passed yet, so it is exactly 1.
        QCOMPARE(button->glowStrength(), 1.0);
        // The glow paints outside the widget, so the overflow has to widen while it runs or the
        // halo would be clipped.
        QVERIFY(button->overflow().top() > resting.top() && button->overflow().left() > resting.left());
        clock.advance(130);
        QVERIFY(button->glowStrength() > 0 && button->glowStrength() < 1);
        // A new label mid-pulse starts over.
        auto props = button->props();
        props.label = QStringLiteral("继续");
        button->setProps(props);
        // Back at 1 although the first pulse had partly faded: the new label restarts it and does
        // not wait for the old one to end.
        QCOMPARE(button->glowStrength(), 1.0);
        clock.advance(KidButton::kGlowMs + 20);  // the end is seen on the next frame
        QVERIFY(!button->isGlowing());
        QCOMPARE(button->glowStrength(), 0.0);
        // The extra reach is given back once the pulse ends, so the margins match those from
        // before the show.
        QCOMPARE(button->overflow(), resting);
        // The same label again: no pulse.
        button->setProps(props);
        QVERIFY(!button->isGlowing());
        // Without glow a new label does nothing.
        props.glow = false;
        props.label = QStringLiteral("再来");
        button->setProps(props);
        QVERIFY(!button->isGlowing());
    }

    void reduceMotionMakesChangesImmediateAndDropsTheGlow()
    {
        FakeClock clock;
        Host host(QSizeF(1024, 768), true);
        auto *button = new KidButton({.label = QStringLiteral("开始"),
                                      .icon = KI::star,
                                      .kind = KidButtonKind::primary,
                                      .onTap = [] {},
                                      .glow = true},
                                     &host.widget);
        place(*button);
        host.widget.show();
        QCoreApplication::processEvents();
        // With reduce motion on, even the first show starts no pulse, although glow is set.
        QVERIFY(!button->isGlowing());
        auto props = button->props();
        props.label = QStringLiteral("继续");
        props.icon = KI::play;
        button->setProps(props);
        button->ensureBuilt();
        QCoreApplication::processEvents();  // the new name shows
        QVERIFY(!button->isGlowing());
        // A new label is another button: it takes taps once that has settled.
        clock.advance(KidButton::kNewNameMs + InputSettle::kSettleMs);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(30, 30));
        // The full sink is there at once, with no clock advance after the press; the release below
        // returns to 0 the same way.
        QCOMPARE(button->sinkOffset(), 5.0);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(button->sinkOffset(), 0.0);
    }

    // A button named anew ("结束录音" turning into "去讲故事") is another
    // button: taps meant for the one before go nowhere until nothing has come
    // for a while. A label that tells of work under the same name keeps it.
    void aButtonNamedAnewTakesTapsOnceSettled()
    {
        FakeClock clock;
        Host host;
        int taps = 0;
        // The semantic label, when given, is the button's name; otherwise the visible label is.
        // The steps below change one without the other.
        auto *button = new KidButton({.label = QStringLiteral("结束录音"), .onTap = [&] { ++taps; }}, &host.widget);
        place(*button);
        host.widget.show();
        QCoreApplication::processEvents();
        const auto tap = [&] { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 30)); };

        auto props = button->props();
        props.label = QStringLiteral("正在停…");
        // Only the visible text changes. The name is still the one the button started with, so the
        // tap right after it must count.
        props.semanticLabel = QStringLiteral("结束录音");
        button->setProps(props);
        tap();
        QCOMPARE(taps, 1);

        props.label = QStringLiteral("去讲故事");
        // The semantic label has to be cleared too. Left in place, it would keep the old name and
        // the button would accept the tap at once.
        props.semanticLabel.reset();
        button->setProps(props);
        button->ensureBuilt();
        QCoreApplication::processEvents();  // the new name shows
        QCOMPARE(Semantics::of(button)->label, QStringLiteral("去讲故事"));
        // Swallowed: it comes right as the new name appears.
        tap();
        clock.advance(KidButton::kNewNameMs + InputSettle::kSettleMs - 1);
        tap();  // still held: a run of taps keeps it so
        QCOMPARE(taps, 1);
        // The tap just before restarted the quiet period, so one millisecond short of a full
        // settle time is still too early, and the tap that follows restarts it again.
        clock.advance(InputSettle::kSettleMs - 1);
        tap();
        QCOMPARE(taps, 1);
        // A whole settle time without a tap at last lets the next one through.
        clock.advance(InputSettle::kSettleMs);
        tap();
        QCOMPARE(taps, 2);
    }

    void followsTheActiveChildsTheme()
    {
        FakeClock clock;
        FakePlatform platform;
        // Declared before the host, so it outlives the scope and the buttons that are given a
        // pointer to it.
        AppState state(ReleaseConfig::defaults(), nullptr);
        QVERIFY(runTask(state.load()).ok());
        Child child;
        child.id = QStringLiteral("c1");
        child.nickname = QStringLiteral("小米");
        state.children() << child;
        Host host;
        // Attached before any button is created, so the state is already reachable from the host
        // when they are built.
        RootScope::attach(&host.widget)->setAppState(&state);
        KidButton primary({.label = QStringLiteral("开始"), .kind = KidButtonKind::primary, .onTap = [] {}},
                          &host.widget);
        KidButton cream({.label = QStringLiteral("开始"), .kind = KidButtonKind::cream, .onTap = [] {}}, &host.widget);
        KidButton quiet({.label = QStringLiteral("开始"), .kind = KidButtonKind::quiet, .onTap = [] {}}, &host.widget);
        KidButton disabled({.label = QStringLiteral("开始"), .kind = KidButtonKind::primary}, &host.widget);
        for (KidButton *b : {&primary, &cream, &quiet, &disabled})
            place(*b);
        // The child has no theme chosen yet, so the cream button shows its default colours, the
        // same ones the round button test expects.
        QVERIFY(RenderProbe::sameColor(shoot(cream).at(20, 48),
                                       vertical(QColor(0xFF, 0xFA, 0xEE), QColor(0xFF, 0xE9, 0xC4), 48.5, 64), 3));

        // Counted after the buttons are placed, so the difference is the work caused by the theme
        // change: exactly one rebuild.
        const int builds = primary.buildCount();
        QVERIFY(runTask(state.setStoryTheme(StoryTheme::clouds)).ok());
        QCoreApplication::processEvents();
        QCOMPARE(primary.buildCount(), builds + 1);
        // Moves past any running transition so that the samples below see final colours.
        clock.advance(KidButton::kPressMs);
        const StoryTheme clouds = StoryTheme::clouds;
        QVERIFY(RenderProbe::sameColor(shoot(primary).at(20, 48),
                                       vertical(clouds.stickerTop(), clouds.accent(), 48.5, 64), 3));
        QVERIFY(RenderProbe::sameColor(shoot(cream).at(20, 48), vertical(Qt::white, clouds.paper(), 48.5, 64), 3));
        // The quiet face starts from the accent laid at 40 of 255, about 16 percent, over the
        // ledge colour, and ends in the plain ledge colour.
        QVERIFY(RenderProbe::sameColor(shoot(quiet).at(20, 48),
                                       vertical(T::over(clouds.accent(), 40, clouds.ledge()), clouds.ledge(), 48.5, 64),
                                       3));
        // Row 69 is the last row of the ledge. The shadow tint over it varies, hence the much
        // wider tolerance.
        QVERIFY(RenderProbe::sameColor(shoot(primary).at(primary.width() / 2.0, 69),
                                       T::over(clouds.base(), 95, clouds.accent()), 40));
        // The same flat colour as without a theme: the disabled look does not follow the child.
        QCOMPARE(shoot(disabled).at(20, 48), QColor(0x50, 0x43, 0x61));

        // A notification that leaves the theme alone rebuilds nothing.
        state.notifyListeners();
        QCoreApplication::processEvents();
        QCOMPARE(primary.buildCount(), builds + 1);
    }

    void roundButtonDepthAndToggle_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("depth");
        QTest::newRow("56") << 56.0 << 4.0;
        // Just below the limit: a size of 56 or more has a ledge of 4, anything smaller in these
        // rows has 3.
        QTest::newRow("55.9") << 55.9 << 3.0;
        QTest::newRow("64") << 64.0 << 4.0;
        QTest::newRow("44") << 44.0 << 3.0;
    }
    void roundButtonDepthAndToggle()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, depth);
        FakeClock clock;
        Host host;
        RoundButton button({.icon = KI::close, .label = QStringLiteral("关闭"), .onTap = [] {}, .size = size},
                           &host.widget);
        button.ensureBuilt();
        QCOMPARE(button.depth(), depth);
        // The widget rounds its side up to whole pixels, so 55.9 also measures 56, yet its depth
        // comes from the unrounded size and stays at 3.
        QCOMPARE(button.size(), QSize(qCeil(size), qCeil(size)));
    }

    void roundButtonSelectionAndPress()
    {
        FakeClock clock;
        Host host(QSizeF(1024, 768), true);  // the press runs even under reduce motion
        int taps = 0;
        RoundButton button({.icon = KI::heart, .label = QStringLiteral("喜欢"), .onTap = [&] { ++taps; }, .size = 64},
                           &host.widget);
        button.ensureBuilt();
        const QColor creamAt48 = vertical(QColor(0xFF, 0xFA, 0xEE), QColor(0xFF, 0xE9, 0xC4), 48.5, 64);
        QVERIFY(RenderProbe::sameColor(shoot(button).at(16, 48), creamAt48, 3));
        // Selection has three states. Unset means a plain button with no toggle reported; false
        // and true make it a toggle. Unset and false look alike and differ only in semantics.
        QVERIFY(!Semantics::of(&button)->toggled.has_value());

        auto props = button.props();
        props.selected = false;
        button.setProps(props);
        button.ensureBuilt();
        QCOMPARE(Semantics::of(&button)->toggled, std::optional<bool>(false));
        QVERIFY(RenderProbe::sameColor(shoot(button).at(16, 48), creamAt48, 3));

        props.selected = true;
        button.setProps(props);
        button.ensureBuilt();
        // Lets a change of face colour finish before the gold gradient is sampled.
        clock.advance(RoundButton::kPressMs);
        QVERIFY(RenderProbe::sameColor(shoot(button).at(16, 48),
                                       vertical(QColor(0xFF, 0xE5, 0x94), QColor(0xFF, 0xB4, 0x43), 48.5, 64), 3));
        QCOMPARE(Semantics::of(&button)->toggled, std::optional<bool>(true));
        QCOMPARE(Semantics::of(&button)->label, QStringLiteral("喜欢"));

        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(32, 32));
        clock.advance(35);
        // Partway down, near half of the full sink of 3, which is again the depth of 4 less one.
        QVERIFY(button.sinkOffset() > 1 && button.sinkOffset() < 2);
        clock.advance(35);
        QCOMPARE(button.sinkOffset(), 3.0);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(32, 32));
        QCOMPARE(taps, 1);
        QCOMPARE(Haptics::record(), QList<HapticKind>{HapticKind::selectionClick});
    }

    void disabledRoundButtonFades()
    {
        FakeClock clock;
        Host host;
        RoundButton button({.icon = KI::play, .label = QStringLiteral("播放"), .size = 48}, &host.widget);
        button.ensureBuilt();
        const Shot shot = shoot(button);
        const QColor body = shot.at(12, 36);
        // The whole button is painted at 45 percent opacity: 0.45 x 255 rounds to 115, so an alpha
        // from 113 to 117 passes.
        QVERIFY2(qAbs(body.alpha() - qRound(0.45 * 255)) <= 2, qPrintable(RenderProbe::describe(body)));
        QVERIFY(!Semantics::of(&button)->enabled);
        QVERIFY(!Semantics::activate(&button));
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(24, 24));
        QVERIFY(!button.isPressed());
    }

    void kindText() { QCOMPARE(kidButtonKindText(KidButtonKind::quiet), QStringLiteral("KidButtonKind.quiet")); }
};

PELLORIA_TEST(TestKidButtons)

}  // namespace tst_kid_buttons

#include "tst_kid_buttons.moc"
