#include "widgets/adult_ai_label.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kAdultAiLabelPadX = 11;
constexpr qreal kAdultAiLabelPadY = 6;
constexpr qreal kAdultAiLabelBorder = 1;

TextPainter::Props adultAiLabelTextProps(const QString &text, qreal scale)
{
    return {.text = text,
            .style = T::sans(T::Type::small, {.color = T::kAiLabelText, .height = 1.1, .weight = 800}),
            .textScale = scale};
}

}  // namespace

AdultAiLabel::AdultAiLabel(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("adultAiLabel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void AdultAiLabel::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void AdultAiLabel::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text});
    setFixedSize(sizeHint());
    markNeedsPaint();
}

QSize AdultAiLabel::sizeHint() const
{
    TextPainter text(adultAiLabelTextProps(m_props.text, media().textScale));
    text.layout();
    return QSize(qCeil(text.width() + 2 * (kAdultAiLabelPadX + kAdultAiLabelBorder)),
                 qCeil(text.height() + 2 * (kAdultAiLabelPadY + kAdultAiLabelBorder)));
}

void AdultAiLabel::paint(QPainter &painter)
{
    const QRectF box(rect());
    const BoxDecoration pill{.color = T::kAiLabelFill,
                             .borderColor = AdultPalette::kAiLabelBorder,
                             .borderWidth = kAdultAiLabelBorder,
                             .radius = 100};
    pill.paint(painter, box);
    TextPainter text(adultAiLabelTextProps(m_props.text, media().textScale));
    text.layout();
    text.paint(painter, box.center() - QPointF(text.width() / 2, text.height() / 2));
}
