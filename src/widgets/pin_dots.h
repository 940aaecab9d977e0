#pragma once

#include "ui/widget.h"

#include <memory>
#include <vector>

class AnimationController;
template<class T>
class Tweened;

// The row of entry dots above the PIN pad: one dot per digit of the code,
// the first `filled` of them amber (red while `error` is set). The row shakes
// sideways when `error` becomes set (not under reduce motion); colour changes
// always fade over 120 ms. Announced as one node, "已输入 N 位，共 M 位".
class PinDots : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        int filled = 0;
        int length = 4;
        bool error = false;
        // Drawn on a dark background (the gate screen).
        bool onDark = false;
    };

    static constexpr qreal kDot = 22;
    static constexpr qreal kMargin = 8;
    static constexpr int kColorMs = 120;
    static constexpr int kShakeMs = 380;
    static constexpr qreal kShakeAmplitude = 10;

    explicit PinDots(Props props, QWidget *parent = nullptr);
    ~PinDots() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The accessible label for a count and a length.
    [[nodiscard]] static QString label(int filled, int length);
    // Sideways offset of the row now.
    [[nodiscard]] qreal shakeOffset() const;
    [[nodiscard]] bool isShaking() const;
    // Where dot i stands at rest, in widget coordinates.
    [[nodiscard]] QRectF dotRect(int i) const;
    // The colours dot i settles at.
    [[nodiscard]] QColor dotFill(int i) const;
    [[nodiscard]] QColor dotBorder() const;

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    struct Dot
    {
        std::unique_ptr<Tweened<QColor>> fill;
        std::unique_ptr<Tweened<QColor>> border;
    };

    Props m_props;
    std::vector<Dot> m_dots;
    AnimationController *m_shake;
};
