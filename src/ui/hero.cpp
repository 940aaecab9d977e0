/*
 * Pairs tagged widgets of two pages and flies a picture of one from the first widget's place to
 * the other's. The tag is a dynamic property on the widget, so pages need no shared registry.
 * fly() makes a HeroFlight per pair, inserts it in the overlay and starts it. start() measures,
 * takes the picture and hides both widgets, then the controller's ticks relayout the entry, whose
 * placement() answers with currentRect(). restore() shows the widgets again, at the end or on
 * destruction.
 */
#include "ui/hero.h"

#include "ui/animation_controller.h"
#include "ui/lerp.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/widget.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace {
constexpr const char *kTagProperty = "_pelloria_heroTag";

// Hides a widget without taking it out of its layout.
void setFlightHidden(QWidget *widget, bool hidden)
{
    if (!widget)
        return;
    if (hidden) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.0);
        widget->setGraphicsEffect(effect);
    } else {
        // Clearing the effect also deletes the one made above, since the widget owns it.
        widget->setGraphicsEffect(nullptr);
    }
}

QPixmap snapshotOf(QWidget *widget)
{
    if (auto *painted = qobject_cast<Widget *>(widget)) {
        painted->ensureBuilt();
        // The children are listed after the widget itself is built, so that children created by
        // that are in the list.
        for (Widget *child : painted->findChildren<Widget *>())
            child->ensureBuilt();
        // Only the box (the flight is scaled between boxes), with what the
        // children draw in it: a cover's picture and title are children.
        QImage image = painted->renderPainted(widget->devicePixelRatioF());
        // The image holds the box plus its overflow margins, so the children are drawn shifted by
        // the left and top margin to line up.
        const QMargins m = painted->overflow();
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            widget->render(&painter, QPoint(m.left(), m.top()), QRegion(), QWidget::DrawChildren);
        }
        // copy() counts device pixels: with a left margin of 10, a width of 100 and a ratio of 2
        // it starts at pixel 20 and takes 200.
        const qreal dpr = widget->devicePixelRatioF();
        return QPixmap::fromImage(
            image.copy(QRectF(m.left() * dpr, m.top() * dpr, widget->width() * dpr, widget->height() * dpr).toRect()));
    }
    return widget->grab();
}
}  // namespace

void Hero::setTag(QWidget *widget, const QString &tag)
{
    // An invalid QVariant removes the dynamic property, so an empty tag untags the widget.
    if (widget)
        widget->setProperty(kTagProperty, tag.isEmpty() ? QVariant() : QVariant(tag));
}

QString Hero::tagOf(const QWidget *widget)
{
    return widget ? widget->property(kTagProperty).toString() : QString();
}

QWidget *Hero::find(QWidget *page, const QString &tag)
{
    // Untagged widgets read as an empty tag, so searching for one would match the first of them.
    if (!page || tag.isEmpty())
        return nullptr;
    if (tagOf(page) == tag)
        return page;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (tagOf(w) == tag)
            return w;
    }
    return nullptr;
}

int Hero::fly(QWidget *fromPage, QWidget *toPage, int durationMs, Curve curve)
{
    if (!fromPage || !toPage || durationMs <= 0 || MediaScope::reduceMotionOf(toPage))
        return 0;
    OverlayHost *host = OverlayHost::of(toPage);
    if (!host)
        return 0;
    QList<QWidget *> sources{fromPage};
    sources += fromPage->findChildren<QWidget *>();
    int started = 0;
    for (QWidget *source : sources) {
        const QString tag = tagOf(source);
        // Only the source has to be visible; the target is not asked, as its page may not be
        // showing yet.
        if (tag.isEmpty() || !source->isVisible())
            continue;
        QWidget *target = find(toPage, tag);
        if (!target)
            continue;
        auto *flight = new HeroFlight(source, target, durationMs, curve);
        // Inserted before start(), because rectOf() gives an empty rectangle while the flight has
        // no parent.
        host->insert(flight);
        flight->start();
        ++started;
    }
    return started;
}

// ----------------------------------------------------------------- HeroFlight

HeroFlight::HeroFlight(QWidget *from, QWidget *to, int durationMs, Curve curve)
    : OverlayEntry(false)
    , m_tag(Hero::tagOf(to))
    , m_from(from)
    , m_to(to)
    , m_curve(std::move(curve))
    , m_motion(new AnimationController(this, durationMs))
{
    setObjectName(QStringLiteral("heroFlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_motion->setAlwaysRun(true);  // fly() already declined under reduce motion
    connect(m_motion, &AnimationController::valueChanged, this, [this] { relayout(); });
    connect(m_motion, &AnimationController::ended, this, [this] {
        // Restored first, so that whoever hears landed() finds both widgets showing.
        restore();
        emit landed();
        removeFromOverlay();
    });
}

HeroFlight::~HeroFlight()
{
    // Covers a flight destroyed midway; after a landing the pointers are already null and this
    // changes nothing.
    restore();
}

QRectF HeroFlight::rectOf(QWidget *widget) const
{
    QWidget *overlay = parentWidget();
    if (!widget || !overlay)
        return {};
    // Both are mapped through the window because the overlay need not be an ancestor of the
    // widget: (120, 80) less an overlay at (20, 30) gives (100, 50).
    return QRectF(
        QRect(widget->mapTo(overlay->window(), QPoint(0, 0)) - overlay->mapTo(overlay->window(), QPoint(0, 0)),
              widget->size()));
}

void HeroFlight::start()
{
    m_fromRect = rectOf(m_from);
    // The incoming widget is what lands, so it is what flies.
    QWidget *pictured = m_to && !m_to->size().isEmpty() ? m_to.data() : m_from.data();
    if (pictured)
        m_snapshot = snapshotOf(pictured);
    // Hidden only after the snapshot, which the zero opacity could otherwise leave blank.
    setFlightHidden(m_from, true);
    setFlightHidden(m_to, true);
    relayout();
    m_motion->forward(0.0);
}

void HeroFlight::restore()
{
    // Measured before m_to is cleared, so currentRect() still has a target afterwards.
    if (m_to)
        m_toRect = rectOf(m_to);
    setFlightHidden(m_from, false);
    setFlightHidden(m_to, false);
    m_from = nullptr;
    m_to = nullptr;
}

QRect HeroFlight::currentRect() const
{
    // A live target is measured anew on each call; without one or a remembered rectangle, the
    // flight stays at its start.
    const QRectF target = m_to ? rectOf(m_to) : (m_toRect.isNull() ? m_fromRect : m_toRect);
    const double t = m_curve.transform(m_motion->value());
    const QRectF r = lerpValue(m_fromRect, target, t);
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

QRect HeroFlight::placement(const QRect &hostRect) const
{
    Q_UNUSED(hostRect);
    return currentRect();
}

void HeroFlight::paint(QPainter &painter)
{
    if (m_snapshot.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(rect()), m_snapshot, QRectF(m_snapshot.rect()));
}
