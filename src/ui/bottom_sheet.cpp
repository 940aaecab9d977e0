#include "ui/bottom_sheet.h"

#include "ui/animation_controller.h"
#include "ui/overlay_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Decelerating entry and exit, as sheets move on other platforms.
const Curve kSheetCurve = Curve::cubic(0.0, 0.0, 0.2, 1.0);
}

BottomSheet::BottomSheet(Options options)
    : OverlayEntry(true)
    , m_options(options)
    , m_motion(new AnimationController(this, kEnterMs, kExitMs))
{
    setObjectName(QStringLiteral("bottomSheet"));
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

BottomSheet::~BottomSheet()
{
    // A sheet that goes away with its window counts as dismissed.
    m_outcome->complete(std::any());
}

BottomSheet *BottomSheet::open(QWidget *context, Options options)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    auto *sheet = new BottomSheet(options);
    sheet->m_previousFocus = QApplication::focusWidget();
    host->insert(sheet);
    sheet->setFocus(Qt::PopupFocusReason);
    sheet->m_motion->forward();
    return sheet;
}

void BottomSheet::setContent(QWidget *content)
{
    delete m_content.data();
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    placeContent();
}

QSize BottomSheet::contentSize() const
{
    if (!m_content)
        return {};
    const int w = m_options.maxWidth > 0 ? std::min(width(), m_options.maxWidth) : width();
    double cap = height() * m_options.maxHeightFactor;
    if (!m_options.scrollControlled)
        cap = std::min(cap, height() * 9.0 / 16.0);
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    h = std::clamp(h, m_content->minimumHeight(), m_content->maximumHeight());
    h = std::min(h, int(cap));
    return QSize(w, std::max(h, 0));
}

QRect BottomSheet::sheetRect() const
{
    const QSize size = contentSize();
    const double shown = kSheetCurve.transform(m_motion->value());
    const int y = int(std::round(height() - size.height() * shown + m_dragOffset));
    return QRect(QPoint((width() - size.width()) / 2, y), size);
}

void BottomSheet::placeContent()
{
    if (m_content)
        m_content->setGeometry(sheetRect());
}

void BottomSheet::resizeEvent(QResizeEvent *event)
{
    OverlayEntry::resizeEvent(event);
    placeContent();
}

void BottomSheet::paint(QPainter &painter)
{
    QColor barrier = m_options.barrierColor;
    barrier.setAlphaF(barrier.alphaF() * std::clamp(m_motion->value(), 0.0, 1.0));
    painter.fillRect(rect(), barrier);
}

void BottomSheet::close(std::any result)
{
    if (m_closing)
        return;
    m_closing = true;
    m_pending = std::move(result);
    m_motion->reverse();
    if (!m_motion->isAnimating() && m_motion->isDismissed())
        finish();
}

void BottomSheet::finish()
{
    if (m_outcome->done)
        return;
    removeFromOverlay();
    // Hand the keyboard back to where it was before the sheet took it.
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    m_outcome->complete(std::move(m_pending));
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses the content leaves unhandled arrive here too: they start a drag.
    const QPoint at = event->position().toPoint();
    m_pressOnBarrier = !sheetRect().contains(at);
    m_dragging = !m_pressOnBarrier && m_options.enableDrag;
    m_dragStartY = event->position().y();
    event->accept();
}

void BottomSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || m_closing)
        return;
    m_dragOffset = std::max(0.0, event->position().y() - m_dragStartY);
    placeContent();
}

void BottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_closing)
        return;
    if (m_pressOnBarrier) {
        m_pressOnBarrier = false;
        if (m_options.dismissible && !sheetRect().contains(event->position().toPoint()))
            dismiss();
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        if (m_dragOffset > contentSize().height() / 2.0) {
            dismiss();
        } else {
            m_dragOffset = 0;
            placeContent();
        }
    }
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_options.dismissible) {
        dismiss();
        return;
    }
    OverlayEntry::keyPressEvent(event);
}
