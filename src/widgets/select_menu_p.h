#pragma once

#include "ui/overlay_entry.h"

#include <QPointer>
#include <QStringList>

#include <functional>

// The open list of a SelectRow: a framed white card of the option labels
// placed at the box, over a transparent catcher that closes it on a tap
// outside. Internal to SelectRow.
//
// Keyboard: the open list takes the focus (on the chosen item), Up and Down
// move it, Enter and Space choose, Escape closes the list without a choice;
// the focus then goes back to where it was.
class SelectMenu : public OverlayEntry
{
    Q_OBJECT
public:
    SelectMenu(QStringList labels, int current, QRect anchor, std::function<void(int)> onChoose);

    [[nodiscard]] QRectF itemRect(int index) const;
    [[nodiscard]] QWidget *item(int index) const { return m_items.value(index); }
    QRect placement(const QRect &hostRect) const override;
    // Gives the focus to the chosen item (the first when none is chosen).
    void takeFocus();
    // Where the focus goes when the list closes (by default what had it as
    // the list opened), and how it gets there.
    void setReturnFocus(QWidget *widget, Qt::FocusReason reason);
    // Removes the list and gives the focus back.
    void close();

protected:
    void paint(QPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QRectF cardRect() const;

    QStringList m_labels;
    int m_current;
    QRect m_anchor;  // the box, in window coordinates
    std::function<void(int)> m_onChoose;
    QList<QWidget *> m_items;
    QPointer<QWidget> m_returnFocus;  // focused as the list opened
    Qt::FocusReason m_returnReason = Qt::TabFocusReason;
};
