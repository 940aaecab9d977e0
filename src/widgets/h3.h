#pragma once

#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "widgets/text_block.h"

// A small heading of the parent area: sans 16, weight 800, announced as a heading.
class H3 : public TextBlock
{
public:
    explicit H3(const QString &text, QWidget *parent = nullptr)
        : TextBlock({.text = text,
                     .style = T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 800}),
                     .heading = true},
                    parent)
    {}
};
