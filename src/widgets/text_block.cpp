#include "widgets/text_block.h"

#include "paint/text_painter.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

namespace {
TextPainter::Props textBlockPainterProps(const TextBlock::Props &p, qreal textScale)
{
    return {.text = p.text,
            .style = p.style,
            .alignment = p.alignment,
            .maxLines = p.maxLines,
            .balance = p.balance,
            .textScale = textScale};
}

// The minimum height of a text block is its text's height at its current
// width, and layouts keep the hints they read until told they changed: a new
// width tells them (else the height from an earlier width, such as a page
// built before it was shown, stays behind).
class TextBlockWidthWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<const QResizeEvent *>(event);
            if (resize->oldSize().width() != resize->size().width())
                static_cast<QWidget *>(watched)->updateGeometry();
        }
        return false;
    }
};
}  // namespace

TextBlock::TextBlock(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    installEventFilter(new TextBlockWidthWatch(this));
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
    Semantics::set(this, {.role = QAccessible::StaticText,
                          .label = m_props.text,
                          .heading = m_props.heading,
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
