#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <functional>
#include <memory>
#include <optional>

class TapHandler;
template<class T>
class Tweened;

// One round key of the PIN pad: a digit on a cream key, or the delete key
// (violet, with an icon). It sinks onto its ledge while pressed (60 ms, also
// under reduce motion). Without onTap the key is inert: it looks the same and
// ignores touches; a faded key (a locked pad) is inert and shows it. Internal
// to the PIN pad.
class PinKey : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        qreal size = 64;
        std::function<void()> onTap;
        std::optional<KI> icon;
        // Drawn faded: the pad is locked, not merely waiting.
        bool faded = false;
    };

    static constexpr int kPressMs = 60;

    explicit PinKey(Props props, QWidget *parent = nullptr);
    ~PinKey() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // Ledge depth: 5 above a diameter of 60, else 4.
    [[nodiscard]] qreal depth() const { return m_props.size > 60 ? 5 : 4; }
    [[nodiscard]] qreal sinkOffset() const;

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    void tap();

    Props m_props;
    bool m_pressed = false;
    TapHandler *m_taps;
    std::unique_ptr<Tweened<qreal>> m_press;
};
