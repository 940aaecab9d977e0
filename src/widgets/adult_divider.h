#pragma once

#include "theme/adult_palette.h"
#include "ui/widget.h"

#include <QPainter>

// A 1-wide rule across a card of the parent area.
class AdultDivider : public Widget
{
public:
    explicit AdultDivider(QWidget *parent = nullptr)
        : Widget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paint(QPainter &painter) override { painter.fillRect(rect(), AdultPalette::kDivider); }
};
