#include "widgets/status_pill.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kStatusPillPadX = 9;
constexpr qreal kStatusPillPadY = 3;
constexpr qreal kStatusPillBorder = 1;

TextPainter::Props statusPillText(const QString &text, qreal scale)
{
    return {.text = text,
            .style = T::sans(T::Type::fine, {.color = T::kText, .height = 1.2, .weight = 800}),
            .textScale = scale};
}

}  // namespace

StatusPill::StatusPill(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("statusPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void StatusPill::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QColor StatusPill::fill() const
{
    return m_props.open ? AdultPalette::kOpenFill : AdultPalette::kDoneFill;
}

void StatusPill::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text});
    setFixedSize(sizeHint());
    markNeedsPaint();
}

QSize StatusPill::sizeHint() const
{
    TextPainter text(statusPillText(m_props.text, media().textScale));
    text.layout();
    return QSize(qCeil(text.width() + 2 * (kStatusPillPadX + kStatusPillBorder)),
                 qCeil(text.height() + 2 * (kStatusPillPadY + kStatusPillBorder)));
}

void StatusPill::paint(QPainter &painter)
{
    const QRectF box(rect());
    const BoxDecoration pill{.color = fill(),
                             .borderColor = m_props.open ? AdultPalette::kOpenBorder : AdultPalette::kDoneBorder,
                             .borderWidth = kStatusPillBorder,
                             .radius = 100};
    pill.paint(painter, box);
    TextPainter text(statusPillText(m_props.text, media().textScale));
    text.layout();
    text.paint(painter, box.center() - QPointF(text.width() / 2, text.height() / 2));
}
