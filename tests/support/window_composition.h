#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// What a person sees of a whole window, for screen tests.
//
//     QVERIFY_COMPOSED(window, "login.tablet");
//
// composes the top-level window that holds `window` exactly as it is shown
// (every child, overflow layer, overlay entry and stacking, as the window
// paints itself), saves the picture as <build dir>/composed/login.tablet.png
// for a person to open, and fails naming every visible control that does not
// show. Posted events (pending builds, layout and overflow updates) are
// delivered first; timers do not run, so the state a test set up with the
// fake clock is what is composed. A window not yet shown is shown first.
//
// "Every visible control shows": a control is a visible widget whose
// accessibility node acts — a button, check box, tab, menu item, combo box or
// editable text (Semantics role), or any widget that takes keyboard focus by
// Tab (plain scroll views excepted).
// When that node sits on a plain helper widget (a hit target, an editor
// inside a painted field) the nearest painted ancestor (a Widget of the kit)
// stands for it. The control is rendered on its own — what its paint() draws
// over its overflow margins, then its children — and every pixel it paints
// (nearly) opaque is compared with the composed window at the same place:
// enough of them must match within a tolerance. Tolerated on purpose:
//   - pixels covered by an overlay entry (toast, sheet, snack bar, hero) that
//     is stacked above the control: it is meant to cover it;
//   - pixels cut by a scroll viewport, an overflow boundary or the window;
//   - translucency: a control drawn under an opacity effect (a fading page,
//     a disabled button at half opacity) is compared with a tolerance that
//     grows as its opacity falls; antialiased edges (alpha below ~0.9) are
//     not compared at all.
// A control with too few comparable pixels (scrolled away, all covered) is
// not judged.
struct UnseenControl
{
    QString className;
    // Accessible name (the control's label), else its object name.
    QString name;
    // Painted rectangle in window coordinates.
    QRect rect;
    // Share of compared pixels that matched (0..1) and how many were compared.
    double matched = 0;
    int compared = 0;

    [[nodiscard]] QString describe() const;
};

struct ComposedWindow
{
    // The window as shown, ARGB32 premultiplied, at device pixel ratio 1.
    QImage image;
    // Where the picture was saved (empty if saving failed).
    QString path;
    // Visible controls whose pixels the window does not show.
    QList<UnseenControl> unseen;
    // How many visible controls were judged.
    int controlsChecked = 0;

    [[nodiscard]] bool allControlsShow() const { return unseen.isEmpty(); }
    // "window <name> (<path>): <n> control(s) not seen: …", one control a line.
    [[nodiscard]] QString failureMessage() const;
};

struct ComposeOptions
{
    // Share of compared pixels that must match for a control to show.
    double minMatched = 0.85;
    // Per-channel tolerance of an opaque control.
    int tolerance = 24;
    // Below this many comparable pixels a control is not judged.
    int minCompared = 24;
};

// Composes the top-level window of `widget`, saves it as
// <build dir>/composed/<name>.png and checks every visible control.
// The build folder is the nearest folder holding CMakeCache.txt above the
// test executable (QCoreApplication::applicationDirPath()), else that folder.
ComposedWindow composeWindow(QWidget *widget, const QString &name, ComposeOptions options = {});

// The folder where composed pictures are saved.
QString composedPictureFolder();

// Whether the widget counts as a control for the check (see above).
bool isComposedControl(const QWidget *widget);

// Whether the controls a person needs stand whole in the window as it is,
// without scrolling: each one visible, its box inside the window and inside
// every ancestor (a scroll view's viewport, a clipping panel), covered by no
// other visible control; and no scroll view holding one of them showing a
// scroll bar. Returns one line per fault, empty when all is well.
QStringList controlsInReachFaults(QWidget *window, const QList<QWidget *> &controls);

// Fails the test naming each fault of controlsInReachFaults().
#define QVERIFY_IN_REACH(window, controls)                                                                             \
    do {                                                                                                               \
        const QStringList faults_ = controlsInReachFaults((window), (controls));                                       \
        if (!faults_.isEmpty())                                                                                        \
            QFAIL(qPrintable(faults_.join(QLatin1Char('\n'))));                                                        \
    } while (false)

// Composes, saves and fails the test naming each control that does not show.
#define QVERIFY_COMPOSED(window, name)                                                                                 \
    do {                                                                                                               \
        const ComposedWindow composed_ = composeWindow((window), (name));                                              \
        if (!composed_.allControlsShow())                                                                              \
            QFAIL(qPrintable(composed_.failureMessage()));                                                             \
    } while (false)
