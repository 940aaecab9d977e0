#include "widgets/row_group.h"

#include <QVBoxLayout>

RowGroup::RowGroup(Props props, QWidget *parent)
    : AdultCard({}, parent)
    , m_list(new QWidget(this))
    , m_column(new QVBoxLayout(m_list))
{
    setObjectName(QStringLiteral("rowGroup"));
    // The rows stand flush against each other; the card's own gap is for its children.
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    addRows(props.rows);
    addChild(m_list);
}

void RowGroup::setRows(QList<ParentRow::Props> rows)
{
    if (rows.size() == m_rows.size()) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            rows[i].divider = i > 0;
            m_rows.at(i)->setProps(std::move(rows[i]));
        }
        return;
    }
    qDeleteAll(m_rows);
    m_rows.clear();
    addRows(rows);
}

void RowGroup::addRows(const QList<ParentRow::Props> &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ParentRow::Props row = rows.at(i);
        row.divider = i > 0;
        auto *widget = new ParentRow(row, m_list);
        m_column->addWidget(widget);
        // Shown with the list at once: a row shown later would leave the
        // list short for a layout pass.
        if (m_list->isVisible())
            widget->show();
        m_rows << widget;
    }
}
