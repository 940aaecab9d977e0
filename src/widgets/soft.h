#pragma once

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/text_block.h"

// Muted small text of the parent area: sans 13, weight 500, line height 1.5.
class Soft : public TextBlock
{
public:
    explicit Soft(const QString &text, QWidget *parent = nullptr)
        : TextBlock({.text = text,
                     .style = T::sans(T::Type::caption, {.color = T::kMuted, .height = 1.5, .weight = 500})},
                    parent)
    {}
};
