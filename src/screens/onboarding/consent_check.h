#pragma once

#include "widgets/pressable.h"

class TextBlock;

// A tick box with its label, in the child-mode style of the sign-in card.
// Announced as a check box; a tap (or Space while focused) flips it.
class ConsentCheck : public Pressable
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        bool checked = false;
        std::function<void(bool)> onChanged;
    };

    explicit ConsentCheck(Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] bool isChecked() const { return m_props.checked; }
    [[nodiscard]] QRectF boxRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void flip();
    void describe();

    Props m_props;
    TextBlock *m_label;
};
