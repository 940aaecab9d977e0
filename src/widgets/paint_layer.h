#pragma once

#include "ui/widget.h"

#include <functional>

// A mouse-transparent child that paints with a function: for layers that must
// stand above a picture child (shades, titles, badges over a cover).
class PaintLayer : public Widget
{
    Q_OBJECT
public:
    using PaintFn = std::function<void(QPainter &, const QRectF &)>;

    explicit PaintLayer(QWidget *parent = nullptr, PaintFn fn = {});
    void setPaint(PaintFn fn);

protected:
    void paint(QPainter &painter) override;

private:
    PaintFn m_fn;
};
