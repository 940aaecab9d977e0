#pragma once

#include <QAccessible>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Accessibility for painted controls: what assistive technologies (and the
// end-to-end tests) see of a widget. Semantics::set() attaches a node to the
// widget; an accessible-interface factory then presents the widget with
// that role, label and state, and offers the press action while onTap is
// set and enabled. The widget's accessibleName follows the label, so tests
// can find it with findChild / Semantics::find.
//
// Call set() in the widget's constructor or build(); later calls update the
// node (a changed label of a live region is announced through Announcer).
class Semantics
{
public:
    struct Props
    {
        QAccessible::Role role = QAccessible::Button;
        QString label;
        bool enabled = true;
        // Announced as a toggle (checkable) when set.
        std::optional<bool> toggled;
        // Heading text (role becomes Heading).
        bool heading = false;
        // Changes of the label are announced.
        bool liveRegion = false;
        // Hidden from assistive technologies altogether.
        bool hidden = false;
        // The node stands for its whole subtree (children are not exposed).
        bool excludeChildren = true;
        // The press action; also what activate() runs.
        std::function<void()> onTap;
    };

    static void set(QWidget *widget, Props props);
    // The node of a button labelled `label`: enabled, with `press` as its
    // press action, only while `enabled`.
    [[nodiscard]] static Props button(QString label, bool enabled, std::function<void()> press);
    static void clear(QWidget *widget);
    [[nodiscard]] static const Props *of(const QWidget *widget);

    // Runs the press action of the node, as an assistive technology would.
    // False when the widget has no enabled press action.
    static bool activate(QWidget *widget);
    // The first visible widget under `root` (root included) whose node or
    // accessible name carries `label`.
    [[nodiscard]] static QWidget *find(QWidget *root, const QString &label);

    Semantics() = delete;
};
