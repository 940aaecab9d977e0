/*
 * Plays a timed burst of four glowing lights that rise and drift sideways. play() picks a side at
 * random and runs the controller from 0; each value change makes repaintLights() update only the
 * lights' boxes, and paint() hands the current value to paintBurst(). Positions, scale and boxes
 * come from static functions of size, mirror and progress, so the updated region and the painted
 * lights follow the same path. The blurred glows are cached in one table that all instances share.
 */
#include "widgets/story_theme_ambience.h"

#include "paint/blur.h"
#include "ui/animation_controller.h"
#include "ui/semantics.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr QPointF kAnchors[4] = {{0.10, 0.32}, {0.17, 0.57}, {0.91, 0.32}, {0.87, 0.58}};

// Staggers the lights: light i starts at t = 0.08 * i and runs for 0.76 of the burst, so light 3
// ends exactly at 1. At t = 0.5 light 0 is at about 0.66 and light 3 at about 0.34.
double progressOf(int i, double t)
{
    return std::clamp((t - 0.08 * i) / 0.76, 0.0, 1.0);
}

// A light's soft glow, blurred once: the theme's shape in its accent at full
// strength, with where its centre lies in the picture. Each frame of a burst
// lays it down at the light's strength instead of blurring the shape again.
struct AmbienceGlow
{
    QImage image;
    QPointF centre;
};

// The reference points into the static table, and a later call may insert or clear, so use it
// before asking for another glow.
const AmbienceGlow &ambienceGlow(StoryTheme theme, qreal a, qreal dpr)
{
    static QHash<QString, AmbienceGlow> glows;
    const QString key = QStringLiteral("%1:%2:%3").arg(theme.name()).arg(a).arg(dpr);
    if (const auto it = glows.constFind(key); it != glows.constEnd())
        return *it;
    // Resizing changes the scale and so the key; clearing at eight entries keeps old sizes from
    // piling up.
    if (glows.size() >= 8)
        glows.clear();
    QPainterPath shape;
    if (theme == StoryTheme::clouds)
        shape.addEllipse(QPointF(), 29 * a / 2, 10 * a / 2);
    else if (theme == StoryTheme::fireflies)
        shape.addEllipse(QPointF(), 5 * a, 5 * a);
    else
        shape.addEllipse(QPointF(), 7 * a, 7 * a);
    const qreal sigma = 6 * a;
    const int margin = Blur::extent(sigma);
    const QRect pixel = shape.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    QColor accent = theme.accent();
    accent.setAlpha(255);  // an alpha mask takes the coverage alone
    QImage mask(QSize(qCeil(pixel.width() * dpr), qCeil(pixel.height() * dpr)), QImage::Format_Alpha8);
    mask.setDevicePixelRatio(dpr);
    // A new QImage has undefined contents, so it must be cleared before the shape is drawn.
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask is moved into the blur.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-pixel.topLeft());
        p.fillPath(shape, accent);
    }
    // sigma is in logical units and the mask in device pixels, so a sigma of 6 becomes 12 at a
    // ratio of 2.
    mask = Blur::gaussian(std::move(mask), sigma * dpr, Blur::Edge::Transparent);
    // The shape is drawn round the origin, so the negated top left is its centre within the
    // picture: a top left of (-30, -30) gives (30, 30).
    return *glows.insert(key, AmbienceGlow{Blur::tinted(mask, accent), -QPointF(pixel.topLeft())});
}

}  // namespace

StoryThemeAmbience::StoryThemeAmbience(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
    , m_random(QRandomGenerator::securelySeeded())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    play();
}

void StoryThemeAmbience::setProps(Props props)
{
    const StoryTheme old = m_props.theme;
    m_props = props;
    if (old != m_props.theme)
        play();
}

void StoryThemeAmbience::play()
{
    m_mirror = m_random.bounded(2) == 1;
    if (!m_motion) {
        m_motion = new AnimationController(this, kBurstMs);
        connect(m_motion, &AnimationController::valueChanged, this, [this] { repaintLights(); });
    }
    m_motion->forward(0.0);
    markNeedsPaint();
}

// Only where the lights were and are: the scene under them is the whole
// window, and each frame of it would cost as much as a first frame.
void StoryThemeAmbience::repaintLights()
{
    const double t = m_motion ? m_motion->value() : 0.0;
    QRegion now;
    for (int i = 0; i < 4; ++i)
        now += lightBox(i, size(), m_mirror, t);
    update(now + m_lightsShown);
    m_lightsShown = now;
}

QRect StoryThemeAmbience::lightBox(int i, QSizeF size, bool mirror, double t)
{
    const qreal a = scaleFor(size);
    // The largest shape (a cloud, 29 a wide) and its blur.
    const qreal reach = 29 * a / 2 + Blur::extent(6 * a) + 2;
    const QPointF c = particleCentre(i, size, mirror, t);
    return QRectF(c - QPointF(reach, reach), c + QPointF(reach, reach)).toAlignedRect();
}

qreal StoryThemeAmbience::scaleFor(QSizeF size)
{
    // A short side of 360 gives 1; from 576 upwards the scale stays at 1.6.
    return std::min(std::min(size.width(), size.height()) / 360.0, 1.6);
}

QPointF StoryThemeAmbience::particleCentre(int i, QSizeF size, bool mirror, double t)
{
    const double e = progressOf(i, t);
    const qreal a = scaleFor(size);
    // Even lights drift right and odd ones left, unless mirrored. On a 360 x 640 canvas,
    // unmirrored, light 0 moves from (36, 204.8) to (54, 181.8).
    double d = i % 2 == 0 ? 1 : -1;
    if (mirror)
        d = -d;
    return {kAnchors[i].x() * size.width() + d * 18 * e * a, kAnchors[i].y() * size.height() - 23 * e * a};
}

int StoryThemeAmbience::shapesAt(StoryTheme theme, double t)
{
    if (t <= 0.0 || t >= 1.0)
        return 0;
    return theme == StoryTheme::fireflies ? 8 : 4;
}

void StoryThemeAmbience::paintBurst(QPainter &painter, QSizeF size, StoryTheme theme, bool mirror, double t)
{
    if (t <= 0.0 || t >= 1.0)
        return;
    const qreal a = scaleFor(size);
    const QColor accent = theme.accent();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const AmbienceGlow &glow = ambienceGlow(theme, a, dpr);
    const qreal opacity = painter.opacity();
    for (int i = 0; i < 4; ++i) {
        // The sine fades each light in and out, with its peak halfway; a light that has not
        // started yet gives 0 and is skipped.
        const double s = std::sin(M_PI * progressOf(i, t));
        if (s <= 0)
            continue;
        const QPointF c = particleCentre(i, size, mirror, t);
        // Multiplies the caller's opacity instead of replacing it, and restores it before the
        // core, whose fade is in its own alpha.
        painter.setOpacity(opacity * 0.27 * s);
        painter.drawImage(c - glow.centre, glow.image);
        painter.setOpacity(opacity);
        if (theme == StoryTheme::fireflies) {
            QColor core = accent;
            core.setAlphaF(std::clamp(0.88 * s, 0.0, 1.0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(core);
            painter.drawEllipse(c, 2.1 * a, 2.1 * a);
        }
    }
}

void StoryThemeAmbience::paint(QPainter &painter)
{
    if (!m_motion)
        return;
    paintBurst(painter, size(), m_props.theme, m_mirror, m_motion->value());
}
