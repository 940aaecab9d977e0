/*
 * Offers two age ranges as chips on top of ChoiceChips. build() measures the labels and hands
 * sizes, labels and chosen flags to the base class, together with a callback that turns a chip
 * index back into an age. paintChoice() draws one chip into the rectangle it is given. The chosen
 * age comes from the props alone.
 */
#include "widgets/age_options.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"

#include <QPainter>

namespace {

constexpr qreal kAgeOptionsMinHeight = 44;
constexpr qreal kAgeOptionsPadX = 13;
constexpr qreal kAgeOptionsPadY = 8;
constexpr qreal kAgeOptionsBorder = 2;
constexpr qreal kAgeOptionsRadius = 16;
constexpr qreal kAgeOptionsLedge = 3;
// The position in this array is the chip index in build(), in the callback and in paintChoice(),
// so reordering it reorders the chips consistently.
constexpr AgeBucket kChoices[] = {AgeBucket::younger, AgeBucket::older};

// Shared by measuring and painting, so that a chip's size matches the text drawn in it.
TextPainter::Props ageOptionsLabelProps(const QString &text, qreal scale)
{
    return {.text = text, .style = T::fun(T::Type::lead, {.color = T::kText}), .textScale = scale};
}

}  // namespace

AgeOptions::AgeOptions(Props props, QWidget *parent)
    : ChoiceChips(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("ageOptions"));
    // Makes room for the ledge, which is painted 3 below each chip.
    setOverflow(QMargins(0, 0, 0, int(kAgeOptionsLedge)));
    requestBuild();
}

void AgeOptions::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString AgeOptions::labelOf(AgeBucket age)
{
    return age == AgeBucket::younger ? QStringLiteral("3–5 岁") : QStringLiteral("6–8 岁");
}

void AgeOptions::build()
{
    QList<QSizeF> sizes;
    QStringList labels;
    QList<bool> chosen;
    for (AgeBucket age : kChoices) {
        TextPainter text(ageOptionsLabelProps(labelOf(age), media().textScale));
        text.layout();
        // Padding and border count on both sides: a text 60 wide gives 60 + 2 × 15 = 90. A text 20
        // high would need 40 and is raised to 44, while one 30 high gets 50.
        sizes << QSizeF(text.width() + 2 * (kAgeOptionsPadX + kAgeOptionsBorder),
                        std::max(kAgeOptionsMinHeight, text.height() + 2 * (kAgeOptionsPadY + kAgeOptionsBorder)));
        labels << labelOf(age);
        chosen << (age == m_props.value);
    }
    // The callback reads m_props when it runs, so it uses the latest onChanged. It does not change
    // the value itself: the highlight moves once the owner passes the new value to setProps().
    setChoices(sizes, labels, chosen, [this](int i) {
        if (m_props.onChanged) {
            // Copied first, since the handler is likely to call setProps(), which replaces the
            // stored function during the call.
            auto onChanged = m_props.onChanged;
            onChanged(kChoices[i]);
        }
    });
}

void AgeOptions::paintChoice(QPainter &painter, int i, const QRectF &rect)
{
    const AgeBucket age = kChoices[i];
    const BoxDecoration chip{.color = age == m_props.value ? AdultPalette::kHighlight : T::kWhite,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = kAgeOptionsBorder,
                             .radius = kAgeOptionsRadius,
                             .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, kAgeOptionsLedge), 0, 0}}};
    chip.paint(painter, rect);
    TextPainter text(ageOptionsLabelProps(labelOf(age), media().textScale));
    text.layout();
    // Drawn after the chip, which would otherwise cover it, and centred in the chip without the
    // ledge.
    text.paint(painter, rect.center() - QPointF(text.width() / 2, text.height() / 2));
}
