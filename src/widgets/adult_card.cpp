/*
 * Stacks child widgets in a vertical layout and paints a framed card with a ledge behind them. The
 * constructor fixes the margins and adds the initial children through addChild(), which also
 * serves later additions. The layout is the only record of the children, so children() reads them
 * back from it.
 */
#include "widgets/adult_card.h"

#include "paint/box_decoration.h"
#include "theme/adult_palette.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

AdultCard::AdultCard(Props props, QWidget *parent)
    : Widget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("adultCard"));
    // The border sits inside the card, so the children keep clear of it as well as of the padding.
    m_column->setContentsMargins(qRound(props.padding.left() + kBorder), qRound(props.padding.top() + kBorder),
                                 qRound(props.padding.right() + kBorder), qRound(props.padding.bottom() + kBorder));
    m_column->setSpacing(kGap);
    for (QWidget *child : props.children)
        addChild(child);
    setOverflow(QMargins(0, 0, 0, int(kLedge)));
}

void AdultCard::addChild(QWidget *child)
{
    // Null entries are skipped, so a list may hold optional children.
    if (child)
        m_column->addWidget(child);
}

QList<QWidget *> AdultCard::children() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_column->count(); ++i) {
        // Spacers and nested layouts placed through column() have no widget and are left out.
        if (QWidget *w = m_column->itemAt(i)->widget())
            out << w;
    }
    return out;
}

void AdultCard::paint(QPainter &painter)
{
    const BoxDecoration card{.color = AdultPalette::kCard,
                             .borderColor = AdultPalette::kFrame,
                             .borderWidth = kBorder,
                             .radius = kRadius,
                             .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, kLedge), 0, 0}}};
    card.paint(painter, QRectF(rect()));
}
