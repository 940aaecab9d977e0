#pragma once

#include "ui/curve.h"
#include "ui/widget.h"

#include <QList>
#include <QPointer>

class AnimationController;

// Horizontal pages the user drags between; each page fills the view. A drag
// starts once the pointer has moved more than the tap slop sideways (a press
// on a control inside a page is then cancelled by the control's own slop);
// on release the view settles on the nearest page, or on the next one in the
// direction of a quick fling. Settling and animateToPage() run on the
// project clock; reduce motion makes them jumps.
class PagedView : public Widget
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 300;
    // Pixels per second beyond which a release turns the page.
    static constexpr double kFlingVelocity = 400.0;

    explicit PagedView(QWidget *parent = nullptr);

    // Takes ownership.
    void addPage(QWidget *page);
    [[nodiscard]] int count() const { return int(m_pages.size()); }
    [[nodiscard]] QWidget *page(int index) const;

    // The page the view rests nearest to.
    [[nodiscard]] int currentPage() const;
    // The scroll position in pages (fractional while moving).
    [[nodiscard]] double position() const { return m_position; }

    void jumpToPage(int index);
    void animateToPage(int index, int durationMs = kSettleMs, Curve curve = Curve::easeInOut());

    void setDragEnabled(bool on) { m_dragEnabled = on; }
    [[nodiscard]] bool isDragging() const { return m_dragging; }

signals:
    // The rounded position changed.
    void pageChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setPosition(double position);
    void layoutPages();
    void settle(double velocity);

    QList<QPointer<QWidget>> m_pages;
    double m_position = 0.0;
    int m_reportedPage = 0;
    bool m_dragEnabled = true;

    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    double m_pressPosition = 0.0;
    double m_lastX = 0.0;
    qint64 m_lastMs = 0;
    double m_velocity = 0.0;

    AnimationController *m_settle;
    double m_settleFrom = 0.0;
    double m_settleTo = 0.0;
    Curve m_settleCurve;
};
