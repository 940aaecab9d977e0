/*
 * Measures and paints a one-line pill holding a star and a text, shrunk as a whole when its box is
 * too small. Measuring and painting share the same constants and text props, so the pill drawn has
 * the size that sizeHint() reports. The static functions take text, box and text scale as
 * arguments and need no widget; paint() calls paintLabel() with the widget's own values.
 */
#include "widgets/ai_label.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "widgets/kid_icon.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kAiLabelPadX = 11;
constexpr qreal kAiLabelPadY = 5;
constexpr qreal kAiLabelIconSize = 12;
constexpr qreal kAiLabelGap = 4;
constexpr qreal kAiLabelLedge = 2;

BoxDecoration aiLabelDecoration()
{
    return BoxDecoration{.color = T::kAiLabelFill,
                         .borderColor = T::kInk,
                         .borderWidth = 1.8,
                         .radius = 100,
                         .shadows = {BoxShadow{T::kTan, QPointF(0, kAiLabelLedge), 0, 0}}};
}

TextPainter::Props aiLabelTextProps(const QString &text, qreal textScale)
{
    return {.text = text,
            .style = T::sans(T::Type::small, {.color = T::kAiLabelText, .height = 1.1, .weight = 800}),
            .maxLines = 1,
            .textScale = textScale};
}

}  // namespace

AiLabel::AiLabel(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // naturalSize() leaves the ledge out, so the 2 pixels it falls below the pill are declared as
    // overflow instead.
    setOverflow(QMargins(0, 0, 0, qCeil(kAiLabelLedge)));
    requestBuild();
}

void AiLabel::setProps(Props props)
{
    m_props = std::move(props);
    // The size hint follows from the text, so the layout has to ask for it again.
    updateGeometry();
    requestBuild();
}

QSizeF AiLabel::naturalSize(const QString &text, qreal textScale)
{
    TextPainter tp(aiLabelTextProps(text, textScale));
    tp.layout();
    const QSizeF icon = KidIcon::boxSize(KI::star, kAiLabelIconSize);
    // With a text 60 wide, the width is 22 + 4 + 60 = 86 plus the star's width.
    return {2 * kAiLabelPadX + icon.width() + kAiLabelGap + tp.width(),
            2 * kAiLabelPadY + std::max(tp.height(), icon.height())};
}

QSizeF AiLabel::naturalSize() const
{
    return naturalSize(m_props.text, media().textScale);
}

qreal AiLabel::fitScale() const
{
    const QSizeF natural = naturalSize();
    if (natural.isEmpty())
        return 1.0;
    return std::min({1.0, width() / natural.width(), height() / natural.height()});
}

QSize AiLabel::sizeHint() const
{
    const QSizeF natural = naturalSize();
    // Rounded up, so that a box of the hinted size never forces the pill to shrink.
    return {qCeil(natural.width()), qCeil(natural.height())};
}

void AiLabel::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text});
    markNeedsPaint();
}

void AiLabel::paintLabel(QPainter &painter, const QString &text, const QRectF &box, qreal textScale)
{
    const QSizeF natural = naturalSize(text, textScale);
    if (natural.isEmpty() || box.isEmpty())
        return;
    // A natural size of 100 × 20 in a box of 50 × 20 gives min(1, 0.5, 1) = 0.5; the guard above
    // keeps the divisors from being zero.
    const qreal scale = std::min({1.0, box.width() / natural.width(), box.height() / natural.height()});
    painter.save();
    painter.translate(box.center());
    painter.scale(scale, scale);
    // Laid out around the origin, which now lies at the box's centre, so scaling keeps the pill
    // centred.
    const QRectF pill(-natural.width() / 2, -natural.height() / 2, natural.width(), natural.height());
    aiLabelDecoration().paint(painter, pill);
    const QSizeF icon = KidIcon::boxSize(KI::star, kAiLabelIconSize);
    KidIcon::paintIcon(painter, KI::star, kAiLabelIconSize, T::kAmber,
                       QPointF(pill.left() + kAiLabelPadX, pill.center().y() - icon.height() / 2));
    TextPainter tp(aiLabelTextProps(text, textScale));
    tp.layout();
    tp.paint(painter,
             QPointF(pill.left() + kAiLabelPadX + icon.width() + kAiLabelGap, pill.center().y() - tp.height() / 2));
    painter.restore();
}

void AiLabel::paint(QPainter &painter)
{
    paintLabel(painter, m_props.text, QRectF(rect()), media().textScale);
}
