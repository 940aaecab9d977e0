#pragma once

#include "widgets/adult_card.h"
#include "widgets/parent_row.h"

#include <QList>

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

private:
    QList<ParentRow *> m_rows;
};
