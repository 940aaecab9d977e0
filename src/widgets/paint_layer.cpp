/*
 * Paints by handing the widget's whole rectangle to a stored function; with an empty function
 * nothing is drawn.
 */
#include "widgets/paint_layer.h"

PaintLayer::PaintLayer(QWidget *parent, PaintFn fn)
    : Widget(parent)
    , m_fn(std::move(fn))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintLayer::setPaint(PaintFn fn)
{
    m_fn = std::move(fn);
    markNeedsPaint();
}

void PaintLayer::paint(QPainter &painter)
{
    if (m_fn)
        m_fn(painter, QRectF(rect()));
}
