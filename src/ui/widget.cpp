#include "ui/widget.h"

#include "ui/after_first_show.h"
#include "ui/input_settle.h"
#include "ui/keyboard_navigation.h"
#include "ui/overflow_layer_p.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace {
const QEvent::Type kBuildEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr const char *kOverflowBoundary = "overflowBoundary";
// Rounds of queued builds run before a frame: a tree as deep as a screen
// needs a few; a widget that asks for a build from its own build (a fault)
// does not hold the frame up for longer than this.
constexpr int kWidgetBuildRoundsBeforeFrame = 32;

// Builds asked for and not yet run, in every widget.
int &widgetBuildsPending()
{
    static int pending = 0;
    return pending;
}

// A window's frame (its repaint, or its first showing on screen) comes after
// the builds that are still queued and the layout passes they cause: the
// frame shows each page as its widgets have made it, never half made.
class WidgetBuildBeforeFrame : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool frame = (event->type() == QEvent::UpdateRequest && watched->isWidgetType()
                            && static_cast<QWidget *>(watched)->isWindow())
                           || (event->type() == QEvent::Expose && watched->isWindowType());
        if (!frame)
            return false;
        // A build may take the window away (a popup closed by what it
        // built): its frame then goes with it.
        const QPointer<QObject> window(watched);
        Widget::buildAllPending();
        return window.isNull();
    }
};

void widgetInstallBuildBeforeFrame()
{
    static QPointer<QObject> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new WidgetBuildBeforeFrame(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// Overflow stops climbing here and is cut at this widget's edges: a marked
// boundary, a widget drawn through a graphics effect (it paints only its own
// rectangle), a scroll view's viewport, a window.
bool overflowStopsAt(const QWidget *host)
{
    return host->isWindow() || !host->parentWidget() || Widget::isOverflowBoundary(host)
           || host->graphicsEffect() != nullptr || qobject_cast<QAbstractScrollArea *>(host->parentWidget()) != nullptr;
}

// Whether a paints before b (a parent before its children, siblings in
// stacking order). Both share a window.
bool overflowPaintsBefore(const QWidget *a, const QWidget *b)
{
    std::vector<const QWidget *> pathA;
    std::vector<const QWidget *> pathB;
    for (const QWidget *w = a; w; w = w->parentWidget())
        pathA.push_back(w);
    for (const QWidget *w = b; w; w = w->parentWidget())
        pathB.push_back(w);
    std::reverse(pathA.begin(), pathA.end());
    std::reverse(pathB.begin(), pathB.end());
    size_t i = 0;
    while (i < pathA.size() && i < pathB.size() && pathA[i] == pathB[i])
        ++i;
    if (i == pathA.size() || i == pathB.size())
        return pathA.size() < pathB.size();  // an ancestor paints first
    const QObjectList &siblings = pathA[i]->parentWidget()->children();
    return siblings.indexOf(pathA[i]) < siblings.indexOf(pathB[i]);
}

int &overflowRestacks()
{
    static int restacks = 0;
    return restacks;
}

// The watch of each widget that overflow trackers follow.
QHash<const QWidget *, OverflowWatch *> &overflowWatches()
{
    static QHash<const QWidget *, OverflowWatch *> watches;
    return watches;
}
}  // namespace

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
    KeyboardNavigation::install();
    // After the keyboard's filter, so that it sees held input first.
    InputSettle::install();
    widgetInstallBuildBeforeFrame();
    runAfterFirstShow(this, [this] { afterFirstShow(); });
    relinkMedia();
}

Widget::~Widget()
{
    if (m_buildPending)
        --widgetBuildsPending();
    delete m_overflowTracker.data();
}

void Widget::requestBuild()
{
    if (m_buildPending)
        return;
    m_buildPending = true;
    ++widgetBuildsPending();
    QCoreApplication::postEvent(this, new QEvent(kBuildEvent));
}

void Widget::ensureBuilt()
{
    if (!m_buildPending)
        return;
    m_buildPending = false;
    --widgetBuildsPending();
    ++m_buildCount;
    build();
}

void Widget::buildAllPending()
{
    // Each round runs the builds queued before it; those ask for the builds
    // of the children they make, and the layouts they change place them.
    int round = 0;
    do {
        if (widgetBuildsPending() > 0)
            QCoreApplication::sendPostedEvents(nullptr, kBuildEvent);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    } while (widgetBuildsPending() > 0 && ++round < kWidgetBuildRoundsBeforeFrame);
}

void Widget::markNeedsPaint()
{
    update();
    if (m_overflowTracker)
        m_overflowTracker->updateLayers();
}

void Widget::markNeedsPaint(const QRect &area)
{
    const QRect inside = area & rect();
    if (!inside.isEmpty())
        update(inside);
    if (m_overflowTracker)
        m_overflowTracker->updateLayers(area);
}

void Widget::setOverflow(QMargins margins)
{
    if (margins == m_overflow)
        return;
    if (m_overflowTracker)
        m_overflowTracker->updateLayers();  // what the old reach painted goes
    m_overflow = margins;
    if (m_overflow.isNull()) {
        delete m_overflowTracker.data();
    } else {
        if (!m_overflowTracker)
            m_overflowTracker = new OverflowTracker(this);
        m_overflowTracker->sync();
        m_overflowTracker->updateLayers();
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
    if (event->type() == QEvent::ParentChange)
        relinkMedia();
    return QWidget::event(event);
}

void Widget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // The box; what lies past it is painted by the overflow layers.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
}

// ----------------------------------------------------------- OverflowLayer

OverflowLayer::OverflowLayer(Widget *owner, QWidget *host)
    : QWidget(host)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("overflowLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

OverflowLayer::~OverflowLayer() = default;

Widget *OverflowLayer::owner() const
{
    return m_owner;
}

void OverflowLayer::place(QWidget *branch, const QRect &geometry, bool visible)
{
    m_placing = true;
    if (branch != m_branch)
        m_stacked = false;
    m_branch = branch;
    m_expected = geometry;
    setGeometry(geometry);
    setVisible(visible);
    m_placing = false;
    if (!m_stacked)
        restack();
}

int OverflowLayer::restacks()
{
    return overflowRestacks();
}

// Puts the layers of the branch (this one and those already directly
// beneath it) under it, in their owners' paint order.
void OverflowLayer::restack()
{
    QWidget *host = parentWidget();
    if (!host || !m_branch || m_branch->parentWidget() != host)
        return;
    m_stacked = true;
    ++overflowRestacks();
    const QObjectList &children = host->children();
    const qsizetype at = children.indexOf(m_branch.data());
    std::vector<OverflowLayer *> layers;
    for (qsizetype i = at - 1; i >= 0; --i) {
        auto *layer = qobject_cast<OverflowLayer *>(children.at(i));
        if (!layer || layer->branch() != m_branch)
            break;
        if (layer != this && layer->owner())
            layers.push_back(layer);
    }
    layers.push_back(this);
    std::stable_sort(layers.begin(), layers.end(), [](const OverflowLayer *x, const OverflowLayer *y) {
        return overflowPaintsBefore(x->owner(), y->owner());
    });
    bool inPlace = at >= qsizetype(layers.size());
    for (size_t i = 0; inPlace && i < layers.size(); ++i)
        inPlace = children.at(at - qsizetype(layers.size()) + qsizetype(i)) == layers[i];
    for (OverflowLayer *layer : layers) {
        layer->m_stacked = true;
        if (!inPlace)
            layer->stackUnder(m_branch);
    }
}

void OverflowLayer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (!m_owner || !m_branch || !parentWidget() || !parentWidget()->isAncestorOf(m_owner))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only what lies outside the branch: the branch paints its own rectangle.
    painter.setClipRegion(QRegion(rect()).subtracted(QRect(m_branch->pos() - pos(), m_branch->size())));
    painter.translate(m_owner->mapTo(parentWidget(), QPoint()) - pos());
    m_owner->paint(painter);
}

// Someone else moved the layer (a parent that sizes all its children, say):
// put it back where the owner needs it, once the other party is done.
void OverflowLayer::guardGeometry()
{
    if (m_placing || geometry() == m_expected || !m_owner)
        return;
    if (OverflowTracker *tracker = m_owner->m_overflowTracker)
        tracker->syncLater();
}

// ------------------------------------------------------------ OverflowWatch

OverflowWatch::OverflowWatch(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    setObjectName(QStringLiteral("overflowWatch"));
    overflowWatches().insert(widget, this);
    widget->installEventFilter(this);
}

OverflowWatch::~OverflowWatch()
{
    overflowWatches().remove(m_widget);
}

void OverflowWatch::follow(QWidget *widget, OverflowTracker *tracker)
{
    OverflowWatch *watch = overflowWatches().value(widget);
    if (!watch)
        watch = new OverflowWatch(widget);
    if (std::find(watch->m_trackers.begin(), watch->m_trackers.end(), tracker) == watch->m_trackers.end())
        watch->m_trackers.push_back(tracker);
}

void OverflowWatch::unfollow(QWidget *widget, OverflowTracker *tracker)
{
    OverflowWatch *watch = overflowWatches().value(widget);
    if (!watch)
        return;
    const auto it = std::find(watch->m_trackers.begin(), watch->m_trackers.end(), tracker);
    if (it == watch->m_trackers.end())
        return;
    // Order among the followers does not matter: the last one takes the place.
    // A watch left without followers stays with its widget: it may be in a
    // copy of the widget's children that Qt is going through right now (a
    // show), and another tracker may come.
    *it = watch->m_trackers.back();
    watch->m_trackers.pop_back();
}

int OverflowWatch::followers(const QWidget *widget)
{
    const OverflowWatch *watch = overflowWatches().value(widget);
    return watch ? int(watch->m_trackers.size()) : 0;
}

bool OverflowWatch::concerns(QEvent::Type type)
{
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        return true;
    default:
        return false;
    }
}

bool OverflowWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget || !concerns(event->type()))
        return false;
    // A tracker's sync may follow or unfollow widgets (this one included):
    // the loop runs over a copy, skipping trackers gone since.
    const std::vector<QPointer<OverflowTracker>> trackers(m_trackers.begin(), m_trackers.end());
    for (const auto &tracker : trackers) {
        if (tracker)
            tracker->changed(m_widget, event->type());
    }
    return false;
}

void OverflowLayer::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    guardGeometry();
}

void OverflowLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    guardGeometry();
}

// ---------------------------------------------------------- OverflowTracker

OverflowTracker::OverflowTracker(Widget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("overflowTracker"));
    owner->installEventFilter(this);
}

OverflowTracker::~OverflowTracker()
{
    for (const auto &layer : m_layers)
        delete layer.data();
    watch({});
}

void OverflowTracker::updateLayers()
{
    for (const auto &layer : m_layers) {
        if (layer)
            layer->update();
    }
}

void OverflowTracker::updateLayers(const QRect &area)
{
    for (const auto &layer : m_layers) {
        if (!layer || !layer->parentWidget())
            continue;
        // The layer paints the owner translated by this offset.
        const QPoint shift = m_owner->mapTo(layer->parentWidget(), QPoint()) - layer->pos();
        const QRect part = area.translated(shift) & layer->rect();
        if (!part.isEmpty())
            layer->update(part);
    }
}

void OverflowTracker::syncLater()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_syncQueued = false;
            sync();
        },
        Qt::QueuedConnection);
}

void OverflowTracker::watch(const std::vector<QWidget *> &widgets)
{
    // The owner's events come to this tracker's own filter.
    for (const auto &w : m_watched) {
        if (w && std::find(widgets.begin(), widgets.end(), w.data()) == widgets.end())
            OverflowWatch::unfollow(w, this);
    }
    std::vector<QPointer<QWidget>> next;
    next.reserve(widgets.size());
    for (QWidget *w : widgets) {
        if (w == m_owner)
            continue;
        if (std::find(m_watched.begin(), m_watched.end(), w) == m_watched.end())
            OverflowWatch::follow(w, this);
        next.emplace_back(w);
    }
    m_watched = std::move(next);
}

void OverflowTracker::sync()
{
    if (m_syncing)
        return;
    m_syncing = true;
    struct Level
    {
        QWidget *host;
        QWidget *branch;
        QRect rect;
    };
    std::vector<Level> levels;
    std::vector<QWidget *> watched;
    QWidget *host = m_owner->parentWidget();
    if (host && !m_owner->overflow().isNull()) {
        // Climb while the painted rectangle reaches past the host; at every
        // level the part outside the branch needs a layer.
        QRect painted = m_owner->geometry().marginsAdded(m_owner->overflow());
        QWidget *branch = m_owner;
        watched.push_back(m_owner);
        while (true) {
            watched.push_back(host);
            const QRect inside = painted & host->rect();
            if (!QRegion(inside).subtracted(branch->geometry()).isEmpty())
                levels.push_back({host, branch, inside});
            if (host->rect().contains(painted) || overflowStopsAt(host))
                break;
            painted.translate(host->pos());
            branch = host;
            host = host->parentWidget();
        }
    }
    watch(watched);

    for (size_t i = 0; i < levels.size(); ++i) {
        if (i < m_layers.size() && m_layers[i] && m_layers[i]->parentWidget() == levels[i].host)
            continue;
        if (i < m_layers.size()) {
            delete m_layers[i].data();
            m_layers[i] = new OverflowLayer(m_owner, levels[i].host);
        } else {
            m_layers.emplace_back(new OverflowLayer(m_owner, levels[i].host));
        }
    }
    while (m_layers.size() > levels.size()) {
        delete m_layers.back().data();
        m_layers.pop_back();
    }
    for (size_t i = 0; i < levels.size(); ++i)
        m_layers[i]->place(levels[i].branch, levels[i].rect, m_owner->isVisibleTo(levels[i].host));
    m_syncing = false;
}

bool OverflowTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && OverflowWatch::concerns(event->type()))
        changed(m_owner, event->type());
    return QObject::eventFilter(watched, event);
}

void OverflowTracker::changed(QWidget *widget, QEvent::Type type)
{
    if (type == QEvent::ZOrderChange) {
        // The layers under a restacked branch follow it.
        for (const auto &layer : m_layers) {
            if (layer && layer->branch() == widget)
                layer->unstack();
        }
    }
    // A change during a sync (a layout reacting to it, say) is looked at
    // again once the sync is done.
    if (m_syncing)
        syncLater();
    else
        sync();
}

void replaceChildWidget(QWidget *owner, QPointer<QWidget> &slot, QWidget *next)
{
    delete slot.data();
    slot = next;
    if (next) {
        next->setParent(owner);
        next->show();
    }
}
