#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TapHandler;
struct StickerFace;
template<class T>
class Tweened;

// The round icon button of the child side: a cream (or, when selected, amber)
// sticker circle with an ink border, a hard ledge and a soft drop shadow,
// holding one drawn icon. It shows no text; `label` is what assistive
// technologies read. An accepted tap gives the selection haptic, then the tap
// sound, then calls onTap; without onTap it is disabled and drawn at 0.45
// opacity. The press always animates (70 ms), also under reduce motion.
class RoundButton : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        KI icon = KI::star;
        QString label;
        std::function<void()> onTap;
        qreal size = 48;
        // Amber when true; when given it is also announced as the toggle state.
        std::optional<bool> selected;
        // None: 0.36 × size.
        std::optional<qreal> iconSize;
        // None: ink.
        std::optional<QColor> color;
        // A dot at the upper right asks a parent to look (the state could not
        // be saved); assistive technologies read it as the description.
        bool attention = false;
    };

    static constexpr int kPressMs = 70;

    explicit RoundButton(Props props, QWidget *parent = nullptr);
    ~RoundButton() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // Ledge depth: 4 from a diameter of 56, else 3.
    [[nodiscard]] qreal depth() const;
    [[nodiscard]] qreal sinkOffset() const;

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    [[nodiscard]] StickerFace face() const;
    void tap();
    void paintFace(QPainter &painter);
    void paintAttention(QPainter &painter);

    Props m_props;
    bool m_pressed = false;
    TapHandler *m_taps;
    std::unique_ptr<Tweened<qreal>> m_press;
    std::unique_ptr<Tweened<StickerFace>> m_face;
};
