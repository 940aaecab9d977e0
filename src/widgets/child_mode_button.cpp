/*
 * Draws a pill with a star and a label that takes the user to the child's home when tapped. Its
 * width is measured from the label at the current text scale, and each build fixes the widget to
 * that size. Measuring and painting use the same label properties and the same icon and gap sizes,
 * so they must change together.
 */
#include "widgets/child_mode_button_p.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "widgets/kid_icon.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kChildModeButtonDepth = 3;
constexpr qreal kChildModeButtonPadX = 12;
constexpr qreal kChildModeButtonBorder = 2;
constexpr qreal kChildModeButtonIconSize = 14;
constexpr qreal kChildModeButtonIconGap = 6;
const QString kLabel = QStringLiteral("儿童模式");

TextPainter::Props childModeButtonLabelProps(qreal scale)
{
    return {.text = kLabel,
            .style = T::fun(T::Type::bodyLarge, {.color = AdultPalette::kFrame}),
            .maxLines = 1,
            .textScale = scale};
}

}  // namespace

ChildModeButton::ChildModeButton(QWidget *parent)
    : Pressable(kChildModeButtonDepth, parent)
{
    setObjectName(QStringLiteral("childModeButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The ledge is painted below the widget's bounds, so room for it is reserved at the bottom.
    setOverflow(QMargins(0, 0, 0, int(kChildModeButtonDepth)));
    setOnTap([this] { goHome(); });
    requestBuild();
}

void ChildModeButton::goHome()
{
    // Without a navigator above this widget a tap does nothing.
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(Routes::childHome);
}

void ChildModeButton::build()
{
    // Activation by assistive technologies goes through runTap(), the button's own tap path,
    // instead of calling goHome() directly.
    Semantics::set(this, {.role = QAccessible::Button, .label = QStringLiteral("切换到儿童模式"), .onTap = [this] {
                              runTap();
                          }});
    // The size policy is fixed, so a label that grows with the text scale needs the size set anew
    // on each build.
    setFixedSize(sizeHint());
    markNeedsPaint();
}

QSize ChildModeButton::sizeHint() const
{
    TextPainter label(childModeButtonLabelProps(media().textScale));
    label.layout();
    // Both sides take border plus padding, 2 * (2 + 12) = 28, to which star, gap and label are
    // added. paint() centres that same row.
    const qreal w = 2 * (kChildModeButtonBorder + kChildModeButtonPadX)
                    + KidIcon::boxSize(KI::star, kChildModeButtonIconSize).width() + kChildModeButtonIconGap
                    + label.width();
    // Rounding up keeps a fractional label width from being cut. The height ignores the text
    // scale.
    return QSize(qCeil(w), qCeil(kHeight));
}

void ChildModeButton::paint(QPainter &painter)
{
    const QRectF box(0, 0, width(), kHeight);
    painter.save();
    // Shifting the painter before anything is drawn makes face, star and label sink together on a
    // press.
    painter.translate(0, sinkOffset());
    const BoxDecoration face{.gradient = Gradient::vertical(T::kAmberTop, T::kAmber),
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = kChildModeButtonBorder,
                             .radius = 99,
                             .shadows = {BoxShadow{T::kAmberLedge, QPointF(0, ledgeOffset()), 0, 0}}};
    face.paint(painter, box);
    TextPainter label(childModeButtonLabelProps(media().textScale));
    label.layout();
    const QSizeF iconBox = KidIcon::boxSize(KI::star, kChildModeButtonIconSize);
    const qreal rowWidth = iconBox.width() + kChildModeButtonIconGap + label.width();
    const qreal x = (box.width() - rowWidth) / 2;
    KidIcon::paintIcon(painter, KI::star, kChildModeButtonIconSize, AdultPalette::kFrame,
                       QPointF(x, box.center().y() - iconBox.height() / 2));
    label.paint(painter, QPointF(x + iconBox.width() + kChildModeButtonIconGap, box.center().y() - label.height() / 2));
    painter.restore();
}
