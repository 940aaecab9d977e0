#pragma once

#include "ui/tweened.h"
#include "ui/widget.h"

#include <QColor>
#include <QString>

#include <functional>

class AnimationController;
class StoryThemeWatch;
class TapHandler;

// The guide's speech bubble: a paper sticker with a round speaker glyph and
// the line. A new line fades in over the old one (140 ms, none under reduce
// motion); the glyph turns amber while the line is spoken (160 ms, always).
// A tap anywhere replays the line (no sound of its own). For assistive
// technologies one button and live region: "重听" + partner + "的话，" + line.
// Without replay the bubble is the line alone, a live region of text.
class GuideBubble : public Widget
{
    Q_OBJECT
public:
    static constexpr int kTextFadeMs = 140;
    static constexpr int kGlyphMs = 160;
    static constexpr qreal kMinHeight = 64;
    // The ledge the bubble stands on, below its box.
    static constexpr qreal kDepth = 4;

    struct Props
    {
        QString text;
        std::function<void()> onTap;
        bool speaking = false;
        // The speaker glyph and the tap that replays the line; a bubble whose
        // line nothing speaks shows the line alone.
        bool replay = true;
        // The whole bubble drawn smaller (text, padding, glyph), so that a
        // guide block fits a low window; 1 = its standard size.
        qreal scale = 1;
    };

    explicit GuideBubble(Props props, QWidget *parent = nullptr);
    ~GuideBubble() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] QColor glyphColor() const { return m_glyph.value(); }
    // The incoming line's opacity (1 when no fade runs).
    [[nodiscard]] double textFade() const;
    [[nodiscard]] QString semanticLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height the bubble would need at `width` drawn at `scale`: what a
    // block that scales its guide measures before it chooses the scale.
    [[nodiscard]] int heightForWidthAt(int width, qreal scale) const;

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    struct Metrics
    {
        qreal textSize;
        QMarginsF padding;
        qreal radius;
        qreal glyph;
        qreal gap;
    };
    [[nodiscard]] Metrics metrics() const { return metricsAt(m_props.scale); }
    [[nodiscard]] Metrics metricsAt(qreal scale) const;
    [[nodiscard]] QSizeF textSize(const QString &text, qreal maxWidth) const
    {
        return textSizeAt(text, maxWidth, metrics());
    }
    [[nodiscard]] QSizeF textSizeAt(const QString &text, qreal maxWidth, const Metrics &m) const;

    Props m_props;
    QString m_previousText;
    StoryThemeWatch *m_theme;
    TapHandler *m_tap;
    AnimationController *m_fade;
    Tweened<QColor> m_glyph;
};
