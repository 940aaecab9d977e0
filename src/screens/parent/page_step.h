#pragma once

#include "widgets/adult_round_button.h"

// A step between the pages of a book on the work detail page: a round button
// with the icon and label; without an action it is drawn at 40 % opacity and
// a tap does nothing.
class PageStep : public AdultRoundButton
{
    Q_OBJECT
public:
    static constexpr qreal kDimmed = 0.4;

    using AdultRoundButton::AdultRoundButton;

    [[nodiscard]] bool canStep() const { return bool(props().onTap); }

protected:
    void paint(QPainter &painter) override;
};
