/*
 * Stores accessibility properties in a child object of a widget and presents them to assistive
 * technologies through a custom accessible interface. Semantics::set() creates or updates that
 * node, and the installed factory builds a SemanticsAccessible for widgets that have one. The
 * interface holds no copy: it looks the node up through a dynamic property on each query, so an
 * update is visible at once and a cleared node falls back to the plain widget answers. Press
 * actions run the node's onTap, from doAction() or activate().
 */
#include "ui/semantics.h"

#include "ui/announcer.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace {

constexpr const char *kNodeProperty = "_pelloria_semantics";
constexpr const char *kFocusGivenProperty = "_pelloria_semanticsFocus";

bool semanticsRoleActs(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ComboBox:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// A control with an enabled press action is reached by Tab (a mouse press
// does not take the focus); it leaves the Tab order while it cannot act.
void semanticsSyncFocus(QWidget *widget, const Semantics::Props &props)
{
    const bool acts = props.onTap && props.enabled && !props.hidden
                      && (semanticsRoleActs(props.role) || props.toggled.has_value());
    // Remembers that the focus policy was given here, so that a policy the widget chose for itself
    // is not taken away when the action goes.
    const bool given = widget->property(kFocusGivenProperty).toBool();
    if (acts && widget->focusPolicy() == Qt::NoFocus) {
        widget->setFocusPolicy(Qt::TabFocus);
        widget->setProperty(kFocusGivenProperty, true);
    } else if (!acts && given) {
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setProperty(kFocusGivenProperty, false);
    }
}

class SemanticsNode : public QObject
{
public:
    explicit SemanticsNode(QWidget *widget)
        : QObject(widget)
    {
        setObjectName(QStringLiteral("semanticsNode"));
        widget->setProperty(kNodeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    }
    Semantics::Props props;
};

SemanticsNode *nodeOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    // SemanticsNode has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    return dynamic_cast<SemanticsNode *>(widget->property(kNodeProperty).value<QObject *>());
}

class SemanticsAccessible : public QAccessibleWidget
{
public:
    explicit SemanticsAccessible(QWidget *widget)
        : QAccessibleWidget(widget)
    {}

    const Semantics::Props *props() const
    {
        SemanticsNode *node = nodeOf(widget());
        return node ? &node->props : nullptr;
    }

    QAccessible::Role role() const override
    {
        const auto *p = props();
        if (!p)
            return QAccessibleWidget::role();
        if (p->heading)
            return QAccessible::Heading;
        // A toggle value that is set, even to false, makes a button a check box; other roles, such
        // as a page tab, stay as they are.
        if (p->toggled && p->role == QAccessible::Button)
            return QAccessible::CheckBox;
        return p->role;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *p = props();
        if (p && t == QAccessible::Name)
            return p->label;
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto *p = props()) {
            // Either side can disable: the node's own flag, or the widget, which is also disabled
            // through a disabled parent.
            s.disabled = !p->enabled || !widget()->isEnabled();
            if (p->toggled) {
                s.checkable = true;
                s.checked = *p->toggled;
            }
            if (p->hidden)
                s.invisible = true;
            if (p->liveRegion)
                s.active = true;
        }
        return s;
    }

    int childCount() const override
    {
        const auto *p = props();
        // child() must use the same condition, so that the count and the children handed out
        // agree.
        return p && p->excludeChildren ? 0 : QAccessibleWidget::childCount();
    }

    QAccessibleInterface *child(int index) const override
    {
        const auto *p = props();
        return p && p->excludeChildren ? nullptr : QAccessibleWidget::child(index);
    }

    QStringList actionNames() const override
    {
        const auto *p = props();
        if (p && p->onTap && p->enabled)
            return {pressAction()};
        return {};
    }

    void doAction(const QString &name) override
    {
        const auto *p = props();
        if (name == pressAction() && p && p->onTap && p->enabled) {
            // The action may call set() or clear() on this widget and so destroy the stored
            // function while it runs; the copy keeps it alive.
            auto onTap = p->onTap;
            onTap();
        }
    }
};

QAccessibleInterface *semanticsFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && nodeOf(static_cast<QWidget *>(object)))
        return new SemanticsAccessible(static_cast<QWidget *>(object));
    // Null leaves the object to the other factories, so widgets without a node keep their usual
    // interface.
    return nullptr;
}

void ensureFactory(QWidget *widget)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(semanticsFactory);
    }
    // An interface made before the node existed would be a plain one: drop it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    // Qt caches one interface per object, so without this the plain one would go on being served.
    // The next query then reaches the factory.
    if (iface && !dynamic_cast<SemanticsAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace

void Semantics::set(QWidget *widget, Props props)
{
    if (!widget)
        return;
    SemanticsNode *node = nodeOf(widget);
    const bool fresh = !node;
    if (!node)
        node = new SemanticsNode(widget);
    // Both old values must be read before the move below overwrites them.
    const QString oldLabel = node->props.label;
    const bool wasLive = node->props.liveRegion;
    node->props = std::move(props);
    // Runs only once the node exists, because the factory turns down a widget without one and a
    // plain interface would be made again.
    if (fresh)
        ensureFactory(widget);
    semanticsSyncFocus(widget, node->props);
    widget->setAccessibleName(node->props.label);
    // The first set() describes a new control and is not a change, so it sends no event and
    // announces nothing.
    if (!fresh && oldLabel != node->props.label) {
        if (QAccessible::isActive()) {
            QAccessibleEvent event(widget, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        // The region must have been live before and after the update: switching liveRegion on
        // together with a new label stays silent.
        if (wasLive && node->props.liveRegion && !node->props.label.isEmpty())
            Announcer::instance().liveRegionChanged(widget, node->props.label);
    }
}

void Semantics::clear(QWidget *widget)
{
    if (SemanticsNode *node = nodeOf(widget)) {
        // The property goes first, so that nodeOf() cannot return the deleted node. The cached
        // interface is dropped afterwards, when a new query can no longer produce a
        // SemanticsAccessible.
        widget->setProperty(kNodeProperty, QVariant());
        delete node;
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

const Semantics::Props *Semantics::of(const QWidget *widget)
{
    SemanticsNode *node = nodeOf(widget);
    return node ? &node->props : nullptr;
}

Semantics::Props Semantics::button(QString label, bool enabled, std::function<void()> press)
{
    // A disabled button loses its press function as well as its flag, so enabling it again takes a
    // new set() with the function.
    return {.role = QAccessible::Button,
            .label = std::move(label),
            .enabled = enabled,
            .onTap = enabled ? std::move(press) : std::function<void()>()};
}

bool Semantics::activate(QWidget *widget)
{
    const Props *p = of(widget);
    if (!p || !p->onTap || !p->enabled || !widget->isEnabled())
        return false;
    // Copied for the same reason as in doAction(): the action may replace or delete the node that
    // holds it.
    auto onTap = p->onTap;
    onTap();
    return true;
}

QWidget *Semantics::find(QWidget *root, const QString &label)
{
    if (!root)
        return nullptr;
    auto matches = [&](QWidget *w) {
        // The root is exempt from the visibility test, so a root that is not shown can still match
        // by itself.
        if (!w->isVisible() && w != root)
            return false;
        const Props *p = of(w);
        // Where a node exists it alone decides: a hidden node does not match even if the widget's
        // accessible name equals the label.
        return p ? (!p->hidden && p->label == label) : w->accessibleName() == label;
    };
    if (matches(root))
        return root;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (matches(w))
            return w;
    }
    return nullptr;
}
