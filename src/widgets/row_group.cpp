#include "widgets/row_group.h"

#include <QVBoxLayout>

RowGroup::RowGroup(Props props, QWidget *parent)
    : AdultCard({}, parent)
{
    setObjectName(QStringLiteral("rowGroup"));
    // The rows stand flush against each other; the card's own gap is for its children.
    auto *list = new QWidget(this);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < props.rows.size(); ++i) {
        ParentRow::Props row = props.rows.at(i);
        row.divider = i > 0;
        auto *widget = new ParentRow(row, list);
        column->addWidget(widget);
        m_rows << widget;
    }
    addChild(list);
}
