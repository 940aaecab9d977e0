#pragma once

#include "ui/widget.h"

#include <QList>

#include <memory>
#include <vector>

template<class T>
class Tweened;

// The microphone level meter: 25 coloured bars in one row across the width
// the parent gives, each as tall as its level. The caller sets a new level
// list whenever the level changes; bars move to their new height over a
// short linear step. Under reduce motion the levels are ignored and a fixed
// silhouette is shown. Silent for assistive technologies.
class WaveBars : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        // 0 (silence) to 1 (loud), bar 0 first; may be shorter or longer than the row.
        QList<qreal> levels;
        qreal height = 48;
    };

    static constexpr int kBars = 25;

    explicit WaveBars(Props props, QWidget *parent = nullptr);
    ~WaveBars() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The height bar i settles at.
    [[nodiscard]] qreal barHeight(int i, bool reduceMotion) const;
    // The width every bar settles at in a row `rowWidth` wide.
    [[nodiscard]] static qreal barWidth(qreal rowWidth);
    // Where bar i is drawn now (mid-motion included), in widget coordinates.
    [[nodiscard]] QRectF barRect(int i) const;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retarget();

    Props m_props;
    std::vector<std::unique_ptr<Tweened<qreal>>> m_heights;
    std::unique_ptr<Tweened<qreal>> m_width;
};
