#include "screens/parent/parent_sheet.h"

#include "theme/adult_palette.h"
#include "ui/input_settle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kParentSheetRadius = 24;
constexpr QSizeF kParentSheetHandle{44, 5};
constexpr qreal kParentSheetHandleTop = 10;

}  // namespace

ParentSheet::ParentSheet(QMargins padding, QWidget *parent)
    : Widget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding);
    // A parent's choice in a sheet counts as soon as the sheet has come in.
    InputSettle::setPace(this, InputSettle::Pace::adult);
}

void ParentSheet::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AdultPalette::kCard);
    const QRectF box(rect());
    // Only the top corners are round: the sheet stands on the window's edge.
    painter.drawRoundedRect(box.adjusted(0, 0, 0, kParentSheetRadius), kParentSheetRadius, kParentSheetRadius);
    painter.setBrush(AdultPalette::kDivider);
    const qreal r = kParentSheetHandle.height() / 2;
    painter.drawRoundedRect(QRectF(QPointF(box.center().x() - kParentSheetHandle.width() / 2, kParentSheetHandleTop),
                                   kParentSheetHandle),
                            r, r);
}
