#pragma once

#include "ui/overlay_entry.h"

#include <QStringList>

#include <functional>

// The open list of a SelectRow: a framed white card of the option labels
// placed at the box, over a transparent catcher that closes it on a tap
// outside. Internal to SelectRow.
class SelectMenu : public OverlayEntry
{
    Q_OBJECT
public:
    SelectMenu(QStringList labels, int current, QRect anchor, std::function<void(int)> onChoose);

    [[nodiscard]] QRectF itemRect(int index) const;
    [[nodiscard]] QWidget *item(int index) const { return m_items.value(index); }
    QRect placement(const QRect &hostRect) const override;

protected:
    void paint(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QRectF cardRect() const;

    QStringList m_labels;
    int m_current;
    QRect m_anchor;  // the box, in window coordinates
    std::function<void(int)> m_onChoose;
    QList<QWidget *> m_items;
};
