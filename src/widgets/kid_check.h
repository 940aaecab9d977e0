#pragma once

#include "ui/widget.h"

#include <QString>

#include <functional>

class AnimationController;
class TapHandler;

// The child side's check box: a 44 × 44 sticker box (amber with a tick when
// set) and a label beside it. A tap anywhere on the row gives the selection
// haptic and the tap sound and asks onChanged for the opposite value; the box
// shows the new value only when the caller sets it. Becoming set pops the box
// to 1.18 and back over 280 ms (not under reduce motion).
class KidCheck : public Widget
{
    Q_OBJECT
public:
    static constexpr qreal kBox = 44;
    static constexpr qreal kGap = 12;
    static constexpr qreal kMinHeight = 48;
    static constexpr int kPopMs = 280;

    struct Props
    {
        bool value = false;
        QString label;
        std::function<void(bool)> onChanged;
    };

    explicit KidCheck(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The box's scale now: 1 + 0.18 × sin(π × pop).
    [[nodiscard]] qreal boxScale() const;
    // The box's rectangle (unscaled) in this widget's coordinates.
    [[nodiscard]] QRectF boxRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] qreal labelHeight(qreal width) const;
    void toggle(bool withFeedback);

    Props m_props;
    AnimationController *m_pop = nullptr;
    TapHandler *m_tap;
};
