#pragma once

#include "fake_clock.h"
#include "fake_platform.h"

#include "app/router.h"
#include "app/vellowen_app.h"
#include "data/app_state.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>

// The whole application in demonstration mode, in a real top-level window on
// the fake clock, driven as a person would: through the keyboard and the
// controls' accessible names.
//
//     KeyboardDemoWindow app;
//     app.open(QStringLiteral("/onboarding/login"), QSize(1280, 800));
//     app.tabTo(screen->phoneField());
//     app.type(QStringLiteral("13800000000"));
//     app.key(Qt::Key_Escape);
class KeyboardDemoWindow
{
public:
    KeyboardDemoWindow();
    ~KeyboardDemoWindow();
    KeyboardDemoWindow(const KeyboardDemoWindow &) = delete;
    KeyboardDemoWindow &operator=(const KeyboardDemoWindow &) = delete;

    // A signed-in parent (both consents) with the PIN 1234.
    void signIn();
    // signIn() and one child, active.
    void signInWithChild(const QString &nickname = QStringLiteral("乐乐"));

    // Builds the root at a location and shows it, active, at the given size.
    void open(const QString &location, QSize size = QSize(1280, 800));
    // Delivers due timers and posted work (builds post further builds).
    void settle();
    // Moves the clock on by ms in steps of stepMs, settling after each.
    void advance(int ms, int stepMs = 50);

    [[nodiscard]] QString path() const;
    [[nodiscard]] QWidget *screen() const;
    template<class S>
    [[nodiscard]] S *screenAs() const
    {
        return qobject_cast<S *>(screen());
    }

    // One key to the focused widget (else the window), then settle.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Text typed into the focused widget.
    void type(const QString &text);
    // Presses Tab until the focus is on target or inside it; false after a
    // whole round without reaching it.
    bool tabTo(QWidget *target);
    // Presses Tab until the focus is on the control with this label.
    bool tabTo(const QString &label);

    // The label of the control a widget belongs to (an editor: its field's).
    [[nodiscard]] static QString labelOf(const QWidget *widget);
    // The labels of the controls Tab visits, in order.
    [[nodiscard]] QStringList readingOrder() const;
    // The labels Tab actually reaches from the window's first control, one
    // press each, round to the start; checks a focus ring shows each time.
    [[nodiscard]] QStringList tabRound(QString *missingRing = nullptr);
    [[nodiscard]] QString focusedLabel() const;
    // Goes round with Tab and returns what is wrong, empty when nothing: Tab
    // must visit the reading order, show the ring at each control, and reach
    // the expected labels in this order.
    [[nodiscard]] QString tabRoundFault(const QStringList &expected);

    FakeClock clock;
    FakePlatform platform;
    std::unique_ptr<AppState> state;
    std::unique_ptr<VellowenApp> root;
};
