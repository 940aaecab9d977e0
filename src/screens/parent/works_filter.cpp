/*
 * Measures and paints the three filter pills, leaving the choice itself to the owner. build
 * computes a size for each label and hands sizes, names and chosen flags to ChoiceChips, and
 * paintChoice draws one pill in the rectangle it is given. A tap only reports its index; the
 * highlight moves once the owner passes the new value back through setProps.
 */
#include "screens/parent/works_filter.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"

#include <QPainter>

namespace {

constexpr qreal kWorksFilterPadX = 16;
constexpr qreal kWorksFilterBorder = 2;
constexpr qreal kWorksFilterRadius = 22;
constexpr qreal kWorksFilterLedge = 3;

// Used for both measuring and painting, so the text drawn has the size its pill was made for.
TextPainter::Props worksFilterLabel(const QString &text, qreal scale)
{
    return {.text = text, .style = T::fun(T::Type::bodyLarge, {.color = T::kText}), .textScale = scale};
}

}  // namespace

WorksFilter::WorksFilter(Props props, QWidget *parent)
    : ChoiceChips(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("worksFilter"));
    setOverflow(QMargins(0, 0, 0, int(kWorksFilterLedge)));
    requestBuild();
}

void WorksFilter::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// The order is a contract: the index of a label is the value reported to onChanged.
QStringList WorksFilter::labels()
{
    return {QStringLiteral("全部"), QStringLiteral("已完成"), QStringLiteral("草稿")};
}

void WorksFilter::build()
{
    QList<QSizeF> sizes;
    QList<bool> chosen;
    const QStringList names = labels();
    for (int i = 0; i < names.size(); ++i) {
        TextPainter text(worksFilterLabel(names.at(i), media().textScale));
        text.layout();
        // Text 40 wide gives 40 + 2 * (16 + 2) = 76. Text 22 high gives 42, raised to 44.
        sizes << QSizeF(text.width() + 2 * (kWorksFilterPadX + kWorksFilterBorder),
                        std::max(kMinHeight, text.height() + 2 * (8 + kWorksFilterBorder)));
        chosen << (i == m_props.value);
    }
    setChoices(sizes, names, chosen, [this](int i) {
        // The callback is copied before the call, so it outlives a setProps that its own handler
        // may cause.
        if (auto onChanged = m_props.onChanged)
            onChanged(i);
    });
    markNeedsPaint();
}

void WorksFilter::paintChoice(QPainter &painter, int i, const QRectF &rect)
{
    const BoxDecoration chip{.color = i == m_props.value ? AdultPalette::kHighlight : AdultPalette::kCard,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = kWorksFilterBorder,
                             .radius = std::min(kWorksFilterRadius, rect.height() / 2),
                             .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, kWorksFilterLedge), 0, 0}}};
    chip.paint(painter, rect);
    TextPainter text(worksFilterLabel(labels().at(i), media().textScale));
    text.layout();
    text.paint(painter, rect.center() - QPointF(text.width() / 2, text.height() / 2));
}
