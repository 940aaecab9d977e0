#include "ui/keyboard_navigation.h"

#include "theme/tokens.h"
#include "ui/input_settle.h"
#include "ui/overlay_entry.h"
#include "ui/semantics.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

constexpr const char *kNavBackControl = "_pelloria_backControl";
constexpr const char *kNavFocusRadius = "_pelloria_focusRadius";
constexpr const char *kNavFocusArea = "_pelloria_focusArea";
constexpr qreal kNavRingWidth = 3;
constexpr qreal kNavRingGap = 3;
constexpr qreal kNavHaloWidth = 2;

// The topmost modal overlay entry of the window, else the window.
QWidget *navScope(QWidget *window)
{
    QWidget *scope = window;
    for (OverlayEntry *entry : window->findChildren<OverlayEntry *>()) {
        if (entry->isModal() && entry->isVisible() && !entry->isRemoved())
            scope = entry;
    }
    return scope;
}

bool navTakesTab(const QWidget *widget)
{
    if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy()
        || widget->isWindow())
        return false;
    // A plain scroll view is no control (text editors are scroll views too).
    if (qobject_cast<const QAbstractScrollArea *>(widget))
        return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
    return true;
}

QRect navRectIn(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint()), widget->size());
}

// What the ring should not paint past: the nearest scroll viewport.
QRect navClip(const QWidget *widget, const QWidget *window)
{
    QRect clip = window->rect();
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w->parentWidget()))
            clip &= navRectIn(w, window);
    }
    return clip;
}

bool navKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// The ring around the keyboard focus: a small mouse-transparent child of the
// window kept above the content, following the focused widget.
class NavFocusRing final : public QWidget
{
public:
    explicit NavFocusRing(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow(QWidget *target)
    {
        for (const auto &w : m_watched) {
            if (w)
                w->removeEventFilter(this);
        }
        m_watched.clear();
        QObject::disconnect(m_targetGone);
        m_target = target;
        if (target) {
            m_targetGone = connect(target, &QObject::destroyed, this, [this] { hide(); });
            for (QWidget *w = target; w && w != window(); w = w->parentWidget()) {
                w->installEventFilter(this);
                m_watched.emplace_back(w);
            }
        }
        place();
    }

    [[nodiscard]] QWidget *target() const { return m_target; }

    void place()
    {
        if (!m_target || !m_target->isVisible() || m_target->window() != window()) {
            hide();
            return;
        }
        const int reach = qCeil(kNavRingGap + kNavRingWidth + kNavHaloWidth) + 1;
        m_targetRect = navRectIn(m_target, window());
        const QRect given = m_target->property(kNavFocusArea).toRect();
        if (!given.isEmpty())
            m_targetRect = given.translated(m_targetRect.topLeft()) & m_targetRect;
        const QRect area = m_targetRect.adjusted(-reach, -reach, reach, reach) & window()->rect();
        m_clip = navClip(m_target, window()).adjusted(-reach, -reach, reach, reach);
        setGeometry(area);
        raise();
        show();
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            place();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_target)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(m_clip.translated(-pos()));
        const QRectF box = QRectF(m_targetRect.translated(-pos()));
        const qreal inset = kNavRingGap + kNavRingWidth / 2;
        const QRectF ring = box.adjusted(-inset, -inset, inset, inset);
        const QVariant given = m_target->property(kNavFocusRadius);
        const qreal base = given.isValid() ? given.toReal()
                                           : std::min<qreal>(16, std::min(box.width(), box.height()) / 2);
        const qreal radius = std::min(base + inset, std::min(ring.width(), ring.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(ring, radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(T::kFocusHalo, kNavRingWidth + 2 * kNavHaloWidth));
        painter.drawPath(path);
        painter.setPen(QPen(T::kFocusRing, kNavRingWidth));
        painter.drawPath(path);
    }

private:
    QPointer<QWidget> m_target;
    QMetaObject::Connection m_targetGone;
    std::vector<QPointer<QWidget>> m_watched;
    QRect m_targetRect;
    QRect m_clip;
};

NavFocusRing *navRingOf(QWidget *window, bool create)
{
    auto *ring = window->findChild<NavFocusRing *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
    if (!ring && create)
        ring = new NavFocusRing(window);
    return ring;
}

struct NavItem
{
    QWidget *widget;
    QRect rect;
};

// Sorts into rows, top to bottom, left to right within a row: a widget whose
// middle lies within the first one's height joins its row.
void navSortRows(std::vector<NavItem> &items)
{
    // A control that holds others (a keypad that also takes typed digits)
    // comes just before them and spans no rows of its own: its height would
    // pull the rows of its keys into one.
    for (NavItem &item : items) {
        const bool holdsOthers = std::any_of(items.begin(), items.end(), [&item](const NavItem &other) {
            return other.widget != item.widget && item.widget->isAncestorOf(other.widget);
        });
        if (holdsOthers)
            item.rect.setHeight(1);
    }
    std::stable_sort(items.begin(), items.end(), [](const NavItem &a, const NavItem &b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    size_t start = 0;
    while (start < items.size()) {
        const QRect first = items[start].rect;
        size_t end = start + 1;
        while (end < items.size() && items[end].rect.center().y() <= first.bottom())
            ++end;
        std::stable_sort(items.begin() + qsizetype(start), items.begin() + qsizetype(end),
                         [](const NavItem &a, const NavItem &b) { return a.rect.left() < b.rect.left(); });
        start = end;
    }
}

// The outermost scroll view whose content holds the widget, if any.
QScrollArea *navScrollerOf(QWidget *widget, QWidget *window)
{
    QScrollArea *found = nullptr;
    for (QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(widget))
            found = area;
    }
    return found;
}

// The widgets Tab visits in reading order; `extra` (a focused widget that
// just stopped taking Tab, say) is placed among them by its position. The
// content of a scroll view is read as one block where the view stands, in
// the content's own order, however far it is scrolled: a bar fixed under
// the view comes after all of it, not amid the rows scrolled below.
QList<QWidget *> navOrder(QWidget *window, QWidget *extra)
{
    std::vector<NavItem> items;
    std::vector<std::pair<QScrollArea *, std::vector<NavItem>>> blocks;
    QWidget *scope = navScope(window);
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        if (!(navTakesTab(w) || w == extra) || w->window() != window)
            continue;
        QScrollArea *area = navScrollerOf(w, window);
        if (!area) {
            items.push_back({w, navRectIn(w, window)});
            continue;
        }
        auto block = std::find_if(blocks.begin(), blocks.end(), [area](const auto &b) { return b.first == area; });
        if (block == blocks.end()) {
            blocks.push_back({area, {}});
            block = blocks.end() - 1;
            // The block stands in for its widgets at the view's place.
            items.push_back({area, navRectIn(area->viewport(), window)});
        }
        block->second.push_back({w, navRectIn(w, area->widget())});
    }
    navSortRows(items);
    QList<QWidget *> out;
    for (const NavItem &item : items) {
        auto block = std::find_if(blocks.begin(), blocks.end(),
                                  [&item](const auto &b) { return b.first == item.widget; });
        if (block == blocks.end()) {
            out << item.widget;
            continue;
        }
        navSortRows(block->second);
        for (const NavItem &inner : block->second)
            out << inner.widget;
    }
    return out;
}

void navMoveFocus(QWidget *window, QWidget *from, bool forward)
{
    // Focus inside a control (an editor in a field) counts as the control's.
    QWidget *place = from && from->isVisible() && from->window() == window ? from : nullptr;
    const QList<QWidget *> order = navOrder(window, place);
    const qsizetype count = order.size() - (place && !navTakesTab(place) ? 1 : 0);
    if (count <= 0)
        return;
    qsizetype at = place ? order.indexOf(place) : -1;
    qsizetype next = at < 0 ? (forward ? 0 : order.size() - 1) : at;
    for (qsizetype step = 0; step < order.size(); ++step) {
        if (at >= 0 || step > 0)
            next = (next + (forward ? 1 : order.size() - 1)) % order.size();
        if (navTakesTab(order.at(next)))
            break;
    }
    QWidget *target = order.at(next);
    for (QWidget *w = target->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target, 24, 24);
    }
    if (target->hasFocus()) {
        // The only control: it keeps the focus, and Tab shows where it is.
        navRingOf(window, true)->follow(target);
        return;
    }
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool navPressBack(QWidget *window)
{
    if (navScope(window) != window)
        return false;  // a modal entry handles Escape itself
    QWidget *back = KeyboardNavigation::backControl(window);
    if (back && InputSettle::refuses(back))
        return true;  // its page is still changing: the key goes nowhere
    return back && Semantics::activate(back);
}

class NavFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboardLast = true;
            return key(widget, static_cast<QKeyEvent *>(event));
        case QEvent::MouseButtonPress:
            m_keyboardLast = false;
            if (static_cast<QMouseEvent *>(event)->button() == Qt::BackButton)
                return navPressBack(widget->window());
            return false;
        case QEvent::TouchBegin:
            m_keyboardLast = false;
            return false;
        case QEvent::FocusIn: {
            QWidget *window = widget->window();
            // Qt passes the focus on "by Tab" when the focused widget goes
            // (a page left after a click): a ring only while the keyboard is in use.
            if (navKeyboardReason(static_cast<QFocusEvent *>(event)->reason()) && m_keyboardLast)
                navRingOf(window, true)->follow(widget);
            else if (NavFocusRing *ring = navRingOf(window, false))
                ring->follow(nullptr);
            return false;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return false;
            if (NavFocusRing *ring = navRingOf(widget->window(), false); ring && ring->target() == widget)
                ring->follow(nullptr);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The latest input came from the keyboard (not the mouse or a touch).
    bool m_keyboardLast = false;

    static bool key(QWidget *widget, QKeyEvent *event)
    {
        QWidget *window = widget->window();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (mods != Qt::NoModifier)
                return false;
            if (auto *edit = qobject_cast<QPlainTextEdit *>(widget); edit && !edit->tabChangesFocus())
                return false;
            if (auto *edit = qobject_cast<QTextEdit *>(widget); edit && !edit->tabChangesFocus())
                return false;
            const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
            navMoveFocus(window, window->focusWidget(), forward);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (mods != Qt::NoModifier || event->isAutoRepeat())
                return false;
            return Semantics::activate(widget);
        case Qt::Key_Escape:
            if (mods != Qt::NoModifier)
                return false;
            return navPressBack(window);
        default:
            return false;
        }
    }
};

}  // namespace

void KeyboardNavigation::install()
{
    static QPointer<QObject> filter;
    if (filter || !qApp)
        return;
    filter = new NavFilter(qApp);
    qApp->installEventFilter(filter);
}

QList<QWidget *> KeyboardNavigation::readingOrder(QWidget *window)
{
    return navOrder(window, nullptr);
}

void KeyboardNavigation::markBackControl(QWidget *widget, bool on)
{
    widget->setProperty(kNavBackControl, on);
}

bool KeyboardNavigation::isBackControl(const QWidget *widget)
{
    return widget->property(kNavBackControl).toBool();
}

QWidget *KeyboardNavigation::backControl(QWidget *window)
{
    QWidget *found = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (isBackControl(w) && w->isVisible() && w->isEnabled())
            found = w;
    }
    return found;
}

void KeyboardNavigation::setFocusRadius(QWidget *widget, qreal radius)
{
    widget->setProperty(kNavFocusRadius, radius);
}

void KeyboardNavigation::setFocusArea(QWidget *widget, const QRect &area)
{
    if (widget->property(kNavFocusArea).toRect() == area)
        return;
    widget->setProperty(kNavFocusArea, area.isEmpty() ? QVariant() : QVariant(area));
    if (NavFocusRing *ring = navRingOf(widget->window(), false); ring && ring->target() == widget)
        ring->place();
}

QWidget *KeyboardNavigation::focusRing(QWidget *window)
{
    NavFocusRing *ring = navRingOf(window, false);
    return ring && ring->isVisible() ? ring : nullptr;
}
