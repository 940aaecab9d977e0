#pragma once

#include "theme/story_theme.h"
#include "ui/widget.h"

#include <QRandomGenerator>
#include <QRegion>

class AnimationController;

// A short burst of four drifting lights in the theme's accent, played when
// the widget appears and again whenever it is given another theme (restarting
// a running burst). Fills its parent, takes no touches, and paints nothing
// before and after a burst.
class StoryThemeAmbience : public Widget
{
    Q_OBJECT
public:
    static constexpr int kBurstMs = 1450;

    struct Props
    {
        StoryTheme theme;
    };

    explicit StoryThemeAmbience(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] AnimationController *motion() const { return m_motion; }
    [[nodiscard]] bool mirror() const { return m_mirror; }

    // Paints the lights of a burst at progress t on a canvas of that size.
    static void paintBurst(QPainter &painter, QSizeF size, StoryTheme theme, bool mirror, double t);
    // The shapes one burst frame draws (for tests and benchmarks).
    [[nodiscard]] static int shapesAt(StoryTheme theme, double t);
    // Particle i's centre at progress t.
    [[nodiscard]] static QPointF particleCentre(int i, QSizeF size, bool mirror, double t);
    [[nodiscard]] static qreal scaleFor(QSizeF size);
    // The box light i (with its blur) covers at progress t.
    [[nodiscard]] static QRect lightBox(int i, QSizeF size, bool mirror, double t);

protected:
    void paint(QPainter &painter) override;

private:
    void play();
    void repaintLights();

    Props m_props;
    AnimationController *m_motion = nullptr;
    QRandomGenerator m_random;
    bool m_mirror = false;
    QRegion m_lightsShown;  // the boxes of the lights last painted
};
