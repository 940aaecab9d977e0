/*
 * Drives the application from a test: an AppState with a null api is loaded at construction,
 * open() puts a window on top of it, and key presses then go to the widget that holds the focus.
 * Input methods end in settle(), so a test can look at the result as soon as the call returns.
 * Signing in needs only the state, while key(), type() and the Tab methods dereference root and so
 * need open() first. tabTo() and tabRound() are built on key(), and tabRoundFault() compares
 * tabRound() with readingOrder().
 */
#include "keyboard_demo_window.h"

#include "settled_input.h"
#include "task_outcome.h"

#include "app/app_state_binding.h"
#include "ui/keyboard_navigation.h"
#include "ui/semantics.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QTest>

namespace {

// A failed task is logged and not thrown, so the constructor and signIn() carry on after it.
void keyboardDemoExpectOk(const TaskOutcome &outcome, const char *what)
{
    if (!outcome.ok())
        qWarning() << what << outcome.describe();
}

}  // namespace

KeyboardDemoWindow::KeyboardDemoWindow()
    : state(std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr))
{
    keyboardDemoExpectOk(runTask(state->load()), "load");
}

KeyboardDemoWindow::~KeyboardDemoWindow()
{
    // The window is bound to the raw state pointer, so it has to go before the state.
    root.reset();
    state.reset();
}

void KeyboardDemoWindow::signIn()
{
    keyboardDemoExpectOk(runTask(state->login(QStringLiteral("13800000000"))), "login");
    keyboardDemoExpectOk(runTask(state->setupPin(QStringLiteral("1234"))), "setupPin");
}

void KeyboardDemoWindow::signInWithChild(const QString &nickname)
{
    signIn();
    state->addChild(nickname, AgeBucket::younger, QStringLiteral("🐻"));
    state->setIntro(true);
}

void KeyboardDemoWindow::open(const QString &location, QSize size)
{
    // On a second call the new window is built before the assignment destroys the old one, so for
    // a moment both are bound to the same state.
    root = std::make_unique<VellowenApp>(bindAppState(state.get()), location);
    root->resize(size);
    root->show();
    root->activateWindow();
    if (!QTest::qWaitForWindowActive(root.get()))
        qWarning() << "the window did not become active";
    settle();
}

void KeyboardDemoWindow::settle()
{
    // Work run in one turn can post more work, so one turn is not enough. Eight is a fixed bound:
    // a longer chain is left for the next call.
    for (int i = 0; i < 8; ++i) {
        clock.flush();
        QCoreApplication::processEvents();
    }
}

void KeyboardDemoWindow::advance(int ms, int stepMs)
{
    for (int t = 0; t < ms; t += stepMs) {
        // The last step is cut to what remains, so advance(120, 50) moves 50, 50 and 20. stepMs
        // must be above zero for the loop to end.
        clock.advance(std::min(stepMs, ms - t));
        settle();
    }
}

QString KeyboardDemoWindow::path() const
{
    return root ? root->router()->currentPath() : QString();
}

QWidget *KeyboardDemoWindow::screen() const
{
    return root ? root->router()->currentScreen() : nullptr;
}

void KeyboardDemoWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // While keyIsHeld() reports the key as held, the fake clock moves on, 50 ms a turn for at most
    // 40 turns; after that the key is sent anyway.
    for (int waited = 0; waited < 2000 && keyIsHeld(root.get(), key); waited += 50)
        advance(50);
    QWidget *target = root->focusWidget() ? root->focusWidget() : root.get();
    QTest::keyClick(target, key, modifiers);
    settle();
}

void KeyboardDemoWindow::type(const QString &text)
{
    // Picked once for the whole text: if a character moves the focus, the rest still go to this
    // widget.
    QWidget *target = root->focusWidget() ? root->focusWidget() : root.get();
    for (const QChar c : text) {
        // QTest maps only Latin-1 text to keys: other characters come as text alone.
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, c.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
    }
    settle();
}

bool KeyboardDemoWindow::tabTo(QWidget *target)
{
    const auto reached = [&] {
        QWidget *focus = root->focusWidget();
        return focus && (focus == target || target->isAncestorOf(focus));
    };
    // Bounds the walk: with 5 stops at most 6 presses are made, and none when the focus is already
    // there.
    const qsizetype round = KeyboardNavigation::readingOrder(root.get()).size() + 1;
    for (qsizetype i = 0; i < round && !reached(); ++i)
        key(Qt::Key_Tab);
    return reached();
}

bool KeyboardDemoWindow::tabTo(const QString &label)
{
    const qsizetype round = KeyboardNavigation::readingOrder(root.get()).size() + 1;
    for (qsizetype i = 0; i < round && focusedLabel() != label; ++i)
        key(Qt::Key_Tab);
    return focusedLabel() == label;
}

QString KeyboardDemoWindow::labelOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("<none>");
    // The nearest non-empty semantics label wins, starting at the widget itself. Its own
    // accessible name, then its object name, serve only when no ancestor has one.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const Semantics::Props *node = Semantics::of(w); node && !node->label.isEmpty())
            return node->label;
    }
    return widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
}

QStringList KeyboardDemoWindow::readingOrder() const
{
    QStringList labels;
    for (QWidget *w : KeyboardNavigation::readingOrder(root.get()))
        labels << labelOf(w);
    return labels;
}

QStringList KeyboardDemoWindow::tabRound(QString *missingRing)
{
    // Without a focus the first Tab starts the round afresh, which lets the visited labels be
    // compared with the reading order from its first entry.
    if (QWidget *focus = root->focusWidget())
        focus->clearFocus();
    settle();
    const qsizetype count = KeyboardNavigation::readingOrder(root.get()).size();
    QStringList labels;
    for (qsizetype i = 0; i < count; ++i) {
        key(Qt::Key_Tab);
        labels << focusedLabel();
        if (missingRing && missingRing->isEmpty() && !KeyboardNavigation::focusRing(root.get()))
            *missingRing = focusedLabel();
    }
    return labels;
}

QString KeyboardDemoWindow::focusedLabel() const
{
    return labelOf(root->focusWidget());
}

QString KeyboardDemoWindow::tabRoundFault(const QStringList &expected)
{
    const QStringList order = readingOrder();
    QString noRing;
    const QStringList visited = tabRound(&noRing);
    if (visited != order)
        return QStringLiteral("Tab visits ") + visited.join(u'|') + QStringLiteral(" for the order ")
               + order.join(u'|');
    if (!noRing.isEmpty())
        return QStringLiteral("no focus ring on ") + noRing;
    // The expected labels need only appear in this order, with others between them. For A|B|C
    // visited, A, C passes (found at 0, then 2), but C, A fails because the search for A starts at
    // 3.
    qsizetype last = -1;
    for (const QString &label : expected) {
        const qsizetype at = visited.indexOf(label, last + 1);
        if (at < 0)
            return label + QStringLiteral(" not reached in order in ") + visited.join(u'|');
        last = at;
    }
    return {};
}
