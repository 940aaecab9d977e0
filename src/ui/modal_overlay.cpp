/*
 * Takes a modal entry from its entrance to its one result. enter() inserts it and runs the motion
 * forwards; close() keeps the result in m_pending and runs the motion backwards; finish() then
 * removes the entry, restores the focus and completes m_outcome, which resumes the awaiting
 * coroutine. m_closing lets the first close() win, and the outcome's done flag lets finish() take
 * effect once.
 */
#include "ui/modal_overlay.h"

#include "ui/animation_controller.h"
#include "ui/input_settle.h"
#include "ui/overlay_host.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

ModalOverlay::ModalOverlay(QColor barrierColor, bool dismissible, int enterMs, int exitMs)
    : OverlayEntry(true)
    , m_barrierColor(barrierColor)
    , m_dismissible(dismissible)
    , m_motion(new AnimationController(this, enterMs, exitMs))
{
    setFocusPolicy(Qt::StrongFocus);
    connect(m_motion, &AnimationController::valueChanged, this, [this] {
        placeContent();
        markNeedsPaint();
    });
    connect(m_motion, &AnimationController::ended, this, [this](AnimationController::End end) {
        if (m_closing && end == AnimationController::End::completed && m_motion->isDismissed())
            finish();
    });
}

ModalOverlay::~ModalOverlay()
{
    // Does nothing after finish(); an entry destroyed earlier yields an empty result, so its
    // awaiter is not left hanging.
    m_outcome->complete(std::any());
}

void ModalOverlay::enter(OverlayHost *host)
{
    // Must be read before setFocus() below moves the focus here.
    m_previousFocus = QApplication::focusWidget();
    host->insert(this);
    setFocus(Qt::PopupFocusReason);
    m_motion->forward();
    // The tap that opened it does not also press what comes in under it.
    InputSettle::hold(this, m_motion->isAnimating() ? m_motion->durationMs() : 0);
}

void ModalOverlay::paint(QPainter &painter)
{
    QColor barrier = m_barrierColor;
    barrier.setAlphaF(barrier.alphaF() * std::clamp(m_motion->value(), 0.0, 1.0));
    painter.fillRect(rect(), barrier);
}

void ModalOverlay::close(std::any result)
{
    if (m_closing)
        return;
    m_closing = true;
    m_pending = std::move(result);
    m_motion->reverse();
    // With a zero duration the motion may already be back at its start, so finishing does not
    // depend on a later ended signal.
    if (!m_motion->isAnimating() && m_motion->isDismissed())
        finish();
}

void ModalOverlay::finish()
{
    if (m_outcome->done)
        return;
    removeFromOverlay();
    // Hand the keyboard back to where it was before the entry took it.
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    // Comes last because it runs the waiting coroutine inside this call.
    m_outcome->complete(std::move(m_pending));
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    m_pressOnBarrier = !panelRect().contains(event->position().toPoint());
    event->accept();
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both fall outside the panel, so a drag that starts in the content
    // does not dismiss.
    const bool barrier = std::exchange(m_pressOnBarrier, false);
    if (m_closing || !barrier)
        return;
    if (m_dismissible && !panelRect().contains(event->position().toPoint()))
        dismiss();
}
