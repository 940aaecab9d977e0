#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <functional>

class TapHandler;

// The parent area's small round icon button (46 × 46, cream, ledge 3 below),
// used for "back" in the page header. It has no pressed or disabled look;
// a tap calls onTap. Announced as a button labelled `label`.
class AdultRoundButton : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        KI icon = KI::back;
        QString label;
        std::function<void()> onTap;
    };

    static constexpr int kSize = 46;

    explicit AdultRoundButton(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    void tap();

    Props m_props;
    TapHandler *m_taps;
};
