#include "widgets/age_options.h"

#include "theme/tokens.h"
#include "ui/paint/box_decoration.h"
#include "ui/paint/text_painter.h"
#include "widgets/adult_palette.h"

#include <QPainter>

namespace {

constexpr qreal kMinHeight = 44;
constexpr qreal kPadX = 13;
constexpr qreal kPadY = 8;
constexpr qreal kBorder = 2;
constexpr qreal kRadius = 16;
constexpr qreal kLedge = 3;
constexpr AgeBucket kChoices[] = {AgeBucket::younger, AgeBucket::older};

TextPainter::Props labelProps(const QString &text, qreal scale)
{
    return {.text = text, .style = T::fun(17, {.color = AdultPalette::kInk}), .textScale = scale};
}

}  // namespace

AgeOptions::AgeOptions(Props props, QWidget *parent)
    : ChoiceChips(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("ageOptions"));
    setOverflow(QMargins(0, 0, 0, int(kLedge)));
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
        TextPainter text(labelProps(labelOf(age), media().textScale));
        text.layout();
        sizes << QSizeF(text.width() + 2 * (kPadX + kBorder), std::max(kMinHeight, text.height() + 2 * (kPadY + kBorder)));
        labels << labelOf(age);
        chosen << (age == m_props.value);
    }
    setChoices(sizes, labels, chosen, [this](int i) {
        if (m_props.onChanged) {
            auto onChanged = m_props.onChanged;
            onChanged(kChoices[i]);
        }
    });
}

void AgeOptions::paintChoice(QPainter &painter, int i, const QRectF &rect)
{
    const AgeBucket age = kChoices[i];
    const BoxDecoration chip{.color = age == m_props.value ? AdultPalette::kHighlight : QColor(Qt::white),
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = kBorder,
                             .radius = kRadius,
                             .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, kLedge), 0, 0}}};
    chip.paint(painter, rect);
    TextPainter text(labelProps(labelOf(age), media().textScale));
    text.layout();
    text.paint(painter, rect.center() - QPointF(text.width() / 2, text.height() / 2));
}
