#pragma once

#include "ui/widget.h"

#include <QString>

// A child's emoji on a warm disc; the emoji is 0.55 × size and ignores the
// platform text scale. Hidden from assistive technologies (the name beside
// it is read instead).
class Avatar : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString emoji;
        qreal size = 48;
    };

    explicit Avatar(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // 2.5 from a size of 40, else 2.
    [[nodiscard]] static qreal borderWidth(qreal size) { return size >= 40 ? 2.5 : 2.0; }
    static void paintAvatar(QPainter &painter, const QString &emoji, const QRectF &box);

    QSize sizeHint() const override;

protected:
    void paint(QPainter &painter) override;

private:
    Props m_props;
};
