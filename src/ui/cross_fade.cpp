/*
 * Fades between two pixmaps instead of two live widgets. setChild() captures and deletes the old
 * child, captures and hides the new one, then runs the animation from 0; each value change
 * repaints, and paint() blends the pair. finish() drops the pixmaps and shows the live child,
 * reached from the ended signal or straight from setChild() when nothing animates.
 */
#include "ui/cross_fade.h"

#include "ui/animation_controller.h"

#include <QPainter>

CrossFade::CrossFade(int durationMs, QWidget *parent)
    : Widget(parent)
    , m_fade(new AnimationController(this, durationMs))
{
    // Idle means value 1; paint() then draws nothing and the live child shows.
    m_fade->setValue(1.0);
    connect(m_fade, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    connect(m_fade, &AnimationController::ended, this, [this] { finish(); });
}

void CrossFade::setDuration(int ms)
{
    m_fade->setDuration(ms);
}

bool CrossFade::isFading() const
{
    return m_fade->isAnimating();
}

double CrossFade::progress() const
{
    return m_fade->value();
}

QPixmap CrossFade::snapshot(QWidget *widget)
{
    if (!widget || widget->size().isEmpty())
        return {};
    if (auto *painted = qobject_cast<Widget *>(widget)) {
        painted->ensureBuilt();
        // grab() covers just the widget's own rectangle, so painted overflow would be cut off.
        if (!painted->overflow().isNull())
            return QPixmap::fromImage(painted->renderPainted(widget->devicePixelRatioF()));
    }
    return widget->grab();
}

void CrossFade::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    QWidget *old = m_child;
    // The first child, or one that follows nothing on screen, just appears:
    // there is nothing to fade from.
    const bool fade = old && old->isVisible();
    // Must come before the delete, while the old child can still be rendered.
    m_outgoing = fade ? snapshot(old) : QPixmap();
    delete old;
    m_child = child;
    m_incoming = QPixmap();
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        if (fade) {
            // Captured after setGeometry() so the pixmap has the final size; the live child is
            // then hidden, or it would cover the fade.
            m_incoming = snapshot(child);
            child->hide();
        }
    }
    updateGeometry();
    if (fade)
        m_fade->forward(0.0);
    else
        m_fade->setValue(1.0);
    // Covers the plain switch and a fade that does not start running; without it the child could
    // stay hidden.
    if (!m_fade->isAnimating())
        finish();
}

void CrossFade::finish()
{
    if (m_fade->isAnimating())
        return;
    m_outgoing = QPixmap();
    m_incoming = QPixmap();
    if (m_child)
        m_child->show();
    markNeedsPaint();
}

void CrossFade::paint(QPainter &painter)
{
    if (!m_fade->isAnimating())
        return;
    const double t = m_fade->value();
    // Snapshots of painted widgets include their overflow; centre them on the box.
    auto draw = [&](const QPixmap &pixmap, double opacity) {
        if (pixmap.isNull())
            return;
        // Logical size, not pixels, to match width(): a pixmap 100 wide in a box 80 wide starts at
        // x -10.
        const QSizeF size = pixmap.deviceIndependentSize();
        const QPointF at((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
        painter.setOpacity(opacity);
        painter.drawPixmap(at, pixmap);
    };
    draw(m_outgoing, 1.0 - t);
    draw(m_incoming, t);
    painter.setOpacity(1.0);
}

void CrossFade::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

QSize CrossFade::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

QSize CrossFade::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize(0, 0);
}
