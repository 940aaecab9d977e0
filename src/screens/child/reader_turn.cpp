#include "screens/child/reader_turn.h"

#include "ui/animation_controller.h"
#include "ui/curve.h"
#include "paint/matrix4.h"
#include "ui/semantics.h"
#include "widgets/story_illustration.h"

#include <QLinearGradient>
#include <QPainter>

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
    if (m_page->props().url != m_props.picture)
        m_page->setProps({.url = m_props.picture, .motion = false});
    markNeedsPaint();
}

void ReaderPageTurn::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_page->setGeometry(rect());
}

void ReaderPageTurn::paint(QPainter &painter)
{
    const double v = value();
    if (turnAt(v) >= 1.0)
        return;  // edge-on
    const QRectF area(rect());
    m_page->ensureBuilt();
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    QImage page(QSize(qCeil(area.width() * dpr), qCeil(area.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    page.setDevicePixelRatio(dpr);
    page.fill(Qt::transparent);
    m_page->render(&page, QPoint(), QRegion(), QWidget::DrawChildren);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transformAt(v, m_props.forward, area), true);
    painter.drawImage(area.topLeft(), page);
    // Darkest at the edge away from the hinge.
    QLinearGradient shade(m_props.forward ? area.topLeft() : area.topRight(),
                          m_props.forward ? area.topRight() : area.topLeft());
    QColor dark = kShade;
    dark.setAlphaF(float(std::clamp(shadeAt(v), 0.0, 1.0)));
    QColor clear = kShade;
    clear.setAlpha(0);
    shade.setColorAt(0, clear);
    shade.setColorAt(1, dark);
    painter.fillRect(area, shade);
    painter.restore();
}
