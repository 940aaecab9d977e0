#pragma once

#include "widgets/pressable.h"

// The amber pill in the header of the parent area's tab pages that goes back
// to the child's home ("/child/home"). Internal to the page frame.
class ChildModeButton : public Pressable
{
    Q_OBJECT
public:
    static constexpr qreal kHeight = 42;

    explicit ChildModeButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    void goHome();
};
