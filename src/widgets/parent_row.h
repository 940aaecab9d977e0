#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QString>

#include <functional>
#include <optional>

class TapHandler;

// One line of a parent-area list: a bold title with an optional muted
// subtitle and a small trailing icon (a chevron unless told), at least 47
// high, with a 1-wide rule above when `divider` is set. A tap calls onTap;
// the row highlights while pressed. Announced as one node, "title" or
// "title，subtitle", a button only when it has onTap.
class ParentRow : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString title;
        std::optional<QString> subtitle;
        std::function<void()> onTap;
        KI icon = KI::chevron;
        bool divider = false;
    };

    static constexpr qreal kMinHeight = 47;

    explicit ParentRow(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] QString semanticLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] qreal textHeight(qreal width) const;
    void tap();

    Props m_props;
    bool m_pressed = false;
    TapHandler *m_taps;
};
