/*
 * Places pages side by side from one fractional position and changes it by drag or by animation.
 * Both paths go through setPosition(), which clamps, moves the pages and emits pageChanged when
 * the rounded page differs. While the view is shown, an application-wide event filter follows
 * press, move and release; the release of a drag hands the last velocity to settle(), which picks
 * a page and calls animateToPage().
 */
#include "ui/paged_view.h"

#include "base/clock.h"
#include "ui/animation_controller.h"
#include "ui/tap_handler.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

PagedView::PagedView(QWidget *parent)
    : Widget(parent)
    , m_settle(new AnimationController(this))
{
    connect(m_settle, &AnimationController::valueChanged, this,
            [this](double v) { setPosition(m_settleFrom + (m_settleTo - m_settleFrom) * m_settleCurve.transform(v)); });
    connect(m_settle, &AnimationController::ended, this, [this](AnimationController::End end) {
        if (end == AnimationController::End::completed)
            setPosition(m_settleTo);
    });
}

void PagedView::addPage(QWidget *page)
{
    if (!page)
        return;
    page->setParent(this);
    m_pages.append(page);
    page->show();
    layoutPages();
}

QWidget *PagedView::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

int PagedView::currentPage() const
{
    return std::clamp(int(std::lround(m_position)), 0, std::max(0, count() - 1));
}

void PagedView::setPosition(double position)
{
    const double max = std::max(0, count() - 1);
    m_position = std::clamp(position, 0.0, max);
    layoutPages();
    const int page = currentPage();
    if (page != m_reportedPage) {
        m_reportedPage = page;
        emit pageChanged(page);
    }
}

void PagedView::layoutPages()
{
    // At position 1.25 and width 400, page 1 stands at x = -100 and page 2 at 300.
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        if (QWidget *p = m_pages.at(i))
            p->setGeometry(qRound((i - m_position) * w), 0, w, height());
    }
}

void PagedView::jumpToPage(int index)
{
    // A settle still running would overwrite the new position on its next tick.
    m_settle->stop();
    setPosition(index);
}

void PagedView::animateToPage(int index, int durationMs, Curve curve)
{
    m_settle->stop();
    // Set before the controller moves again, because its valueChanged handler interpolates between
    // these two.
    m_settleFrom = m_position;
    m_settleTo = std::clamp(index, 0, std::max(0, count() - 1));
    m_settleCurve = std::move(curve);
    m_settle->setValue(0.0);
    m_settle->animateTo(1.0, durationMs);
}

void PagedView::settle(double velocity)
{
    int target = int(std::lround(m_position));
    if (std::abs(velocity) > kFlingVelocity) {
        // A fling counts from the page where the drag began, not from the nearest one now: begun
        // at 1.0 and released at 1.6 with -600 px/s, it goes to 2, where rounding the position and
        // adding one would give 3. animateToPage() clamps a target past either end.
        const int from = int(std::floor(m_pressPosition + 0.5));
        target = velocity < 0 ? from + 1 : from - 1;
    }
    animateToPage(target, kSettleMs, Curve::easeOutCubic());
}

void PagedView::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    layoutPages();
}

void PagedView::showEvent(QShowEvent *event)
{
    Widget::showEvent(event);
    // Presses land on the pages' own controls; the view watches them from above.
    qApp->installEventFilter(this);
}

void PagedView::hideEvent(QHideEvent *event)
{
    Widget::hideEvent(event);
    qApp->removeEventFilter(this);
    // With the filter gone the release would not be seen, so the press is forgotten here.
    m_pressed = false;
    m_dragging = false;
}

bool PagedView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || (target != this && !isAncestorOf(target)))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF at = mouse->globalPosition();
    const qint64 now = Clock::instance().monotonicMs();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || !m_dragEnabled || count() < 2)
            return false;
        m_pressed = true;
        m_dragging = false;
        m_pressAt = at;
        m_lastX = at.x();
        m_lastMs = now;
        m_velocity = 0.0;
        return false;
    }
    if (!m_pressed)
        return false;
    if (type == QEvent::MouseMove) {
        const QPointF delta = at - m_pressAt;
        if (!m_dragging) {
            if (std::abs(delta.x()) <= TapHandler::kDefaultSlop || std::abs(delta.x()) < std::abs(delta.y()))
                return false;
            m_dragging = true;
            m_settle->stop();
            // The drag is measured from this point instead of the press, so the pages do not jump
            // by the slop already covered.
            m_pressPosition = m_position;
            // Let this move through: the control under the pointer sees the slop and cancels.
            m_pressAt = at;
            m_lastX = at.x();
            m_lastMs = now;
            return false;
        }
        // Moves within the same millisecond keep the last velocity, which avoids dividing by zero;
        // 12 px in 16 ms gives 750.
        if (now > m_lastMs)
            m_velocity = (at.x() - m_lastX) * 1000.0 / double(now - m_lastMs);
        m_lastX = at.x();
        m_lastMs = now;
        // Dragging 100 px left at width 400 adds 0.25 to the position.
        if (width() > 0)
            setPosition(m_pressPosition - (at.x() - m_pressAt.x()) / width());
        return true;
    }
    // Release.
    m_pressed = false;
    if (!m_dragging)
        return false;
    m_dragging = false;
    settle(m_velocity);
    return true;
}
