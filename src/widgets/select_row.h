#pragma once

#include "ui/widget.h"
#include "widgets/busy_arc.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class SelectMenu;

// One choice of a SelectRow: the value handed to onChanged and its label.
// An invalid value stands for "no value": choosing it calls nothing.
struct SelectOption
{
    QVariant value;
    QString label;
};

// A settings line of a label and a drop-down box (white, framed, ledge 3
// below) that shows the option whose value equals `value` (nothing when none
// does). Tapping the box opens the list of options over the window; choosing
// one calls onChanged with its value. Values compare as QVariant.
class SelectRow : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        QVariant value;
        QList<SelectOption> options;
        std::function<void(const QVariant &)> onChanged;
        // Its choice waits on the network: a turning ring takes the place of
        // the value, and the box does not open.
        bool busy = false;
    };

    // Whether the busy ring turns now (it rests under reduce motion).
    [[nodiscard]] bool isSpinning() const { return m_arc.isTurning(); }

    static constexpr qreal kBoxMinHeight = 44;

    explicit SelectRow(Props props, QWidget *parent = nullptr);
    ~SelectRow() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // Index of the option shown in the box, or -1.
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] QRectF boxRect() const;
    // Opens the option list (as a tap on the box does); it closes on a choice or a tap outside.
    void openMenu();
    [[nodiscard]] SelectMenu *menu() const;
    // Chooses option i as the list does, closing the list.
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] qreal boxWidth() const;

    Props m_props;
    QWidget *m_box;
    QPointer<SelectMenu> m_menu;
    BusyArc m_arc{this};
};
