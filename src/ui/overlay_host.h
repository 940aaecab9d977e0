#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class OverlayEntry;

// The top layer of a window: toasts, snack bars, bottom sheets and hero
// flights stand here above every screen. One host per window, created on
// first use as a child of the window that covers it and is kept above every
// other child. Input reaches the host only inside its entries (a mask), so
// the screens below stay usable around a toast; a modal entry covers all.
// With no entries the host is hidden.
class OverlayHost : public QWidget
{
    Q_OBJECT
public:
    // The overlay of the context's window.
    static OverlayHost *of(QWidget *context);
    ~OverlayHost() override;

    // Takes ownership of the entry and shows it on top of the others.
    void insert(OverlayEntry *entry);
    // Hides the entry and deletes it later; no-op for a stranger.
    void remove(OverlayEntry *entry);
    [[nodiscard]] QList<OverlayEntry *> entries() const;
    // Entries of one type, in insertion order.
    template<class E>
    [[nodiscard]] QList<E *> entriesOf() const
    {
        QList<E *> out;
        for (OverlayEntry *e : entries()) {
            if (auto *typed = qobject_cast<E *>(e))
                out << typed;
        }
        return out;
    }

    // Re-places the entries and recomputes the input mask.
    void relayout();

    // Marks a widget whose place a notice must leave free: a tab bar that
    // must keep its taps, a line of text the child is reading. Toasts and
    // snack bars stand clear of every such widget shown in their window,
    // and move when one shows, hides, moves or changes size.
    static void setKeepClear(QWidget *widget);
    // Where the keep-clear widgets of this window stand, in host coordinates.
    [[nodiscard]] QList<QRect> keepClearRects() const;
    // wanted, moved up just above keep-clear widgets (gap between) until it
    // covers none; wanted itself when no place in the host is free.
    [[nodiscard]] QRect clearPlace(const QRect &wanted, int gap) const;

signals:
    void entriesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit OverlayHost(QWidget *window);
    void updateMask();

    QList<QPointer<OverlayEntry>> m_entries;
};
