#include "screens/child/reader_turn.h"

#include "paint/matrix4.h"
#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

ReaderPageTurn::ReaderPageTurn(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QString::fromLatin1(kHingeKey));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    requestBuild();
}

ReaderPageTurn::~ReaderPageTurn() = default;

void ReaderPageTurn::setProps(Props props)
{
    const bool samePages = props.leaving == m_props.leaving && props.arriving == m_props.arriving;
    m_props = std::move(props);
    if (!samePages)
        forgetShots();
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
        m_tick = connect(m_props.animation, &AnimationController::valueChanged, this, [this] { tick(); });
    // A picture that arrives or changes on either page is drawn again.
    for (const QMetaObject::Connection &watch : std::as_const(m_pictureWatches))
        QObject::disconnect(watch);
    m_pictureWatches.clear();
    for (QWidget *page : {m_props.leaving.data(), m_props.arriving.data()}) {
        if (!page)
            continue;
        for (ArtImage *art : page->findChildren<ArtImage *>())
            m_pictureWatches << connect(art, &ArtImage::pictureChanged, this, [this] {
                forgetShots();
                markNeedsPaint();
            });
    }
    // Both pages are drawn before the first frame, which then covers the
    // stage as every later one does.
    ensureShots();
    markNeedsPaint();
}

void ReaderPageTurn::forgetShots()
{
    m_leaving = QImage();
    m_arriving = QImage();
    m_arrivingDrawn = false;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QRect ReaderPageTurn::coveredAt(double v) const
{
    if (turnAt(v) >= 1.0)
        return {};
    const QRectF area(rect());
    return UprightProjection::coveredRect(area.size(), transformAt(v, m_props.forward, area), area);
}

void ReaderPageTurn::tick()
{
    // The page only narrows as it turns: what changes lies where it was
    // and where it is; the rest of the stage stays as drawn.
    const QRect now = coveredAt(value());
    markNeedsPaint(m_painted | now);
    m_painted = now;
}

void ReaderPageTurn::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    forgetShots();
    m_painted = rect();
}

QImage ReaderPageTurn::shotOf(QWidget *page) const
{
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    QImage shot(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(dpr);
    shot.fill(Qt::transparent);
    if (auto *painted = qobject_cast<Widget *>(page))
        painted->ensureBuilt();
    page->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot;
}

void ReaderPageTurn::ensureShots()
{
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (m_leaving.size() != pixels && m_props.leaving)
        m_leaving = shotOf(m_props.leaving);
    if (!m_arrivingDrawn && m_props.arriving) {
        m_arrivingDrawn = true;
        QImage shot = shotOf(m_props.arriving);
        // Only a page that hides the stage stands in for it: then nothing
        // under the turn needs painting while it runs.
        const bool opaque = [&] {
            for (int y = 0; y < shot.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
                if (!std::all_of(line, line + shot.width(), [](QRgb p) { return qAlpha(p) == 255; }))
                    return false;
            }
            return true;
        }();
        if (opaque) {
            m_arriving = shot.convertToFormat(QImage::Format_RGB32);
            setAttribute(Qt::WA_OpaquePaintEvent, true);
        }
    }
}

void ReaderPageTurn::paint(QPainter &painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    const double v = value();
    const QRectF area(rect());
    ensureShots();
    // What the page uncovered shows the arriving page; where it still
    // lies, the two are composed into one opaque copy.
    if (!m_arriving.isNull())
        painter.drawImage(QPointF(), m_arriving);
    if (turnAt(v) >= 1.0 || m_leaving.isNull())
        return;  // edge-on
    // Darkest at the edge away from the hinge.
    const double shade = std::clamp(shadeAt(v), 0.0, 1.0);
    m_projection.draw(painter, m_leaving, transformAt(v, m_props.forward, area),
                      {.color = kShade,
                       .leftAlpha = m_props.forward ? 0.0 : shade,
                       .rightAlpha = m_props.forward ? shade : 0.0},
                      area, m_arriving);
}
