/*
 * Shows one picture by masking a child ArtImage; nothing is painted here. Both build() and
 * resizeEvent() fit the child to rect() and then call clip(), because the mask depends on the
 * current size as well as the radius.
 */
#include "widgets/adult_art.h"

#include "paint/canvas_path.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"

#include <QRegion>
#include <QtMath>

AdultArt::AdultArt(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_image(new ArtImage({.src = m_props.src}, this))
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
    if (m_image->props().src != m_props.src)
        m_image->setProps({.src = m_props.src});
    setFixedHeight(qCeil(m_props.height));
    // Must follow setFixedHeight(), so that rect() already has the new height.
    m_image->setGeometry(rect());
    clip();
    updateGeometry();
}

QSize AdultArt::sizeHint() const
{
    // The preferred width is 1.6 times the height: 62 gives 99.2, rounded up to 100.
    return QSize(qCeil(m_props.height * 1.6), qCeil(m_props.height));
}

void AdultArt::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_image->setGeometry(rect());
    clip();
}

void AdultArt::clip()
{
    // The picture is cut to the rounded box.
    const QPainterPath shape = CanvasPath::roundedRect(QRectF(rect()), m_props.radius);
    m_image->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
