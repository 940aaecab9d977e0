#include "screens/child/reader_turn.h"

#include "paint/matrix4.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"
#include "widgets/story_illustration.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

ReaderPageTurn::ReaderPageTurn(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QString::fromLatin1(kHingeKey));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The page being left is drawn from this picture, never shown itself: a
    // shown child would paint the flat page over the turning one.
    m_page = new StoryIllustration({.url = m_props.picture, .motion = false}, this);
    m_page->hide();
    // A picture that arrives or changes is drawn again.
    for (ArtImage *art : m_page->findChildren<ArtImage *>())
        connect(art, &ArtImage::pictureChanged, this, [this] {
            m_shot = QPixmap();
            markNeedsPaint();
        });
    // The shade's row: clear at the hinge, full at the far edge; drawn at the
    // turn's strength and mirrored for a backward turn.
    m_shade = QImage(256, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < m_shade.width(); ++x) {
        QColor c = kShade;
        c.setAlphaF(float(x) / float(m_shade.width() - 1));
        m_shade.setPixel(x, 0, qPremultiply(c.rgba()));
    }
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    requestBuild();
}

ReaderPageTurn::~ReaderPageTurn() = default;

void ReaderPageTurn::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

double ReaderPageTurn::turnAt(double v)
{
    return Curve::easeInOutCubic().transform(std::clamp(v, 0.0, 1.0));
}

QTransform ReaderPageTurn::transformAt(double v, bool forward, const QRectF &area)
{
    const double t = turnAt(v);
    const qreal angle = (forward ? -1.0 : 1.0) * t * M_PI / 2;
    const QPointF hinge(forward ? area.left() : area.right(), area.center().y());
    return Matrix4::perspectiveRotation(Qt::YAxis, angle, kPerspective, hinge);
}

double ReaderPageTurn::shadeAt(double v)
{
    return kShadeAlpha * turnAt(v);
}

double ReaderPageTurn::value() const
{
    return m_props.animation ? m_props.animation->value() : 0.0;
}

void ReaderPageTurn::build()
{
    QObject::disconnect(m_tick);
    if (m_props.animation)
        m_tick = connect(m_props.animation, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    if (m_page->props().url != m_props.picture) {
        m_page->setProps({.url = m_props.picture, .motion = false});
        m_shot = QPixmap();
    }
    markNeedsPaint();
}

void ReaderPageTurn::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_page->setGeometry(rect());
    m_shot = QPixmap();
}

void ReaderPageTurn::ensureShot()
{
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (!m_shot.isNull() && m_shot.size() == pixels)
        return;
    m_page->ensureBuilt();
    m_shot = QPixmap(pixels);
    m_shot.setDevicePixelRatio(dpr);
    m_shot.fill(Qt::transparent);
    m_page->render(&m_shot, QPoint(), QRegion(), QWidget::DrawChildren);
}

void ReaderPageTurn::paint(QPainter &painter)
{
    const double v = value();
    if (turnAt(v) >= 1.0 || width() <= 0 || height() <= 0)
        return;  // edge-on
    const QRectF area(rect());
    ensureShot();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transformAt(v, m_props.forward, area), true);
    painter.drawPixmap(area.topLeft(), m_shot);
    // Darkest at the edge away from the hinge.
    const double shade = std::clamp(shadeAt(v), 0.0, 1.0);
    if (shade > 0) {
        painter.setOpacity(shade);
        const QImage row = m_props.forward ? m_shade : m_shade.mirrored(true, false);
        painter.drawImage(area, row);
    }
    painter.restore();
}
