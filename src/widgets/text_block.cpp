#include "widgets/text_block.h"

#include "ui/paint/text_painter.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

namespace {
TextPainter::Props textBlockPainterProps(const TextBlock::Props &p, qreal textScale)
{
    return {.text = p.text, .style = p.style, .alignment = p.alignment, .maxLines = p.maxLines,
            .textScale = textScale};
}
}  // namespace

TextBlock::TextBlock(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void TextBlock::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void TextBlock::setText(const QString &text)
{
    if (text == m_props.text)
        return;
    m_props.text = text;
    requestBuild();
}

void TextBlock::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text, .heading = m_props.heading,
                          .liveRegion = m_props.liveRegion});
    updateGeometry();
    markNeedsPaint();
}

QSize TextBlock::sizeHint() const
{
    TextPainter text(textBlockPainterProps(m_props, media().textScale));
    text.layout();
    return QSize(qCeil(text.width()), qCeil(text.height()));
}

QSize TextBlock::minimumSizeHint() const
{
    return QSize(0, heightForWidth(std::max(width(), 1)));
}

int TextBlock::heightForWidth(int width) const
{
    TextPainter text(textBlockPainterProps(m_props, media().textScale));
    text.layout(std::max(width, 1));
    return qCeil(text.height());
}

void TextBlock::paint(QPainter &painter)
{
    TextPainter text(textBlockPainterProps(m_props, media().textScale));
    text.layout(std::max(width(), 1));
    text.paint(painter, QPointF(0, 0));
}
