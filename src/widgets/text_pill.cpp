/*
 * Measures a text and paints it centred in a rounded, bordered box. setPill() stores the text and
 * look and asks for a build; build() fixes the widget's size from sizeHint(), and paint() lays the
 * same text out again inside it.
 */
#include "widgets/text_pill.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

TextPill::TextPill(QWidget *parent)
    : Widget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextPill::setPill(QString text, Look look)
{
    m_text = std::move(text);
    m_look = std::move(look);
    requestBuild();
}

void TextPill::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_text});
    setFixedSize(sizeHint());
    markNeedsPaint();
}

QSize TextPill::sizeHint() const
{
    TextPainter text({.text = m_text, .style = m_look.style, .textScale = media().textScale});
    text.layout();
    // Padding and border count on both sides: a text 40 wide with padX 8 and borderWidth 1 needs
    // 40 + 2 * 9 = 58. Rounding up keeps the text from being cut.
    return QSize(qCeil(text.width() + 2 * (m_look.padX + m_look.borderWidth)),
                 qCeil(text.height() + 2 * (m_look.padY + m_look.borderWidth)));
}

void TextPill::paint(QPainter &painter)
{
    const QRectF box(rect());
    const BoxDecoration pill{.color = m_look.fill,
                             .borderColor = m_look.border,
                             .borderWidth = m_look.borderWidth,
                             .radius = 100};
    pill.paint(painter, box);
    TextPainter text({.text = m_text, .style = m_look.style, .textScale = media().textScale});
    text.layout();
    text.paint(painter, box.center() - QPointF(text.width() / 2, text.height() / 2));
}
