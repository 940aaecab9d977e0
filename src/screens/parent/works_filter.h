#pragma once

#include "widgets/choice_chips_p.h"

#include <functional>

// The works list's filter: three pills, "全部", "已完成" and "草稿"; the
// chosen one is yellow. Tapping one calls onChanged with its index (0 all,
// 1 finished, 2 drafts).
class WorksFilter : public ChoiceChips
{
    Q_OBJECT
public:
    struct Props
    {
        int value = 0;
        std::function<void(int)> onChanged;
    };

    static constexpr qreal kMinHeight = 44;

    explicit WorksFilter(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] static QStringList labels();

protected:
    void build() override;
    void paintChoice(QPainter &painter, int i, const QRectF &rect) override;

private:
    Props m_props;
};
