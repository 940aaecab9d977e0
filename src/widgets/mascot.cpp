/*
 * Draws the guide character as a stack of glow, blurred shadow, picture and badge, and moves it
 * with three animation controllers: hop, idle bob and cross-fade. build() compares path, pixel
 * size and density with the current layer and, on a difference, starts making a new one on the
 * thread pool; painting collects it through current(). While neither hop nor fade runs, paint()
 * renders the stack once into a still image and just shifts it by whole device pixels; otherwise
 * the stack is painted live. moved() asks for a full repaint, drift() for the strip the still
 * image leaves and enters.
 */
#include "widgets/mascot.h"

#include "paint/blur.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/story_theme_watch.h"

#include <QImageReader>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kShadowSigma = 9;
constexpr qreal kShadowDrop = 14;
constexpr qreal kBadgeInset = 2;
// The face within the fitted picture, as fractions of its size.
constexpr QRectF kMascotFace(0.25, 0.2, 0.5, 0.52);
// The farthest sideways swing of a hop (the clouds partner's).
constexpr qreal kMascotHopSideways = 8;

// The highest lift of a theme's hop.
qreal mascotHopLift(StoryTheme::Value theme)
{
    // These lifts repeat the dy amplitudes in offset() and must change with them, because
    // motionReach() promises layouts that much room. Hangar leaves the switch and gets 8.
    switch (theme) {
    case StoryTheme::Value::bedtime:
        return 6;
    case StoryTheme::Value::fireflies:
        return 10;
    case StoryTheme::Value::clouds:
        return 12;
    case StoryTheme::Value::hangar:
        break;
    }
    return 8;
}

// The idle bob's amplitude for a character `height` high.
qreal mascotBob(qreal height)
{
    // A height of 120 gives 3; from 240 on the amplitude stays at 6.
    return std::min(0.025 * height, 6.0);
}

}  // namespace

Mascot::Mascot(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(new StoryThemeWatch(this))
    , m_tap(new TapHandler(this, [this] { tap(); }))
    , m_wave(new AnimationController(this, kWaveMs))
    , m_idle(new AnimationController(this, kIdleMs))
    , m_fade(new AnimationController(this, kFadeMs))
{
    // A hop or a cross-fade repaints the whole stack on every frame; the
    // idle drift only where the standing picture was and is now.
    for (AnimationController *c : {m_wave, m_fade}) {
        connect(c, &AnimationController::valueChanged, this, [this] { moved(); });
        connect(c, &AnimationController::ended, this, [this] { moved(); });
    }
    connect(m_idle, &AnimationController::valueChanged, this, [this] { drift(); });
    // paintStack() skips the outgoing layer once the fade value is 1, so its images can go.
    connect(m_fade, &AnimationController::ended, this, [this] { m_previous = {}; });
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    m_idle->setFrameInterval(kDriftFrameMs);
    // The value 1 stands for "no fade under way": paintStack() then ignores m_previous.
    m_fade->setValue(1.0);
    setFixedSize(qCeil(m_props.width), qCeil(m_props.height));
    // The hop, the bob, the glow and the soft shadow reach past the box.
    const int side = qCeil(0.1 * m_props.width) + Blur::extent(kShadowSigma);
    // The 24 above covers the highest lift (12) plus the largest bob (6); below, the shadow's drop
    // and the bob add up. At a width of 120 each side gets 12 plus the blur's extent.
    setOverflow(
        QMargins(side, 24 + Blur::extent(kShadowSigma), side, qCeil(kShadowDrop) + 12 + Blur::extent(kShadowSigma)));
    syncMotion();
    requestBuild();
}

Mascot::~Mascot() = default;

void Mascot::setProps(Props props)
{
    // The new props go in first, since syncMotion() and build() read m_props; the old ones are
    // kept just for the comparisons.
    const Props old = std::exchange(m_props, std::move(props));
    if (old.width != m_props.width || old.height != m_props.height)
        setFixedSize(qCeil(m_props.width), qCeil(m_props.height));
    if (old.mood != m_props.mood || old.idle != m_props.idle)
        syncMotion();
    requestBuild();
}

StoryTheme Mascot::theme() const
{
    return m_theme->theme();
}

QString Mascot::picturePath() const
{
    // A partner's one picture wins over the mood, so under such a theme a change of mood leaves
    // the path alone and starts no cross-fade.
    return theme().partnerAsset().value_or(mascotAsset(m_props.mood));
}

bool Mascot::isStatic() const
{
    return reduceMotion() || m_props.mood == Mood::listen || m_props.mood == Mood::rest;
}

qreal Mascot::tilt() const
{
    if (!theme().partnerAsset())
        return 0;
    // Angles are in radians: 0.05 is a little under three degrees.
    switch (m_props.mood) {
    case Mood::ask:
        return -0.04;
    case Mood::think:
        return 0.05;
    case Mood::retry:
        return -0.06;
    case Mood::rest:
        return 0.06;
    default:
        return 0;
    }
}

bool Mascot::hasGlow() const
{
    return theme().partnerAsset()
           && (m_props.mood == Mood::cheer || m_props.mood == Mood::surprise || m_props.mood == Mood::listen);
}

std::optional<PartnerMoodBadge> Mascot::badge() const
{
    if (!theme().partnerAsset())
        return std::nullopt;
    return partnerMoodBadge(m_props.mood, theme(), m_props.width);
}

qreal Mascot::rotation() const
{
    if (isStatic())
        return tilt();
    // The swing fades with (1 - v) and is exactly zero at v = 0 and v = 1, so a hop starts and
    // ends at the tilt. ensureStill() compares rotations with ==, which relies on that. For
    // bedtime, v = 0.25 gives 0.07 * 0.75 * 1 = 0.0525 on top of the tilt.
    const double v = m_wave->value();
    switch (theme().value()) {
    case StoryTheme::Value::bedtime:
        return 0.07 * (1 - v) * std::sin(2 * M_PI * v) + tilt();
    case StoryTheme::Value::fireflies:
        return 0.12 * (1 - v) * std::sin(2 * M_PI * v) + tilt();
    case StoryTheme::Value::clouds:
    case StoryTheme::Value::hangar:
        break;
    }
    return tilt();
}

QPointF Mascot::offset() const
{
    if (isStatic())
        return {};
    const double v = m_wave->value();
    qreal dx = 0;
    qreal dy = 0;
    // dy counts upwards here and is negated in the result. The hangar's doubled frequency under
    // abs() makes two hops in one run, where the others lift once.
    switch (theme().value()) {
    case StoryTheme::Value::bedtime:
        dy = 6 * std::sin(M_PI * v);
        break;
    case StoryTheme::Value::fireflies:
        dy = 10 * std::abs(std::sin(M_PI * v));
        break;
    case StoryTheme::Value::clouds:
        dx = 8 * (1 - v) * std::sin(2 * M_PI * v);
        dy = 12 * std::sin(M_PI * v);
        break;
    case StoryTheme::Value::hangar:
        dy = 8 * std::abs(std::sin(2 * M_PI * v));
        break;
    }
    // Without idle, f is 0.5 and the bob term vanishes. With a height of 120, f = 0 puts the
    // character 3 below its place and f = 1 puts it 3 above.
    const double f = m_props.idle ? Curve::easeInOut().transform(m_idle->value()) : 0.5;
    const qreal h = mascotBob(m_props.height);
    return {dx, -dy - (f - 0.5) * 2 * h};
}

QMarginsF Mascot::motionReach(StoryTheme theme, qreal height)
{
    // For clouds at a height of 120 this gives 8 on each side, 12 + 3 = 15 above and 3 below.
    // Below there is just the bob, since a hop only lifts.
    const qreal bob = mascotBob(height);
    const qreal side = theme.value() == StoryTheme::Value::clouds ? kMascotHopSideways : 0;
    return {side, mascotHopLift(theme.value()) + bob, side, bob};
}

QRectF Mascot::faceRect() const
{
    const QSizeF box(m_props.width, m_props.height);
    // Asks the reader for the size instead of loading the whole picture; if no size can be had,
    // the box stands in for it.
    QSizeF picture = QImageReader(QStringLiteral(":/") + picturePath()).size();
    if (picture.isEmpty())
        picture = box;
    picture.scale(box, Qt::KeepAspectRatio);
    const QRectF fitted(QPointF((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2), picture);
    // A 300 x 400 picture in a 120 x 120 box is fitted to 90 x 120 at x = 15, so the face starts
    // at (37.5, 24) and measures 45 x 62.4. The result follows offset() but not the rotation.
    return QRectF(fitted.left() + kMascotFace.left() * fitted.width(),
                  fitted.top() + kMascotFace.top() * fitted.height(), kMascotFace.width() * fitted.width(),
                  kMascotFace.height() * fitted.height())
        .translated(offset());
}

QSize Mascot::sizeHint() const
{
    return {qCeil(m_props.width), qCeil(m_props.height)};
}

void Mascot::syncMotion()
{
    if (isStatic())
        m_wave->stop();
    // A bob that is already running is left alone, so a change of mood between two moving moods
    // does not make it jump back to its start.
    if (!isStatic() && m_props.idle) {
        if (!m_idle->isAnimating())
            m_idle->repeat(true);
    } else if (m_idle->isAnimating()) {
        m_idle->stop();
    }
}

void Mascot::mediaChanged()
{
    // Reduce motion is part of isStatic(), so a change of it has to start or stop the controllers
    // here.
    syncMotion();
    Widget::mediaChanged();
}

void Mascot::afterFirstShow()
{
    if (!reduceMotion() && m_props.greet)
        m_wave->forward(0.0);
}

void Mascot::tap()
{
    // A still character skips the hop, but onTap is called all the same. The pointer and the
    // accessible button both come through here.
    if (!isStatic())
        m_wave->forward(0.0);
    if (m_props.onTap)
        m_props.onTap();
}

Mascot::Layer Mascot::makeLayer(const QString &path, QSizeF size, qreal dpr)
{
    Layer layer;
    // Path, density and pixel size are filled in before loading, so a picture that fails to load
    // still matches in build() and is not started again on each build.
    layer.path = path;
    layer.dpr = dpr;
    const QSize box = (size * dpr).toSize();
    layer.pixels = box;
    QImage source(QStringLiteral(":/") + path);
    if (source.isNull())
        return layer;
    // Contain fit, centred.
    const QSize fitted = source.size().scaled(box, Qt::KeepAspectRatio);
    // Works on QImage throughout, which may be painted outside the GUI thread, unlike QPixmap. Its
    // memory starts uninitialised, hence the transparent fill around the fitted picture.
    QImage picture(box, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted),
                    source);
    }
    // Set only after painting: until here the coordinates are device pixels, for example 240 x 240
    // for a 120 box at density 2.
    picture.setDevicePixelRatio(dpr);
    layer.picture = picture;

    // The soft shadow: the picture's shape in the tint, blurred, dropped below it.
    const int margin = Blur::extent(kShadowSigma * dpr);
    QImage shape(box + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.drawImage(QPoint(margin, margin), picture.copy());
    }
    layer.shadow = Blur::tinted(Blur::gaussian(std::move(shape), kShadowSigma * dpr, Blur::Edge::Transparent),
                                KidPalette::kGuideShadow);
    layer.shadow.setDevicePixelRatio(dpr);
    // The margin is in device pixels but the layer is placed in device-independent ones, hence the
    // division.
    layer.shadowAt = QPointF(-margin / dpr, -margin / dpr + kShadowDrop);
    return layer;
}

qreal Mascot::layerDpr() const
{
    return m_paintDpr > 0 ? m_paintDpr : std::max<qreal>(1.0, devicePixelRatioF());
}

void Mascot::startLayer(const QString &path)
{
    const QSizeF size(m_props.width, m_props.height);
    const qreal dpr = layerDpr();
    // Records what is being made, still without images, so that a build() arriving meanwhile finds
    // a match and does not start the same work twice. The lambda gets copies and never touches the
    // widget.
    m_current = {.path = path, .pixels = (size * dpr).toSize(), .dpr = dpr};
    m_making = EarlyValue<Layer>([path, size, dpr] { return makeLayer(path, size, dpr); });
}

const Mascot::Layer &Mascot::current() const
{
    // Code that needs the images must come through here: until the result is taken, m_current
    // holds just the path, size and density.
    if (!m_making.isEmpty())
        m_current = m_making.take();
    return m_current;
}

void Mascot::build()
{
    const StoryTheme t = theme();
    const QString path = picturePath();
    const qreal dpr = layerDpr();
    // A new path, a new box size or a new density each calls for a new layer, but only a new path
    // fades; the other two swap at once.
    if (path != m_current.path || m_current.dpr != dpr
        || m_current.pixels != (QSizeF(m_props.width, m_props.height) * dpr).toSize()) {
        const bool switching = !m_current.path.isEmpty() && path != m_current.path;
        if (switching && !reduceMotion()) {
            // The old layer has to be taken before startLayer(), which overwrites both m_current
            // and m_making.
            m_previous = current();
            startLayer(path);
            m_fade->forward(0.0);
        } else {
            startLayer(path);
            m_previous = {};
            m_fade->setValue(1.0);
        }
    }
    m_tap->setEnabled(bool(m_props.onTap));
    if (m_props.onTap)
        Semantics::set(this, {.role = QAccessible::Button,
                              .label = m_props.label.value_or(QStringLiteral("再听一遍") + t.partner()
                                                              + QStringLiteral("的话")),
                              .onTap = [this] { tap(); }});
    else
        Semantics::set(this, {.role = QAccessible::Graphic, .label = t.partner()});
    // A mood can change the tilt, glow or badge without a new layer, so the repaint is asked for
    // whatever happened above.
    moved();
}

bool Mascot::standing() const
{
    return !m_wave->isAnimating() && !m_fade->isAnimating();
}

QPoint Mascot::stillPixels(qreal dpr) const
{
    // At density 2 an offset of -0.6 becomes -1.2 and rounds to -1, so several ticks of the slow
    // bob can share one position.
    const QPointF at = offset() * dpr;
    return {qRound(at.x()), qRound(at.y())};
}

QRect Mascot::stillRect(QPoint pixels) const
{
    if (m_still.image.isNull())
        return paintedRect();
    // Rounds outwards, so that partly covered pixels at the edges are repainted too.
    return QRectF(m_still.origin + QPointF(pixels) / m_still.dpr, QSizeF(m_still.image.size()) / m_still.dpr)
        .toAlignedRect();
}

void Mascot::moved()
{
    // With no position kept, the next paint of the still image works it out afresh from offset().
    m_stillAt.reset();
    markNeedsPaint();
}

void Mascot::drift()
{
    if (!standing()) {
        moved();
        return;
    }
    const QPoint at = stillPixels(layerDpr());
    if (m_stillAt && *m_stillAt == at)
        return;  // still on the same device pixel: nothing to draw
    // Both places are needed: the old one to be cleared and the new one to be drawn.
    if (m_stillAt && !m_still.image.isNull())
        markNeedsPaint(stillRect(*m_stillAt) | stillRect(at));
    else
        markNeedsPaint();
    // paint() uses this stored position and not the offset of its own moment, so the image lands
    // inside the area just asked for.
    m_stillAt = at;
}

void Mascot::ensureStill(qreal dpr)
{
    const Layer &layer = current();
    if (layer.picture.isNull()) {
        m_still = {};
        return;
    }
    const qreal turn = rotation();
    const bool glow = hasGlow();
    const bool hasBadge = badge().has_value();
    const QSizeF box(m_props.width, m_props.height);
    const qint64 picture = layer.picture.cacheKey();
    // Everything paintStack() depends on while standing must be in this comparison, or an outdated
    // image would stay on screen. The cache key stands for the picture's content; the badge
    // follows from mood, theme and width.
    if (!m_still.image.isNull() && m_still.dpr == dpr && m_still.picture == picture && m_still.rotation == turn
        && m_still.glow == glow && m_still.mood == m_props.mood && m_still.box == box && m_still.badge == hasBadge
        && m_still.theme == theme().value())
        return;

    // Everything the stack draws, turned about the box's centre.
    QRectF area(QPointF(0, 0), box);
    if (!layer.shadow.isNull())
        area |= QRectF(layer.shadowAt, QSizeF(layer.shadow.size()) / layer.shadow.devicePixelRatio());
    // The same turn about the centre as in paintStack(); if the two differed, the area could cut
    // off corners of the stack.
    QTransform turned;
    turned.translate(box.width() / 2, box.height() / 2);
    turned.rotateRadians(turn);
    turned.translate(-box.width() / 2, -box.height() / 2);
    area = turned.mapRect(area);
    // On whole device pixels, with one to spare for antialiased edges.
    const int left = int(std::floor(area.left() * dpr)) - 1;
    const int top = int(std::floor(area.top() * dpr)) - 1;
    const QSize pixels(int(std::ceil(area.right() * dpr)) + 1 - left, int(std::ceil(area.bottom() * dpr)) + 1 - top);

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // With left = -42 at density 2 the origin is -21, so the image's pixels fall exactly on device
    // pixels when paint() draws it.
    const QPointF origin(left / dpr, top / dpr);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-origin);
        paintStack(p, turn);
    }
    m_still = {.image = std::move(image),
               .origin = origin,
               .dpr = dpr,
               .picture = picture,
               .rotation = turn,
               .glow = glow,
               .mood = m_props.mood,
               .box = box,
               .badge = hasBadge,
               .theme = theme().value()};
    ++m_stillDraws;
}

void Mascot::paintLayer(QPainter &painter, const Layer &layer) const
{
    if (layer.picture.isNull())
        return;
    painter.drawImage(layer.shadowAt, layer.shadow);
    painter.drawImage(QPointF(0, 0), layer.picture);
}

void Mascot::paint(QPainter &painter)
{
    // Pictures are drawn at the pixel density they are shown at, and redrawn
    // when it changes (a window moved to another screen).
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    if (dpr != m_paintDpr) {
        m_paintDpr = dpr;
        // Reads m_current directly, as the density is known before the images are. The new layer
        // is made on the pool, while the outgoing one below is remade right here.
        if (!m_current.path.isEmpty() && m_current.dpr != dpr)
            startLayer(m_current.path);
        if (!m_previous.path.isEmpty() && m_previous.dpr != dpr)
            m_previous = makeLayer(m_previous.path, QSizeF(m_props.width, m_props.height), dpr);
    }
    if (standing()) {
        ensureStill(dpr);
        // Without a picture there is no still image, and the live path below paints whatever glow
        // and badge the mood has.
        if (!m_still.image.isNull()) {
            if (!m_stillAt)
                m_stillAt = stillPixels(dpr);
            painter.drawImage(m_still.origin + QPointF(*m_stillAt) / dpr, m_still.image);
            return;
        }
    }
    painter.save();
    painter.translate(offset());
    paintStack(painter, rotation());
    painter.restore();
}

void Mascot::paintStack(QPainter &painter, qreal turn)
{
    const QRectF box(0, 0, m_props.width, m_props.height);
    painter.save();
    painter.translate(box.center());
    painter.rotate(qRadiansToDegrees(turn));
    painter.translate(-box.center());

    if (hasGlow()) {
        const QColor centre = m_props.mood == Mood::listen ? T::kBlush : T::kSun;
        QColor inner = centre;
        inner.setAlphaF(0.34);
        QColor outer = centre;
        outer.setAlpha(0);
        const QRectF disc(box.center() - QPointF(0.46 * box.width(), 0.46 * box.height()),
                          QSizeF(0.92 * box.width(), 0.92 * box.height()));
        QRadialGradient g(disc.center(), 0.5);
        g.setCoordinateMode(QGradient::ObjectMode);
        // In ObjectMode, positions are fractions of the ellipse's bounds, so these replace the
        // widget coordinates given to the constructor; the radius 0.5 reaches the rim.
        g.setCenter(0.5, 0.5);
        g.setFocalPoint(0.5, 0.5);
        g.setColorAt(0, inner);
        g.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(g);
        painter.drawEllipse(disc);
    }

    const double f = m_fade->value();
    if (!m_previous.picture.isNull() && f < 1) {
        // At f = 0.25 the old layer is drawn at 0.75 and the new one over it at 0.25. The glow is
        // already painted and takes no part in the fade.
        painter.setOpacity(1 - f);
        paintLayer(painter, m_previous);
        painter.setOpacity(f);
    }
    paintLayer(painter, current());
    // Keeps the badge opaque during a fade.
    painter.setOpacity(1);

    if (const auto b = badge())
        b->paint(painter, QPointF(box.right() - kBadgeInset - b->diameter, box.top() + kBadgeInset));
    painter.restore();
}
