#pragma once

#include "theme/story_theme.h"
#include "ui/widget.h"

#include <QPainterPath>
#include <QSizeF>
#include <QString>

class AnimationController;
class PaintLayer;
class StoryIllustration;
class StoryThemeWatch;

// The part of the reveal curtain that still covers the picture, for a
// progress 0..1 (already eased) and the theme's shape: a rising edge
// (bedtime, hangar), an oval growing from the lower left (fireflies) or a
// scalloped edge sweeping to the right (clouds).
struct RevealCurtain
{
    double progress = 0;
    StoryTheme theme;

    [[nodiscard]] QPainterPath getClip(QSizeF size) const;
    [[nodiscard]] bool shouldReclip(const RevealCurtain &old) const;

    // The opaque colour of the theme's curtain and how long it takes.
    [[nodiscard]] static QColor colorFor(StoryTheme theme);
    [[nodiscard]] static int durationFor(StoryTheme theme);
};

// The page picture of the story stage. A new, non-negative reveal number
// plays the theme's curtain once over the picture (at most 520 ms); a
// negative number, or reduce motion, removes any curtain at once, and a
// number already seen never plays again.
class ArtSheet : public Widget
{
    Q_OBJECT
public:
    static constexpr int kDefaultCurtainMs = 480;

    struct Props
    {
        QString imageUrl;
        int revealNumber = -1;
    };

    explicit ArtSheet(Props props, QWidget *parent = nullptr);
    ~ArtSheet() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] AnimationController *curtain() const { return m_curtain; }
    [[nodiscard]] int lastReveal() const { return m_lastReveal; }
    // Whether a curtain layer covers the picture now.
    [[nodiscard]] bool curtainShown() const;
    // The curtain as drawn now (progress through ease-out cubic).
    [[nodiscard]] RevealCurtain curtainNow() const;
    [[nodiscard]] StoryIllustration *illustration() const { return m_picture; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    void mediaChanged() override;

private:
    void maybeReveal();

    Props m_props;
    AnimationController *m_curtain;
    int m_lastReveal = -1;
    StoryThemeWatch *m_theme;
    StoryIllustration *m_picture;
    PaintLayer *m_layer;
    RevealCurtain m_clipFor;
    QPainterPath m_clip;
};
