#pragma once

#include "ui/widget.h"

#include <QString>

// The small pill that marks generated content ("AI 生成", "内容由 AI 生成").
class AdultAiLabel : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString text;
    };

    explicit AdultAiLabel(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
};
