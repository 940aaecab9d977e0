/*
 * Gives one string a fixed look: the constructor and later updates both go through setProps, which
 * stores the props and hands the text, colours and padding to the TextPill base.
 */
#include "widgets/adult_ai_label.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"

AdultAiLabel::AdultAiLabel(Props props, QWidget *parent)
    : TextPill(parent)
{
    setObjectName(QStringLiteral("adultAiLabel"));
    setProps(std::move(props));
}

void AdultAiLabel::setProps(Props props)
{
    m_props = std::move(props);
    setPill(m_props.text, {.style = T::sans(T::Type::small, {.color = T::kAiLabelText, .height = 1.1, .weight = 800}),
                           .fill = T::kAiLabelFill,
                           .border = AdultPalette::kAiLabelBorder,
                           .padX = 11,
                           .padY = 6});
}
