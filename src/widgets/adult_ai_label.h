#pragma once

#include "widgets/text_pill.h"

#include <QString>

// The small pill that marks generated content ("AI 生成", "内容由 AI 生成").
class AdultAiLabel : public TextPill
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

private:
    Props m_props;
};
