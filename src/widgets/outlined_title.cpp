#include "widgets/outlined_title.h"

#include "paint/text_painter.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QtMath>

#include <cmath>

namespace {

TextPainter::Props outlinedTitlePainterProps(const OutlinedTitle::Props &props, qreal textScale)
{
    return {.text = props.text,
            .style = T::display(props.size, {.color = props.color}),
            .alignment = props.textAlign,
            .maxLines = props.maxLines,
            .textScale = textScale};
}

}  // namespace

OutlinedTitle::OutlinedTitle(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void OutlinedTitle::setProps(Props props)
{
    m_props = std::move(props);
    m_picture = {};
    updateGeometry();
    requestBuild();
}

QSizeF OutlinedTitle::measure(const Props &props, qreal width, qreal textScale)
{
    TextPainter tp(outlinedTitlePainterProps(props, textScale));
    tp.layout(width);
    return tp.size();
}

void OutlinedTitle::paintTitle(QPainter &painter, const Props &props, const QRectF &box, qreal textScale)
{
    TextPainter tp(outlinedTitlePainterProps(props, textScale));
    tp.layout(box.width());
    // Stroke and shadow follow the nominal size: the platform text scale
    // enlarges the glyphs, not the outline.
    const qreal stroke = strokeWidth(props.size);
    const QPointF shadowAt = box.topLeft() + QPointF(0, shadowOffset(props.size));
    if (painter.transform().type() > QTransform::TxTranslate) {
        tp.paintOutline(painter, shadowAt, props.outline, stroke);
        tp.paintOutline(painter, box.topLeft(), props.outline, stroke);
        tp.paint(painter, box.topLeft());
        return;
    }
    // Filling the stroked glyphs is the costly part: it is done once, into a
    // picture on the device's pixel grid, which is laid down twice. The shadow
    // copy moves by whole device pixels.
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath outline = stroker.createStroke(tp.glyphPath(box.topLeft()));
    const QRectF bounds = outline.boundingRect();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF corner = painter.transform().map(bounds.topLeft()) * dpr;
    const QPointF fraction(corner.x() - std::floor(corner.x()), corner.y() - std::floor(corner.y()));
    QImage picture(QSize(qCeil(bounds.width() * dpr) + 2, qCeil(bounds.height() * dpr) + 2),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(fraction / dpr - bounds.topLeft());
        p.fillPath(outline, props.outline);
    }
    const QPointF at = bounds.topLeft() - fraction / dpr;
    painter.drawImage(at + QPointF(0, qRound((shadowAt.y() - box.top()) * dpr) / dpr), picture);
    painter.drawImage(at, picture);
    tp.paint(painter, box.topLeft());
}

QSize OutlinedTitle::sizeHint() const
{
    TextPainter tp(outlinedTitlePainterProps(m_props, media().textScale));
    tp.layout();
    return QSize(qCeil(tp.width()), qCeil(tp.height()));
}

int OutlinedTitle::heightForWidth(int width) const
{
    return qCeil(measure(m_props, width, media().textScale).height());
}

void OutlinedTitle::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text});
    const int reach = qCeil(strokeWidth(m_props.size) / 2) + 1;
    setOverflow(QMargins(reach, reach, reach, reach + qCeil(shadowOffset(m_props.size))));
    markNeedsPaint();
}

void OutlinedTitle::paint(QPainter &painter)
{
    const qreal textScale = media().textScale;
    // Under a turn or a scale a picture would blur: painted directly.
    if (painter.transform().type() > QTransform::TxTranslate) {
        paintTitle(painter, m_props, QRectF(rect()), textScale);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRect area = rect().marginsAdded(overflow());
    // The image's corner lands on a whole device pixel; the fraction of the
    // painter's offset is drawn into the image, so the glyphs keep their place.
    const QPointF corner = (painter.transform().map(QPointF(area.topLeft()))) * dpr;
    const QPointF fraction(corner.x() - std::floor(corner.x()), corner.y() - std::floor(corner.y()));
    const QPoint grid(qRound(fraction.x() * 64), qRound(fraction.y() * 64));
    if (m_picture.image.isNull() || m_picture.size != size() || m_picture.textScale != textScale || m_picture.dpr != dpr
        || m_picture.grid != grid) {
        QImage image(QSize(qCeil(area.width() * dpr) + 1, qCeil(area.height() * dpr) + 1),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.translate(fraction / dpr - QPointF(area.topLeft()));
            paintTitle(p, m_props, QRectF(rect()), textScale);
        }
        m_picture = {.image = std::move(image),
                     .at = QPointF(area.topLeft()) - fraction / dpr,
                     .size = size(),
                     .textScale = textScale,
                     .dpr = dpr,
                     .grid = grid};
    }
    painter.drawImage(m_picture.at, m_picture.image);
}
