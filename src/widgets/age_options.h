#pragma once

#include "data/model_enums.h"
#include "widgets/choice_chips_p.h"

#include <functional>

// The age-group picker: two chips, "3–5 岁" and "6–8 岁"; the chosen one is
// yellow. Tapping a chip calls onChanged with its group, also when it is
// already chosen.
class AgeOptions : public ChoiceChips
{
    Q_OBJECT
public:
    struct Props
    {
        AgeBucket value = AgeBucket::younger;
        std::function<void(AgeBucket)> onChanged;
    };

    explicit AgeOptions(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QString labelOf(AgeBucket age);

protected:
    void build() override;
    void paintChoice(QPainter &painter, int i, const QRectF &rect) override;

private:
    Props m_props;
};
