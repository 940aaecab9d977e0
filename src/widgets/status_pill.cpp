/*
 * Feeds TextPill a text and one of two colour pairs, picked by the open flag.
 */
#include "widgets/status_pill.h"

#include "theme/adult_palette.h"
#include "theme/tokens.h"

StatusPill::StatusPill(Props props, QWidget *parent)
    : TextPill(parent)
{
    setObjectName(QStringLiteral("statusPill"));
    setProps(std::move(props));
}

void StatusPill::setProps(Props props)
{
    // Stored first, because fill() and the call below read m_props and the argument has been moved
    // from by then.
    m_props = std::move(props);
    setPill(m_props.text, {.style = T::sans(T::Type::fine, {.color = T::kText, .height = 1.2, .weight = 800}),
                           .fill = fill(),
                           .border = m_props.open ? AdultPalette::kOpenBorder : AdultPalette::kDoneBorder,
                           .padX = 9,
                           .padY = 3});
}

QColor StatusPill::fill() const
{
    return m_props.open ? AdultPalette::kOpenFill : AdultPalette::kDoneFill;
}
