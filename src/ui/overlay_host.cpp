/*
 * Keeps a window's overlay entries placed, stacked and open to input. Insertion, removal, window
 * resizes and changes of keep-clear widgets lead to relayout(), which fits the host to the window,
 * asks the entries for their placement and rebuilds the mask; updateMask() also decides whether
 * the host is shown at all. m_entries holds guarded pointers, since an entry may be deleted
 * without going through remove(). Keep-clear widgets are marked by a dynamic property and found by
 * searching the window, so no list of them is kept.
 */
#include "ui/overlay_host.h"

#include "ui/overlay_entry.h"

#include <QChildEvent>
#include <QEvent>

#include <algorithm>
#include <functional>

namespace {
constexpr const char *kHostName = "overlayHost";
constexpr const char *kOverlayKeepClear = "pelloriaKeepClear";

// Re-places the notices of a keep-clear widget's window when the widget
// shows, hides, moves or changes size.
class OverlayKeepClearWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            if (auto *widget = qobject_cast<QWidget *>(watched)) {
                QWidget *window = widget->window();
                auto *host = window ? window->findChild<OverlayHost *>(QString::fromLatin1(kHostName),
                                                                       Qt::FindDirectChildrenOnly)
                                    : nullptr;
                // Queued so that the relayout runs after the current event; with the host as
                // context, the call is dropped if the host is destroyed first.
                if (host && !host->entries().isEmpty())
                    QMetaObject::invokeMethod(
                        host, [host] { host->relayout(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }
};
}  // namespace

OverlayHost::OverlayHost(QWidget *window)
    : QWidget(window)
{
    setObjectName(QString::fromLatin1(kHostName));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

OverlayHost::~OverlayHost()
{
    // Entries die with the host's QWidget part; they must not call back into a half-destroyed host.
    // Removed entries waiting for deferred deletion are children too.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
    m_entries.clear();
}

OverlayHost *OverlayHost::of(QWidget *context)
{
    if (!context)
        return nullptr;
    // An entry's own context is the overlay itself.
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<OverlayHost *>(w))
            return host;
    }
    QWidget *window = context->window();
    if (auto *existing = window->findChild<OverlayHost *>(QString::fromLatin1(kHostName), Qt::FindDirectChildrenOnly))
        return existing;
    return new OverlayHost(window);
}

void OverlayHost::insert(OverlayEntry *entry)
{
    if (!entry)
        return;
    // Reparenting leaves a widget hidden, hence the explicit show() below.
    entry->setParent(this);
    m_entries.append(entry);
    // QPointers are already null when destroyed() is emitted, so isNull() finds the dead entry.
    // This also runs at the deferred deletion after remove(), when the entry has already left the
    // list.
    connect(entry, &QObject::destroyed, this, [this] {
        m_entries.removeIf([](const QPointer<OverlayEntry> &e) { return e.isNull(); });
        relayout();
        emit entriesChanged();
    });
    entry->ensureBuilt();
    entry->show();
    entry->raise();
    relayout();
    emit entriesChanged();
}

void OverlayHost::remove(OverlayEntry *entry)
{
    const qsizetype index = m_entries.indexOf(entry);
    if (index < 0)
        return;
    // Taken out first so that relayout() no longer counts it. Deletion is deferred because the
    // call can come from the entry's own code, as it does from ModalOverlay::finish().
    m_entries.removeAt(index);
    entry->hide();
    entry->deleteLater();
    relayout();
    emit entriesChanged();
}

QList<OverlayEntry *> OverlayHost::entries() const
{
    QList<OverlayEntry *> out;
    for (const auto &e : m_entries) {
        if (e)
            out << e.data();
    }
    return out;
}

void OverlayHost::relayout()
{
    // A hidden host gets its resize event only once it is shown, so the entries are placed here as
    // well as in resizeEvent().
    if (QWidget *window = parentWidget(); window && geometry() != window->rect())
        setGeometry(window->rect());
    for (OverlayEntry *e : entries())
        e->setGeometry(e->placement(rect()));
    updateMask();
}

void OverlayHost::updateMask()
{
    QRegion region;
    bool takesInput = false;
    for (OverlayEntry *e : entries()) {
        // While the host is hidden, isVisible() is false for its entries; isVisibleTo() still
        // finds those that would show along with it, which is how a hidden host comes back.
        if (!e->isVisible() && !e->isVisibleTo(this))
            continue;
        // The mask clips painting as well as input, so a non-modal entry's overflow is added: 100
        // by 40 with margins of 8 gives 116 by 56.
        region += e->isModal() ? rect() : e->geometry().marginsAdded(e->overflow());
        takesInput = takesInput || !e->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (region.isEmpty()) {
        hide();
        return;
    }
    // Notices that take no input (a toast without an action) let every
    // press through to the screen below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesInput);
    setMask(region);
    show();
    raise();
}

void OverlayHost::setKeepClear(QWidget *widget)
{
    // The property doubles as a guard against a second watch on the same widget.
    if (!widget || widget->property(kOverlayKeepClear).toBool())
        return;
    widget->setProperty(kOverlayKeepClear, true);
    widget->installEventFilter(new OverlayKeepClearWatch(widget));
}

QList<QRect> OverlayHost::keepClearRects() const
{
    QList<QRect> rects;
    QWidget *window = parentWidget();
    if (!window)
        return rects;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->property(kOverlayKeepClear).toBool() || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        // The host is kept at the window's own rectangle, so window coordinates serve as host
        // coordinates.
        rects << QRect(w->mapTo(window, QPoint(0, 0)), w->size()).intersected(rect());
    }
    return rects;
}

QRect OverlayHost::clearPlace(const QRect &wanted, int gap) const
{
    const QList<QRect> rects = keepClearRects();
    const auto covers = [&rects](const QRect &place) {
        return std::any_of(rects.begin(), rects.end(), [&place](const QRect &r) { return r.intersects(place); });
    };
    if (!covers(wanted))
        return wanted;
    // Try the places just above each keep-clear widget, lowest first.
    QList<int> tops;
    for (const QRect &r : rects)
        tops << r.top();
    std::sort(tops.begin(), tops.end(), std::greater<>());
    for (const int top : tops) {
        QRect place = wanted;
        // QRect::bottom() is the last row inside the rectangle: a top of 700 and a gap of 8 give
        // bottom 691, leaving rows 692 to 699 free.
        place.moveBottom(top - gap - 1);
        // The tops are in descending order, so later candidates would stand no lower and could not
        // fit either.
        if (place.top() < rect().top())
            break;
        if (place.bottom() <= wanted.bottom() && !covers(place))
            return place;
    }
    return wanted;
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            relayout();
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child() != this)
            raise();  // screens added later must not cover the overlay
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (OverlayEntry *e : entries())
        e->setGeometry(e->placement(rect()));
    updateMask();
}
