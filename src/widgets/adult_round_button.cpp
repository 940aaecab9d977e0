/*
 * Paints a round icon button and passes its taps on to the onTap of its props. Pointer taps come
 * through TapHandler and accessibility taps through Semantics, and both end in tap(). New props
 * are stored first, then build() derives the enabled state from whether onTap is set.
 */
#include "widgets/adult_round_button.h"

#include "paint/box_decoration.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QPainter>

namespace {
constexpr qreal kAdultRoundButtonBorder = 2;
constexpr qreal kAdultRoundButtonLedge = 3;
constexpr qreal kAdultRoundButtonIconSize = 15;
}  // namespace

AdultRoundButton::AdultRoundButton(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_taps(new TapHandler(this, [this] { tap(); }))
{
    setObjectName(QStringLiteral("adultRoundButton"));
    setFixedSize(kSize, kSize);
    // The ledge is painted 3 below the 46 × 46 box, so the bottom overflow has to match the shadow
    // offset used in paint().
    setOverflow(QMargins(0, 0, 0, int(kAdultRoundButtonLedge)));
    requestBuild();
}

void AdultRoundButton::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void AdultRoundButton::tap()
{
    if (!m_props.onTap)
        return;
    // Calls a copy, because the handler may call setProps() and so replace the stored function
    // while it is still running.
    auto onTap = m_props.onTap;
    onTap();
}

void AdultRoundButton::build()
{
    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    Semantics::set(this, Semantics::button(m_props.label, enabled, [this] { tap(); }));
    markNeedsPaint();
}

void AdultRoundButton::paint(QPainter &painter)
{
    const QRectF box(0, 0, kSize, kSize);
    const BoxDecoration circle{.gradient = Gradient::vertical(T::kCreamTop, AdultPalette::kOutlineBottom),
                               .borderColor = AdultPalette::kFrame,
                               .borderWidth = kAdultRoundButtonBorder,
                               .radius = kSize / 2.0,
                               .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, kAdultRoundButtonLedge), 0, 0}}};
    circle.paint(painter, box);
    const QSizeF iconBox = KidIcon::boxSize(m_props.icon, kAdultRoundButtonIconSize);
    // The icon goes in by its top left corner: the centre (23, 23) less half the icon's own box.
    KidIcon::paintIcon(painter, m_props.icon, kAdultRoundButtonIconSize, AdultPalette::kFrame,
                       box.center() - QPointF(iconBox.width() / 2, iconBox.height() / 2));
}
