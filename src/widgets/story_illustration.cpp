/*
 * Shows one picture with a push-in, either filling the widget or, in the phone layout, inside a 4
 * : 3 frame over a blurred and shaded copy of itself. build() hands sources to the images and
 * switches the phone-only layers, sync() starts or stops the zoom, and place() computes the
 * geometries. Each zoom step calls place() again, so the motion comes from resizing the picture's
 * box. Child widgets do the drawing; paint() itself draws nothing.
 */
#include "widgets/story_illustration.h"

#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/layout.h"
#include "widgets/art_image.h"
#include "widgets/paint_layer.h"
#include "widgets/story_theme_watch.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QRegion>
#include <QtMath>

namespace {

constexpr qreal kFrameRadius = 22;
constexpr qreal kFrameBorder = 2.5;

BoxDecoration frameShadow()
{
    return BoxDecoration{.radius = kFrameRadius,
                         .shadows = {BoxShadow{T::withAlpha(T::kShadow, 0x77), QPointF(0, 12), 24, 0}}};
}

}  // namespace

StoryIllustration::StoryIllustration(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(new StoryThemeWatch(this))
    , m_backdrop(new QWidget(this))
    , m_blurred(new ArtImage({}, m_backdrop))
    , m_shade(new PaintLayer(this))
    , m_frame(new QWidget(this))
    , m_picture(new ArtImage({.semanticLabel = QStringLiteral("绘本插画")}, m_frame))
    , m_frameLine(new PaintLayer(this))
{
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A widget carries only one graphics effect, so the opacity sits on the outer widget and the
    // blur on the image inside it. Each widget takes ownership of its effect.
    auto *opacity = new QGraphicsOpacityEffect(m_backdrop);
    opacity->setOpacity(0.42);
    m_backdrop->setGraphicsEffect(opacity);
    auto *blur = new QGraphicsBlurEffect(m_blurred);
    // The effect's radius is about three sigmas.
    blur->setBlurRadius(3 * 18);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    m_blurred->setGraphicsEffect(blur);
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shade->setPaint([this](QPainter &p, const QRectF &box) {
        const QColor base = m_theme->theme().base();
        QColor top = base;
        top.setAlphaF(0.55);
        QColor bottom = base;
        bottom.setAlphaF(0.65);
        // The middle stop keeps the base colour at zero alpha, so the fade changes in strength and
        // not in hue.
        QColor clear = base;
        clear.setAlpha(0);
        p.fillRect(box, Gradient::linear({top, clear, bottom}, {0, 0.45, 1}).brush(box));
        // The shadow is drawn on this layer because the frame's mask would cut off whatever lies
        // outside its rounded shape. The layer starts at 0, 0 of this widget, so the frame's
        // geometry can be used as it is.
        frameShadow().paintShadows(p, QRectF(m_frame->geometry()));
    });
    m_frameLine->setPaint([this](QPainter &p, const QRectF &) {
        if (!framed())
            return;
        QColor accent = m_theme->theme().accent();
        accent.setAlphaF(0.65);
        const QRectF frame = QRectF(m_frame->geometry());
        p.setPen(QPen(accent, kFrameBorder));
        p.setBrush(Qt::NoBrush);
        // The inset of 1.25 keeps the 2.5 wide line inside the frame, and the radius shrinks by
        // the same amount to 20.75 so the outer edge follows the 22 corner.
        p.drawPath(CanvasPath::roundedRect(frame.adjusted(kFrameBorder / 2, kFrameBorder / 2, -kFrameBorder / 2,
                                                          -kFrameBorder / 2),
                                           kFrameRadius - kFrameBorder / 2));
    });
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    requestBuild();
}

StoryIllustration::~StoryIllustration() = default;

void StoryIllustration::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // Must come before sync(), which doesn't start a zoom that has completed.
    if (old.url != m_props.url && m_zoom)
        m_zoom->reset();  // each new picture zooms in once
    requestBuild();
    sync();
}

bool StoryIllustration::framed() const
{
    return layoutOf(this) == DeviceLayout::phone;
}

qreal StoryIllustration::pictureScale() const
{
    // Checked here as well as in sync(), so a zoom stopped halfway doesn't leave the picture
    // enlarged.
    if (!m_props.motion || reduceMotion() || !m_zoom)
        return 1.0;
    return 1 + kZoom * Curve::easeInOut().transform(m_zoom->value());
}

QRectF StoryIllustration::pictureRect() const
{
    return QRectF(m_frame->geometry());
}

void StoryIllustration::afterFirstShow()
{
    m_shown = true;
    sync();
}

void StoryIllustration::mediaChanged()
{
    Widget::mediaChanged();
    sync();
}

void StoryIllustration::sync()
{
    if (!m_shown)
        return;
    if (m_props.motion && !reduceMotion()) {
        if (!m_zoom) {
            m_zoom = new AnimationController(this, kZoomMs);
            connect(m_zoom, &AnimationController::valueChanged, this, [this] { place(); });
        }
        if (!m_zoom->isAnimating() && !m_zoom->isCompleted())
            m_zoom->forward();
    } else if (m_zoom) {
        // Reduced motion only stops the zoom; turning the motion prop off also resets it, so it
        // can play from the start when switched on again.
        m_zoom->stop();
        if (!m_props.motion)
            m_zoom->reset();
    }
    place();
}

void StoryIllustration::build()
{
    const bool phone = framed();
    // The blurred copy shows only around the phone's frame; elsewhere it
    // holds no picture at all.
    const QString held = m_props.holdPicture ? m_props.url : QString();
    // Without holdPicture both images get an empty source, while m_props keeps the url for a later
    // build.
    m_blurred->setProps({.src = phone ? held : QString(), .decodeInBackground = m_props.decodeInBackground});
    m_picture->setProps(
        {.src = held, .semanticLabel = QStringLiteral("绘本插画"), .decodeInBackground = m_props.decodeInBackground});
    m_backdrop->setVisible(phone);
    m_shade->setVisible(phone);
    m_frameLine->setVisible(phone);
    setOverflow(QMargins());
    place();
    update();
}

void StoryIllustration::place()
{
    QRectF frame = QRectF(rect());
    if (framed()) {
        m_backdrop->setGeometry(rect());
        m_blurred->setGeometry(m_backdrop->rect());
        m_shade->setGeometry(rect());
        // A 4 : 3 frame, as large as fits with 12 left and right and 10 above and below.
        const QRectF room = QRectF(rect()).adjusted(12, 10, -12, -10);
        // Room of 366 by 480 gives 366 by 274.5; room of 376 by 220 would need a height of 282, so
        // the height rules and the frame becomes about 293 by 220.
        QSizeF size(room.width(), room.width() * 3 / 4);
        if (size.height() > room.height())
            size = QSizeF(room.height() * 4 / 3, room.height());
        frame = QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size);
        m_frame->setMask(
            QRegion(CanvasPath::roundedRect(QRectF(QPointF(0, 0), size), kFrameRadius).toFillPolygon().toPolygon()));
    } else {
        // A mask left over from the phone layout would cut into the full-size picture.
        m_frame->clearMask();
    }
    m_frame->setGeometry(frame.toRect());
    // The push-in: the picture's box grows about its centre (cover fit makes
    // that the same as scaling the picture); the frame clips it.
    const qreal scale = pictureScale();
    // A 400 by 300 frame at scale 1.1 gives a 440 by 330 box placed at -20, -15.
    const QSizeF grown = QSizeF(m_frame->size()) * scale;
    m_picture->setGeometry(
        QRectF(QPointF((m_frame->width() - grown.width()) / 2, (m_frame->height() - grown.height()) / 2), grown)
            .toRect());
    m_frameLine->setGeometry(rect());
    m_frameLine->raise();
    m_frameLine->markNeedsPaint();
}

void StoryIllustration::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void StoryIllustration::paint(QPainter &painter)
{
    Q_UNUSED(painter);
}
