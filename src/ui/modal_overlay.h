#pragma once

#include "ui/modal_outcome.h"
#include "ui/overlay_entry.h"

#include <QColor>
#include <QPointer>

#include <any>
#include <memory>

class AnimationController;
class OverlayHost;

// What a modal dialog and a modal bottom sheet share: a dimming barrier over
// everything that fades with the entry's motion, a tap on the barrier that
// dismisses, the one result it closes with, and the keyboard focus handed
// back to where it was once the entry has gone. Like a page coming in, the
// entry takes no taps or keys until its coming in has settled (InputSettle).
// close() runs the motion backwards; the awaiting coroutine resumes once the
// entry has left the overlay. An entry that goes away with its window counts
// as dismissed.
class ModalOverlay : public OverlayEntry
{
    Q_OBJECT
public:
    ~ModalOverlay() override;

    void close(std::any result);
    void dismiss() { close(std::any()); }
    [[nodiscard]] bool isClosing() const { return m_closing; }

    // Resumes with the result (empty when dismissed).
    [[nodiscard]] ModalOutcome::Awaiter closed() const { return ModalOutcome::Awaiter{m_outcome}; }

protected:
    ModalOverlay(QColor barrierColor, bool dismissible, int enterMs, int exitMs);

    // Puts the entry into the host's overlay, takes the keyboard focus and
    // starts coming in.
    void enter(OverlayHost *host);
    // Where the content is now: a press outside it is a press on the barrier.
    [[nodiscard]] virtual QRect panelRect() const = 0;
    // Sets the content's geometry for the motion's value now.
    virtual void placeContent() = 0;

    [[nodiscard]] AnimationController *motion() const { return m_motion; }
    [[nodiscard]] bool dismissible() const { return m_dismissible; }
    [[nodiscard]] bool pressedOnBarrier() const { return m_pressOnBarrier; }

    void paint(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void finish();

    QColor m_barrierColor;
    bool m_dismissible;
    AnimationController *m_motion;
    QPointer<QWidget> m_previousFocus;
    std::shared_ptr<ModalOutcome> m_outcome = std::make_shared<ModalOutcome>();
    std::any m_pending;
    bool m_closing = false;
    bool m_pressOnBarrier = false;
};
