#include "widgets/adult_art.h"

#include "ui/paint/canvas_path.h"
#include "ui/paint/gradient.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

namespace {

// Stands in for the art image widget until it is part of the build: asset
// pictures are read from the resources (the same path rule), remote ones
// show the placeholder.
QImage loadPicture(const QString &src)
{
    if (src.startsWith(QLatin1String("http://")) || src.startsWith(QLatin1String("https://")))
        return {};
    const QString path = src.startsWith(QLatin1String("assets/")) ? src : QStringLiteral("assets/images/") + src + QStringLiteral(".webp");
    return QImage(QStringLiteral(":/") + path);
}

Gradient placeholder()
{
    return Gradient::linear({QColor(0x3A, 0x33, 0x58), QColor(0x2A, 0x24, 0x44), QColor(0x33, 0x2B, 0x4C)}, {},
                            QPointF(-1, -1), QPointF(1, 1));
}

}  // namespace

AdultArt::AdultArt(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("adultArt"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Semantics::set(this, {.hidden = true});
    requestBuild();
}

void AdultArt::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void AdultArt::build()
{
    if (m_loaded != m_props.src) {
        m_loaded = m_props.src;
        m_picture = loadPicture(m_props.src);
    }
    setFixedHeight(qCeil(m_props.height));
    updateGeometry();
    markNeedsPaint();
}

QSize AdultArt::sizeHint() const
{
    return QSize(qCeil(m_props.height * 1.6), qCeil(m_props.height));
}

void AdultArt::paint(QPainter &painter)
{
    const QRectF box(0, 0, width(), m_props.height);
    painter.save();
    painter.setClipPath(CanvasPath::roundedRect(box, m_props.radius));
    if (m_picture.isNull()) {
        painter.fillRect(box, placeholder().brush(box));
    } else {
        // Cover: scale to fill the box, crop the overflow equally on both sides.
        const QSizeF picture = m_picture.size();
        const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
        const QSizeF shown = picture * scale;
        const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }
    painter.restore();
}
