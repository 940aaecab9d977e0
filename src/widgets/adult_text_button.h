#pragma once

#include "ui/widget.h"

#include <QString>

#include <functional>

class TapHandler;

// A flat text action of the parent area ("复制", "收回"): the bold label in
// the frame colour, or in the warning colour for an action that takes
// something away, on a light tint while pressed. Without onTap it is dimmed
// and ignores taps. Announced as a button labelled `label`.
class AdultTextButton : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        std::function<void()> onTap;
        bool warning = false;
    };

    static constexpr qreal kMinHeight = 36;

    explicit AdultTextButton(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    void tap();

    Props m_props;
    TapHandler *m_taps;
};
