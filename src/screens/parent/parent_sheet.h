#pragma once

#include "ui/widget.h"

#include <QMargins>

class QVBoxLayout;

// The light surface of the parent area's bottom sheets: #FFFDF8 with rounded
// top corners and a drag handle, holding a column of content.
class ParentSheet : public Widget
{
    Q_OBJECT
public:
    explicit ParentSheet(QMargins padding, QWidget *parent = nullptr);

    [[nodiscard]] QVBoxLayout *column() const { return m_column; }

protected:
    void paint(QPainter &painter) override;

private:
    QVBoxLayout *m_column;
};
