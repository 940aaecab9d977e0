#pragma once

#include "ui/widget.h"

#include <QList>
#include <QString>

// Label–value lines of the parent area: each label takes 10 shares of the
// width, its value (muted, right-aligned) 12 shares; 4.5 above and below.
class Details : public Widget
{
    Q_OBJECT
public:
    struct Row
    {
        QString label;
        QString value;
    };
    struct Props
    {
        QList<Row> rows;
    };

    explicit Details(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    // Where row i lies at the current width.
    [[nodiscard]] QRectF rowRect(int i) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] qreal rowHeight(int i, qreal width) const;

    Props m_props;
};
