#include "ui/input_settle.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr qint64 kSettleNever = std::numeric_limits<qint64>::max();
// A hold that has run out is kept this long still, to judge the taps made
// under it that a busy machine handles late.
constexpr qint64 kSettleKeepMs = 30000;
// A press whose stamp says it waited longer than this is not believed (the
// stamps wrapped around or started again): it counts as made when handled.
constexpr qint64 kSettleLagLimitMs = 60000;
const char *const kSettlePaceProperty = "_inputSettlePace";

struct SettleHold
{
    QPointer<QWidget> widget;
    // Holds are times of one clock; one made on another clock (a test's
    // earlier one) means nothing now.
    const Clock *clock = nullptr;
    qint64 heldAtMs = 0;
    // When the held widget was first painted after the hold; -1 until then.
    qint64 shownAtMs = -1;
    bool restampAfterPaint = false;
    int motionMs = 0;
    // A child's refused taps run the hold on to here.
    qint64 lengthenedToMs = 0;
};

std::vector<SettleHold> &settleHolds()
{
    static std::vector<SettleHold> holds;
    return holds;
}

qint64 settleShownAt(const SettleHold &hold, qint64 now)
{
    if (hold.shownAtMs >= 0)
        return hold.shownAtMs;
    const qint64 limit = hold.heldAtMs + InputSettle::kUnshownLimitMs;
    return now >= limit ? limit : kSettleNever;
}

// Until when a hold refuses the input of a widget of this pace.
qint64 settleEnd(const SettleHold &hold, InputSettle::Pace pace, qint64 now)
{
    const qint64 shown = settleShownAt(hold, now);
    if (shown == kSettleNever)
        return kSettleNever;
    switch (pace) {
    case InputSettle::Pace::immediate:
        return shown;
    case InputSettle::Pace::adult:
        return shown + hold.motionMs;
    case InputSettle::Pace::child:
        break;
    }
    return std::max(shown + hold.motionMs + InputSettle::kSettleMs, hold.lengthenedToMs);
}

// Drops the holds that ran out long ago, whose widget went or whose clock is
// not the one that runs now.
void settlePrune()
{
    const Clock *clock = &Clock::instance();
    const qint64 now = clock->monotonicMs();
    auto &holds = settleHolds();
    holds.erase(std::remove_if(holds.begin(), holds.end(),
                               [&](const SettleHold &h) {
                                   if (!h.widget || h.clock != clock)
                                       return true;
                                   const qint64 end = settleEnd(h, InputSettle::Pace::child, now);
                                   return end != kSettleNever && end + kSettleKeepMs <= now;
                               }),
                holds.end());
}

bool settleCovers(const SettleHold &hold, const QWidget *widget)
{
    return hold.widget == widget || hold.widget->isAncestorOf(widget);
}

bool settleAnyUnshown()
{
    const auto &holds = settleHolds();
    return std::any_of(holds.begin(), holds.end(), [](const SettleHold &h) { return h.shownAtMs < 0; });
}

// Where a window cannot paint (hidden, not on the screen) nothing will tell
// when it shows: the hold counts from now.
bool settleCanShow(const QWidget *widget)
{
    if (!widget->isVisible())
        return false;
    const QWindow *window = widget->window()->windowHandle();
    return window && window->isExposed();
}

bool settleIsActivationKey(const QKeyEvent &key, const QWidget *receiver)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Space:
        // A space typed into a text field is text, not a press.
        return !receiver->testAttribute(Qt::WA_InputMethodEnabled);
    default:
        return false;
    }
}

// The lag between the window system's stamps and the clock: the smallest
// seen is the one of input handled at once. Pointer and key stamps are kept
// apart (a test's synthetic ones follow different counters).
struct SettleStampScale
{
    const Clock *clock = nullptr;
    qint64 offset = 0;
    qint64 lastNow = 0;  // a clock going back is another clock
};

SettleStampScale &settleStampScale(bool pointer)
{
    static SettleStampScale scales[2];
    return scales[pointer ? 1 : 0];
}

class SettleFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched->isWidgetType())
                noticePaint(static_cast<QWidget *>(watched));
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            return refusePress(widget, mouse->button(), InputSettle::madeAtMs(*mouse));
        }
        case QEvent::MouseButtonRelease:
            return refuseRelease(static_cast<QMouseEvent *>(event)->button());
        case QEvent::KeyPress:
            return refuseKey(widget, *static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            return refuseKeyRelease(*static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

private:
    // A held widget (or something inside it) painted: what it shows is on
    // the screen. The time is taken again once the paint is over, since a
    // slow paint shows nothing until it ends.
    void noticePaint(QWidget *painted)
    {
        if (!settleAnyUnshown())
            return;
        const Clock *clock = &Clock::instance();
        const qint64 now = clock->monotonicMs();
        bool stamped = false;
        for (SettleHold &h : settleHolds()) {
            if (h.shownAtMs >= 0 || !h.widget || h.clock != clock || !settleCovers(h, painted))
                continue;
            h.shownAtMs = now;
            h.restampAfterPaint = true;
            stamped = true;
        }
        if (stamped && !m_restampQueued) {
            m_restampQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { restamp(); }, Qt::QueuedConnection);
        }
    }

    void restamp()
    {
        m_restampQueued = false;
        const Clock *clock = &Clock::instance();
        const qint64 now = clock->monotonicMs();
        for (SettleHold &h : settleHolds()) {
            if (!h.restampAfterPaint)
                continue;
            h.restampAfterPaint = false;
            if (h.clock == clock)
                h.shownAtMs = std::max(h.shownAtMs, now);
        }
    }

    bool refusePress(QWidget *widget, Qt::MouseButton button, qint64 madeAt)
    {
        if (!InputSettle::refuses(widget, madeAt)) {
            m_refusedButtons &= ~button;  // a press taken starts afresh
            return false;
        }
        m_refusedButtons |= button;
        return true;
    }

    // The release of a refused press goes with it, wherever it lands.
    bool refuseRelease(Qt::MouseButton button)
    {
        if (!(m_refusedButtons & button))
            return false;
        m_refusedButtons &= ~button;
        return true;
    }

    bool refuseKey(QWidget *widget, const QKeyEvent &key)
    {
        if (m_refusedKeys.contains(key.key()))
            return true;  // held down: its repeats go too
        if (key.isAutoRepeat() || !settleIsActivationKey(key, widget) || !InputSettle::refuses(widget))
            return false;
        m_refusedKeys.insert(key.key());
        return true;
    }

    bool refuseKeyRelease(const QKeyEvent &key)
    {
        if (!m_refusedKeys.contains(key.key()))
            return false;
        if (!key.isAutoRepeat())
            m_refusedKeys.remove(key.key());
        return true;
    }

    Qt::MouseButtons m_refusedButtons;
    QSet<int> m_refusedKeys;
    bool m_restampQueued = false;
};

}  // namespace

void InputSettle::install()
{
    static QPointer<QObject> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new SettleFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

void InputSettle::hold(QWidget *widget, int motionMs)
{
    if (!widget)
        return;
    settlePrune();
    const Clock *clock = &Clock::instance();
    const qint64 now = clock->monotonicMs();
    const qint64 shownAt = settleCanShow(widget) ? -1 : now;
    motionMs = std::max(motionMs, 0);
    auto &holds = settleHolds();
    const auto found = std::find_if(holds.begin(), holds.end(),
                                    [widget](const SettleHold &h) { return h.widget == widget; });
    if (found == holds.end()) {
        holds.push_back(
            {.widget = widget, .clock = clock, .heldAtMs = now, .shownAtMs = shownAt, .motionMs = motionMs});
        return;
    }
    // What it held until stays held; the new change counts from its own paint.
    const qint64 before = settleEnd(*found, Pace::child, now);
    found->lengthenedToMs = before == kSettleNever ? found->lengthenedToMs : std::max(found->lengthenedToMs, before);
    found->heldAtMs = now;
    found->shownAtMs = shownAt;
    found->restampAfterPaint = false;
    found->motionMs = motionMs;
}

void InputSettle::setPace(QWidget *widget, Pace pace)
{
    if (widget)
        widget->setProperty(kSettlePaceProperty, int(pace));
}

InputSettle::Pace InputSettle::paceOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant pace = w->property(kSettlePaceProperty);
        if (pace.isValid())
            return Pace(pace.toInt());
    }
    return Pace::child;
}

bool InputSettle::isHeld(const QWidget *widget)
{
    if (!widget)
        return false;
    settlePrune();
    const qint64 now = Clock::instance().monotonicMs();
    const Pace pace = paceOf(widget);
    const auto &holds = settleHolds();
    return std::any_of(holds.begin(), holds.end(),
                       [&](const SettleHold &h) { return settleCovers(h, widget) && now < settleEnd(h, pace, now); });
}

bool InputSettle::refuses(const QWidget *widget, qint64 madeAtMs)
{
    if (!widget)
        return false;
    settlePrune();
    const qint64 now = Clock::instance().monotonicMs();
    const qint64 made = madeAtMs < 0 ? now : std::min(madeAtMs, now);
    const Pace pace = paceOf(widget);
    bool refused = false;
    for (const SettleHold &h : settleHolds())
        refused = refused || (settleCovers(h, widget) && made < settleEnd(h, pace, now));
    if (!refused || pace != Pace::child)
        return refused;
    // A run of a child's quick taps is refused to its end.
    for (SettleHold &h : settleHolds()) {
        if (settleCovers(h, widget))
            h.lengthenedToMs = std::max(h.lengthenedToMs, made + kSettleMs);
    }
    return true;
}

qint64 InputSettle::madeAtMs(const QInputEvent &event)
{
    const Clock *clock = &Clock::instance();
    const qint64 now = clock->monotonicMs();
    const auto stamp = qint64(event.timestamp());
    if (stamp == 0)
        return now;  // no time given
    SettleStampScale &scale = settleStampScale(event.isPointerEvent());
    const qint64 made = stamp + scale.offset;
    const bool otherClock = scale.clock != clock || now < scale.lastNow;
    scale.lastNow = now;
    if (otherClock || made > now || now - made > kSettleLagLimitMs) {
        scale.clock = clock;
        scale.offset = now - stamp;
        return now;
    }
    return made;
}
