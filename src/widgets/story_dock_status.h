#pragma once

#include "ui/widget.h"

#include <QString>

class AiLabel;
class Chip2;

// The page label and the AI note at the end of the story dock: small plain
// texts on phones, a chip and the AI pill elsewhere. Empty when there is
// neither.
class StoryDockStatus : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString pageLabel;
        bool showAi = false;
    };

    explicit StoryDockStatus(Props props, QWidget *parent = nullptr);
    void setProps(Props props);

    [[nodiscard]] bool compact() const;
    [[nodiscard]] Chip2 *chip() const { return m_chip; }
    [[nodiscard]] AiLabel *aiLabel() const { return m_ai; }

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Props m_props;
    Chip2 *m_chip;
    AiLabel *m_ai;
};
