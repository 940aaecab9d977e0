/*
 * Computes where a modal sheet's content sits from the size its options allow, the eased animation
 * value and the current drag offset. New content, resizes and drag moves all end in
 * placeContent(), which applies the rectangle from sheetRect(). The mouse handlers share the drag
 * state: a press arms it, moves update the offset, and the release either dismisses the sheet or
 * snaps it back.
 */
#include "ui/bottom_sheet.h"

#include "ui/animation_controller.h"
#include "ui/overlay_host.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// Decelerating entry and exit, as sheets move on other platforms.
const Curve kSheetCurve = Curve::cubic(0.0, 0.0, 0.2, 1.0);
}  // namespace

BottomSheet::BottomSheet(Options options)
    : ModalOverlay(options.barrierColor, options.dismissible, kEnterMs, kExitMs)
    , m_options(options)
{
    setObjectName(QStringLiteral("bottomSheet"));
}

BottomSheet::~BottomSheet() = default;

BottomSheet *BottomSheet::open(QWidget *context, Options options)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    auto *sheet = new BottomSheet(options);
    sheet->enter(host);
    return sheet;
}

void BottomSheet::setContent(QWidget *content)
{
    replaceChildWidget(this, m_content, content);
    placeContent();
}

QSize BottomSheet::contentSize() const
{
    if (!m_content)
        return {};
    const int w = m_options.maxWidth > 0 ? std::min(width(), m_options.maxWidth) : width();
    // In an overlay 800 high with factor 1.0, the cap is 800, or 450 without scrollControlled.
    double cap = height() * m_options.maxHeightFactor;
    if (!m_options.scrollControlled)
        cap = std::min(cap, height() * 9.0 / 16.0);
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    h = std::clamp(h, m_content->minimumHeight(), m_content->maximumHeight());
    // Applied after the content's own limits, so in this size the cap wins over a larger minimum
    // height.
    h = std::min(h, int(cap));
    return QSize(w, std::max(h, 0));
}

QRect BottomSheet::sheetRect() const
{
    const QSize size = contentSize();
    const double shown = kSheetCurve.transform(motion()->value());
    // A 300 high sheet in an 800 high overlay moves from y 800 at value 0 to y 500 at value 1; a
    // drag pushes it down from there.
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

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses the content leaves unhandled arrive here too: they start a drag.
    ModalOverlay::mousePressEvent(event);
    m_dragging = !pressedOnBarrier() && m_options.enableDrag;
    m_dragStartY = event->position().y();
}

void BottomSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || isClosing())
        return;
    // Never negative, so the sheet cannot be pulled above its resting place.
    m_dragOffset = std::max(0.0, event->position().y() - m_dragStartY);
    placeContent();
}

void BottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (pressedOnBarrier()) {
        ModalOverlay::mouseReleaseEvent(event);
        return;
    }
    if (isClosing())
        return;
    if (m_dragging) {
        m_dragging = false;
        if (m_dragOffset > contentSize().height() / 2.0) {
            // The offset stays set, so sheetRect() keeps counting it while the sheet closes
            // instead of jumping back up.
            dismiss();
        } else {
            m_dragOffset = 0;
            placeContent();
        }
    }
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && dismissible()) {
        dismiss();
        return;
    }
    OverlayEntry::keyPressEvent(event);
}
