/*
 * Draws a title as shadow, outline and fill, in that order, and measures it with the same text
 * settings so that both wrap alike. A frame goes from paint() to m_picture, which lays down its
 * kept image while the stored key matches and otherwise has paintTitle() render a new one.
 * paintTitle() keeps no state, but makes a picture of the stroked glyphs for its own two copies.
 * New props drop the kept image, then ask for a new layout and a build, which sets the overflow.
 */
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
    m_picture.clear();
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
    // A turned or scaled painter has no fixed pixel grid to match, so the glyphs are stroked twice
    // here instead of being resampled from a picture.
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
    // Half of this width falls outside the glyph edge: size 40 gives 6.4, so 3.2 shows around a
    // letter and the fill covers the inner half.
    stroker.setWidth(stroke);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath outline = stroker.createStroke(tp.glyphPath(box.topLeft()));
    const QRectF bounds = outline.boundingRect();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF corner = painter.transform().map(bounds.topLeft()) * dpr;
    // The corner's place within its device pixel: 10.3 gives 0.3, so the stroke is drawn 0.3 into
    // the picture and the picture is put down at 10. floor() keeps the result from 0 up to 1 for
    // negative corners too: -2.25 gives 0.75.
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
    // At size 40 and ratio 2 the shadow offset of 3.2 is 6.4 device pixels, rounded to 6, so this
    // copy lies 3 lower. It goes first, under the outline.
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
    setOverflow(reach(m_props.size));
    markNeedsPaint();
}

void OutlinedTitle::paint(QPainter &painter)
{
    m_picture.paint(painter, m_props, QRectF(rect()), media().textScale);
}

// Must cover all that paintTitle() draws, or the edge is cut. Size 40 has a stroke of 6.4: half,
// rounded up, is 4, plus 1 makes 5 on three sides, and the shadow's 3.2 adds 4 below for 9.
QMargins OutlinedTitle::reach(qreal size)
{
    const int reach = qCeil(strokeWidth(size) / 2) + 1;
    return QMargins(reach, reach, reach, reach + qCeil(shadowOffset(size)));
}

QSizeF OutlinedTitle::Picture::measure(const Props &props, qreal width, qreal textScale)
{
    // One entry is kept, so asking for two widths in turn lays the text out again on each call.
    if (!m_measured || m_measured->props != props || m_measured->width != width || m_measured->textScale != textScale)
        m_measured = Measured{props, width, textScale, OutlinedTitle::measure(props, width, textScale)};
    return m_measured->size;
}

void OutlinedTitle::Picture::paint(QPainter &painter, const Props &props, const QRectF &box, qreal textScale)
{
    // Under a turn or a scale a picture would blur: painted directly.
    if (painter.transform().type() > QTransform::TxTranslate) {
        paintTitle(painter, props, box, textScale);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF area = box.marginsAdded(QMarginsF(reach(props.size)));
    // The image's corner lands on a whole device pixel; the fraction of the
    // painter's offset is drawn into the image, so the glyphs keep their place.
    const QPointF corner = painter.transform().map(area.topLeft()) * dpr;
    const QPointF fraction(corner.x() - std::floor(corner.x()), corner.y() - std::floor(corner.y()));
    // Comparing in steps of 1/64 pixel keeps rounding noise in the offset from forcing a repaint:
    // 0.3 is stored as 19, and so is 0.301.
    const QPoint grid(qRound(fraction.x() * 64), qRound(fraction.y() * 64));
    if (m_image.isNull() || m_box != box || m_props != props || m_textScale != textScale || m_dpr != dpr
        || m_grid != grid) {
        QImage image(QSize(qCeil(area.width() * dpr) + 1, qCeil(area.height() * dpr) + 1),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            // Puts the area's corner at the fraction inside the image. This is a plain shift, so
            // paintTitle() takes its picture path here.
            p.translate(fraction / dpr - area.topLeft());
            paintTitle(p, props, box, textScale);
        }
        m_image = std::move(image);
        // Undoes the shift drawn into the image. It stays valid while the painter moves by whole
        // device pixels, since the fraction is then unchanged.
        m_at = area.topLeft() - fraction / dpr;
        m_props = props;
        m_box = box;
        m_textScale = textScale;
        m_dpr = dpr;
        m_grid = grid;
        ++m_paints;
    }
    painter.drawImage(m_at, m_image);
}
