#pragma once

#include "ui/widget.h"

#include <QString>

#include <functional>
#include <memory>

class TapHandler;
template<class T>
class Tweened;

// A settings line: bold title, muted subtitle and a switch (mint track when
// on, grey when off, white thumb, ink outline). Only the switch takes taps;
// a tap calls onChanged with the opposite of `value` (the screen rebuilds the
// toggle with the new value). Title, subtitle and switch are announced as one
// toggle node.
class SettingToggle : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString title;
        QString subtitle;
        bool value = false;
        std::function<void(bool)> onChanged;
        // Its change waits on the network: the subtitle says so and the
        // switch takes no taps.
        bool busy = false;
    };

    static const QString kBusyText;

    static constexpr qreal kMinHeight = 49;
    static constexpr QSizeF kTrack{52, 32};

    explicit SettingToggle(Props props, QWidget *parent = nullptr);
    ~SettingToggle() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    // Where the switch's track lies.
    [[nodiscard]] QRectF trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] qreal textHeight(qreal width) const;
    void toggle();

    Props m_props;
    QWidget *m_switch;
    std::unique_ptr<Tweened<qreal>> m_position;  // 0 off, 1 on
};
