#pragma once

#include "base/early_value.h"
#include "story/story_phase.h"
#include "theme/story_theme.h"
#include "ui/widget.h"
#include "widgets/kid_art.h"

#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>

class AnimationController;
class StoryThemeWatch;
class TapHandler;

// The guide character of the active story theme in a mood: the bedtime guide
// shows a picture per mood; a theme partner keeps its one picture and shows
// the mood by a tilt, a soft glow (cheer, surprise, listen) and a small badge.
// It hops once after the first frame when greet is set, bobs slowly when idle
// is set, and hops again on every tap (not in listen or rest, nor under
// reduce motion). With onTap it is one button for assistive technologies;
// without, a picture named after the partner. It plays no sound.
class Mascot : public Widget
{
    Q_OBJECT
public:
    static constexpr int kWaveMs = 450;
    static constexpr int kIdleMs = 1800;
    static constexpr int kFadeMs = 150;
    // The idle bob moves a few pixels over kIdleMs: it is looked at thirty
    // times a second and repainted only when it reaches another device pixel.
    static constexpr int kDriftFrameMs = 33;

    struct Props
    {
        Mood mood = Mood::wave;
        std::function<void()> onTap;
        qreal width = 120;
        qreal height = 120;
        bool greet = false;
        bool idle = false;
        std::optional<QString> label;
    };

    explicit Mascot(Props props, QWidget *parent = nullptr);
    ~Mascot() override;
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] StoryTheme theme() const;
    [[nodiscard]] QString picturePath() const;
    // Listen and rest, and reduce motion, keep the character still.
    [[nodiscard]] bool isStatic() const;
    [[nodiscard]] qreal tilt() const;
    [[nodiscard]] bool hasGlow() const;
    [[nodiscard]] std::optional<PartnerMoodBadge> badge() const;
    // The rotation and translation applied around the character now.
    [[nodiscard]] qreal rotation() const;
    [[nodiscard]] QPointF offset() const;
    [[nodiscard]] AnimationController *wave() const { return m_wave; }
    // How far the character itself (not its soft shadow) moves out of its
    // box over the hop and the idle bob of a theme's partner `height` high:
    // a layout that keeps this much room around the box is never overdrawn
    // by it.
    [[nodiscard]] static QMarginsF motionReach(StoryTheme theme, qreal height);
    // Where the guide's face is drawn now, in this widget's coordinates: the
    // middle of the picture (eyes, cheeks and mouth of every guide), moved
    // with the character.
    [[nodiscard]] QRectF faceRect() const;
    [[nodiscard]] AnimationController *idle() const { return m_idle; }

    // The pixel density the guide's picture was last drawn for.
    [[nodiscard]] qreal pictureDevicePixelRatio() const { return current().picture.devicePixelRatio(); }
    // How many times the standing character (glow, shadow, picture and badge,
    // turned by the tilt) was drawn into its reusable picture.
    [[nodiscard]] int stillDrawCount() const { return m_stillDraws; }

    QSize sizeHint() const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void afterFirstShow() override;
    void mediaChanged() override;

private:
    struct Layer
    {
        QString path;
        QSize pixels;  // the box in device pixels
        qreal dpr = 1;
        QImage picture;
        QImage shadow;
        QPointF shadowAt;
    };
    void syncMotion();
    void tap();
    void paintLayer(QPainter &painter, const Layer &layer) const;
    // The stack (glow, character, badge) around the box's centre, turned by
    // the rotation, without the motion's translation.
    void paintStack(QPainter &painter, qreal rotation);
    // Standing: no hop and no cross-fade under way. The stack then only
    // drifts, and is drawn from one picture made once (m_still) at whole
    // device pixels, repainted only when the drift reaches another pixel.
    [[nodiscard]] bool standing() const;
    // The drift now, in whole device pixels.
    [[nodiscard]] QPoint stillPixels(qreal dpr) const;
    // Where the still picture lies, drifted by pixels, in widget coordinates.
    [[nodiscard]] QRect stillRect(QPoint pixels) const;
    void drift();
    void moved();
    // Makes m_still for the current layer, tilt and density when needed.
    void ensureStill(qreal dpr);
    // Reads nothing but its arguments: it runs on the thread pool.
    [[nodiscard]] static Layer makeLayer(const QString &path, QSizeF size, qreal dpr);
    // The density pictures are made for: the latest paint's, else the widget's.
    [[nodiscard]] qreal layerDpr() const;
    // Starts making the current layer on the thread pool.
    void startLayer(const QString &path);
    // The current layer, taken from its making when that is still open.
    const Layer &current() const;

    Props m_props;
    StoryThemeWatch *m_theme;
    TapHandler *m_tap;
    AnimationController *m_wave;
    AnimationController *m_idle;
    AnimationController *m_fade;
    // The picture is decoded, fitted and shadowed on the thread pool from
    // build() on, beside the rest of the page's work, and taken when first
    // painted; m_current names what is being made meanwhile.
    mutable Layer m_current;
    mutable EarlyValue<Layer> m_making;
    Layer m_previous;
    // The device pixel ratio of the latest paint (0 before the first).
    qreal m_paintDpr = 0;

    // The standing stack drawn once; what it was drawn from.
    struct Still
    {
        QImage image;  // at the density below, its top-left at origin
        QPointF origin;
        qreal dpr = 0;
        qint64 picture = 0;
        qreal rotation = 0;
        bool glow = false;
        Mood mood = Mood::wave;
        QSizeF box;
        bool badge = false;
        StoryTheme::Value theme = StoryTheme::Value::bedtime;
    };
    Still m_still;
    int m_stillDraws = 0;
    // The drift (device pixels) the standing picture was last asked to show
    // at; empty after a change that repaints the whole stack.
    std::optional<QPoint> m_stillAt;
};
