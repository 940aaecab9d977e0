/*
 * Dims the whole button, face and label alike, while it has no action.
 */
#include "screens/parent/page_step.h"

#include <QPainter>

void PageStep::paint(QPainter &painter)
{
    if (!props().onTap)
        painter.setOpacity(kDimmed);
    AdultRoundButton::paint(painter);
}
