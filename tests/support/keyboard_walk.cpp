/*
 * Checks how Tab moves through a window: walkByTab() activates it, drops the focus, presses Tab
 * once per widget of the reading order and records where the focus went. Wrong landings and
 * missing rings become faults, and acting controls that no stop covers become unreached. Nothing
 * stops at the first problem, so failureMessage() can report on the whole round.
 */
#include "keyboard_walk.h"

#include "ui/keyboard_navigation.h"
#include "ui/overlay_entry.h"
#include "ui/semantics.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

void keyboardWalkSettle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// A widget without a semantics node does not count, so the walk makes no demand that Tab reach it.
bool keyboardWalkActs(const QWidget *widget)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return false;
    const Semantics::Props *node = Semantics::of(widget);
    return node && !node->hidden && node->enabled && node->onTap;
}

// Tab stays inside the topmost modal overlay entry while one shows.
QWidget *keyboardWalkScope(QWidget *window)
{
    QWidget *scope = window;
    // There is no early exit: of several matching entries, the last in findChildren() order is
    // taken as the topmost.
    for (OverlayEntry *entry : window->findChildren<OverlayEntry *>()) {
        if (entry->isModal() && entry->isVisible() && !entry->isRemoved())
            scope = entry;
    }
    return scope;
}

}  // namespace

QString keyboardLabelOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("<none>");
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const Semantics::Props *node = Semantics::of(w); node && !node->label.isEmpty())
            return node->label;
    }
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    // The class name keeps a nameless widget recognisable in the report.
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

QString KeyboardWalk::failureMessage() const
{
    QStringList lines;
    lines << QStringLiteral("keyboard walk: visited %1").arg(visited.join(QStringLiteral(" | ")));
    for (const QString &control : unreached)
        lines << QStringLiteral("  never reached: ") + control;
    for (const QString &fault : faults)
        lines << QStringLiteral("  ") + fault;
    return lines.join(QLatin1Char('\n'));
}

KeyboardWalk walkByTab(QWidget *window)
{
    KeyboardWalk walk;
    // Focus belongs to the top-level window, so a child widget passed in gets its whole window
    // walked.
    QWidget *top = window->window();
    top->show();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    keyboardWalkSettle();
    if (QWidget *had = top->focusWidget())
        had->clearFocus();
    keyboardWalkSettle();

    // Taken once before the first press: press i + 1 is expected to land on entry i.
    const QList<QWidget *> order = KeyboardNavigation::readingOrder(top);
    QList<QWidget *> reached;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget *target = top->focusWidget() ? top->focusWidget() : top;
        QTest::keyClick(target, Qt::Key_Tab);
        keyboardWalkSettle();
        QWidget *now = top->focusWidget();
        walk.visited << keyboardLabelOf(now);
        // The ring is looked for only after a correct landing, so one step adds at most one fault.
        if (now != order.at(i))
            walk.faults << QStringLiteral("step %1: focus on \"%2\", reading order says \"%3\"")
                               .arg(i + 1)
                               .arg(keyboardLabelOf(now), keyboardLabelOf(order.at(i)));
        else if (!KeyboardNavigation::focusRing(top))
            walk.faults << QStringLiteral("step %1: no focus ring around \"%2\"").arg(i + 1).arg(keyboardLabelOf(now));
        if (now)
            reached << now;
    }

    for (QWidget *w : keyboardWalkScope(top)->findChildren<QWidget *>()) {
        if (!keyboardWalkActs(w) || !w->isVisibleTo(top))
            continue;
        bool hit = false;
        // Nesting counts both ways: the focus may sit on a widget inside the control or on one
        // that contains it.
        for (QWidget *r : reached)
            hit = hit || r == w || w->isAncestorOf(r) || r->isAncestorOf(w);
        if (!hit)
            walk.unreached << keyboardLabelOf(w);
    }
    if (QWidget *had = top->focusWidget())
        had->clearFocus();
    keyboardWalkSettle();
    return walk;
}
