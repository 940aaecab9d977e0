#include "ui/widget.h"

#include "ui/after_first_show.h"
#include "ui/overflow_layer_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace {
const QEvent::Type kBuildEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr const char *kOverflowBoundary = "overflowBoundary";
}

void Widget::setOverflowBoundary(QWidget *widget, bool on)
{
    widget->setProperty(kOverflowBoundary, on);
}

bool Widget::isOverflowBoundary(const QWidget *widget)
{
    return widget->property(kOverflowBoundary).toBool();
}

// ------------------------------------------------------------------ Widget

Widget::Widget(QWidget *parent)
    : QWidget(parent)
{
    runAfterFirstShow(this, [this] { afterFirstShow(); });
    relinkMedia();
}

Widget::~Widget()
{
    delete m_layer.data();
}

void Widget::requestBuild()
{
    if (m_buildPending)
        return;
    m_buildPending = true;
    QCoreApplication::postEvent(this, new QEvent(kBuildEvent));
}

void Widget::ensureBuilt()
{
    if (!m_buildPending)
        return;
    m_buildPending = false;
    ++m_buildCount;
    build();
}

void Widget::markNeedsPaint()
{
    if (m_layer && parentWidget())
        m_layer->update();
    else
        update();
}

void Widget::setOverflow(QMargins margins)
{
    if (margins == m_overflow)
        return;
    m_overflow = margins;
    if (m_overflow.isNull()) {
        delete m_layer.data();
        update();
        return;
    }
    // The layer lives among the ancestors; a widget without a parent gets one when it is placed.
    if (!m_layer && parentWidget())
        m_layer = new OverflowLayer(this);
    if (m_layer) {
        m_layer->sync();
        m_layer->update();
    }
    update();
}

QImage Widget::renderPainted(qreal devicePixelRatio) const
{
    const QRect area = paintedRect();
    QImage image((QSizeF(area.size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    const_cast<Widget *>(this)->paint(painter);
    return image;
}

void Widget::relinkMedia()
{
    QObject::disconnect(m_mediaConnection);
    QObject *source = MediaScope::nearest(this);
    if (source)
        m_mediaConnection = connect(static_cast<MediaScope *>(source), &MediaScope::changed, this,
                                    [this] { mediaChanged(); });
    else
        m_mediaConnection = connect(static_cast<MediaScope *>(MediaScope::defaultsNotifier()),
                                    &MediaScope::defaultsChanged, this, [this] { mediaChanged(); });
}

bool Widget::event(QEvent *event)
{
    if (event->type() == kBuildEvent) {
        ensureBuilt();
        return true;
    }
    if (event->type() == QEvent::Show)
        relinkMedia();  // a scope may have been attached above since construction
    if (event->type() == QEvent::ParentChange) {
        relinkMedia();
        if (!m_layer && !m_overflow.isNull() && parentWidget())
            m_layer = new OverflowLayer(this);
        if (m_layer)
            m_layer->sync();
    }
    return QWidget::event(event);
}

void Widget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // A widget without a parent has nowhere to overflow into: it paints its box itself.
    if (m_layer && parentWidget())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
}

// ----------------------------------------------------------- OverflowLayer

OverflowLayer::OverflowLayer(Widget *owner)
    : QWidget(owner->parentWidget())
    , m_owner(owner)
{
    setObjectName(QStringLiteral("overflowLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
}

OverflowLayer::~OverflowLayer() = default;

Widget *OverflowLayer::owner() const
{
    return m_owner;
}

void OverflowLayer::watch(const std::vector<QWidget *> &chain)
{
    for (const auto &w : m_watched) {
        if (w && w != m_owner)
            w->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget *w : chain) {
        if (w != m_owner)
            w->installEventFilter(this);
        m_watched.emplace_back(w);
    }
}

void OverflowLayer::sync()
{
    if (m_syncing)
        return;
    m_syncing = true;
    Widget *owner = m_owner;
    QWidget *host = owner ? owner->parentWidget() : nullptr;
    if (!owner || !host) {
        hide();
        m_syncing = false;
        return;
    }
    // Climb until an ancestor can hold the whole painted rectangle; every
    // widget on the way must be watched, since its moves move the owner.
    QRect painted = owner->geometry().marginsAdded(owner->overflow());
    QWidget *branch = owner;
    std::vector<QWidget *> chain{owner};
    while (!host->rect().contains(painted) && host->parentWidget() && !host->isWindow() &&
           !Widget::isOverflowBoundary(host)) {
        painted.translate(host->pos());
        branch = host;
        host = host->parentWidget();
        chain.push_back(branch);
    }
    watch(chain);
    if (parentWidget() != host)
        setParent(host);
    m_expected = painted;
    setGeometry(painted);
    stackUnder(branch);
    setVisible(owner->isVisibleTo(host));
    m_syncing = false;
}

void OverflowLayer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (!m_owner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Owner coordinates: the owner's top-left sits at the overflow margins.
    painter.translate(m_owner->overflow().left(), m_owner->overflow().top());
    m_owner->paint(painter);
}

// Someone else moved the layer (a parent that sizes all its children, say):
// put it back where the owner needs it, once the other party is done.
void OverflowLayer::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!m_syncing && geometry() != m_expected && !m_resyncQueued) {
        m_resyncQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_resyncQueued = false;
            sync();
        }, Qt::QueuedConnection);
    }
}

void OverflowLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_syncing && geometry() != m_expected && !m_resyncQueued) {
        m_resyncQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_resyncQueued = false;
            sync();
        }, Qt::QueuedConnection);
    }
}

bool OverflowLayer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        if (!m_syncing) {
            QMetaObject::invokeMethod(this, &OverflowLayer::sync, Qt::DirectConnection);
        } else if (!m_resyncQueued) {
            // A move during our own sync (a layout that reacts to the reparenting, say)
            // would otherwise be lost: look again once this sync is done.
            m_resyncQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_resyncQueued = false;
                sync();
            }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
