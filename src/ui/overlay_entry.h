#pragma once

#include "ui/widget.h"

class OverlayHost;

// One entry of a window's overlay (toast, snack bar, sheet, hero flight).
// The host places it at placement() whenever the host's size or the entry's
// size hint changes (call relayout() after a change of content). A modal
// entry covers the whole overlay and takes all input; others take input
// only inside their own rectangle (unless transparent for mouse events).
class OverlayEntry : public Widget
{
    Q_OBJECT
public:
    explicit OverlayEntry(bool modal = false);

    [[nodiscard]] bool isModal() const { return m_modal; }
    [[nodiscard]] OverlayHost *host() const;
    // Removes the entry from its overlay and deletes it (later).
    void removeFromOverlay();
    [[nodiscard]] bool isRemoved() const { return m_removed; }

    // Where the entry stands in the host's rectangle.
    [[nodiscard]] virtual QRect placement(const QRect &hostRect) const;
    void relayout();

private:
    bool m_modal;
    bool m_removed = false;
};
