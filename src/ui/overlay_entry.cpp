/*
 * Ties an entry to the host that is its parent widget, and passes removal and layout requests on
 * to it.
 */
#include "ui/overlay_entry.h"

#include "ui/overlay_host.h"

OverlayEntry::OverlayEntry(bool modal)
    : Widget(nullptr)
    , m_modal(modal)
{}

OverlayHost *OverlayEntry::host() const
{
    return qobject_cast<OverlayHost *>(parentWidget());
}

void OverlayEntry::removeFromOverlay()
{
    if (m_removed)
        return;
    m_removed = true;
    // The host defers deletion too; without one the entry schedules its own.
    if (OverlayHost *h = host())
        h->remove(this);
    else
        deleteLater();
}

QRect OverlayEntry::placement(const QRect &hostRect) const
{
    return m_modal ? hostRect : geometry();
}

void OverlayEntry::relayout()
{
    if (OverlayHost *h = host())
        h->relayout();
}
