#pragma once

#include "ui/widget.h"

#include <QList>
#include <QMarginsF>

class QVBoxLayout;

// The parent area's card: #FFFDF8 with a 2-wide frame, radius 22 and a hard
// ledge 4 below; its children stand in a column at the card's full inner
// width, 10 apart. The card takes ownership of the children.
class AdultCard : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QList<QWidget *> children;
        QMarginsF padding{15, 15, 15, 15};
    };

    static constexpr qreal kBorder = 2;
    static constexpr qreal kRadius = 22;
    static constexpr qreal kLedge = 4;
    static constexpr int kGap = 10;

    explicit AdultCard(Props props, QWidget *parent = nullptr);

    // Appends a child at the bottom of the column.
    void addChild(QWidget *child);
    [[nodiscard]] QList<QWidget *> children() const;
    [[nodiscard]] QVBoxLayout *column() const { return m_column; }

protected:
    void paint(QPainter &painter) override;

private:
    QVBoxLayout *m_column;
};
