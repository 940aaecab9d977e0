#pragma once

#include "widgets/adult_card.h"
#include "widgets/parent_row.h"

#include <QList>

class QVBoxLayout;

// A card of parent rows, with a rule above every row but the first (the
// rows' own divider values are not used).
class RowGroup : public AdultCard
{
    Q_OBJECT
public:
    struct Props
    {
        QList<ParentRow::Props> rows;
    };

    explicit RowGroup(Props props, QWidget *parent = nullptr);

    [[nodiscard]] const QList<ParentRow *> &rows() const { return m_rows; }

    // New rows. As many as before: each row takes its new props in place, so
    // the group keeps its place and height and a focused row keeps the focus.
    // Otherwise the rows are made anew.
    void setRows(QList<ParentRow::Props> rows);

private:
    void addRows(const QList<ParentRow::Props> &rows);

    QWidget *m_list;
    QVBoxLayout *m_column;
    QList<ParentRow *> m_rows;
};
