#pragma once

#include <QWidget>

#include <functional>

// A plain area that calls back whenever it is resized, so that its owner
// can place the children it lays out by hand (a stage above a dock: the
// picture, the guide, an overlay).
class ResizeArea : public QWidget
{
public:
    using QWidget::QWidget;

    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};
