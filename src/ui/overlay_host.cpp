#include "ui/overlay_host.h"

#include "ui/overlay_entry.h"

#include <QChildEvent>
#include <QEvent>

namespace {
constexpr const char *kHostName = "overlayHost";
}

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
    entry->setParent(this);
    m_entries.append(entry);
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
    if (QWidget *window = parentWidget(); window && geometry() != window->rect())
        setGeometry(window->rect());
    for (OverlayEntry *e : entries())
        e->setGeometry(e->placement(rect()));
    updateMask();
}

void OverlayHost::updateMask()
{
    QRegion region;
    for (OverlayEntry *e : entries()) {
        if (!e->isVisible() && !e->isVisibleTo(this))
            continue;
        region += e->isModal() ? rect() : e->geometry().marginsAdded(e->overflow());
    }
    if (region.isEmpty()) {
        hide();
        return;
    }
    setMask(region);
    show();
    raise();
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
