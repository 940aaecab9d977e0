#pragma once

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/text_block.h"

// Body text of the parent area: sans 14, weight 500, line height 1.5.
class Para : public TextBlock
{
public:
    explicit Para(const QString &text, QWidget *parent = nullptr)
        : TextBlock({.text = text, .style = T::sans(T::Type::small, {.color = T::kText, .height = 1.5, .weight = 500})},
                    parent)
    {}
};
