/*
 * Shows short messages one at a time at the bottom of an overlay host. adultToast() finds or
 * creates the queue of the host around a widget and adds the text; the queue inserts a SnackBar,
 * announces it and starts its timer. When the time is up the bar is removed and the next waiting
 * message follows. Each bar measures its own wrapped text to find its place.
 */
#include "ui/snack_bar.h"

#include "base/clock.h"
#include "theme/tokens.h"
#include "ui/announcer.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/toast_timing.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kMarginX = 15;
constexpr int kMarginBottom = 10;
constexpr int kSnackBarPadX = 16;
constexpr int kSnackBarPadY = 14;
constexpr double kSnackBarRadius = 4;
constexpr qreal kSnackBarTextSize = T::Type::small;

QFont snackFont(const Widget *w)
{
    return T::sans(kSnackBarTextSize, {.color = T::kWhite, .height = 1.4, .weight = 500}).font(w->media().textScale);
}
}  // namespace

void adultToast(QWidget *context, const QString &text)
{
    if (SnackBarQueue *queue = SnackBarQueue::of(context))
        queue->show({.text = text, .durationMs = SnackBar::durationFor(text)});
}

// ------------------------------------------------------------------ SnackBar

SnackBar::SnackBar(Props props)
    : OverlayEntry(false)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("snackBar"));
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text, .liveRegion = true});
    // It has no action: presses go to the page below (the tab bar too).
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int SnackBar::durationFor(const QString &text)
{
    // The default is a lower bound; a text that needs longer to read stays longer.
    return std::max(kDefaultDurationMs, toastReadingMs(text));
}

QSize SnackBar::sizeHint() const
{
    const QFontMetrics fm(snackFont(this));
    return QSize(fm.horizontalAdvance(m_props.text) + 2 * kSnackBarPadX, fm.height() + 2 * kSnackBarPadY);
}

QRect SnackBar::placement(const QRect &hostRect) const
{
    // Floating: the full width between the margins, wrapped text grows it.
    const int w = std::max(0, hostRect.width() - 2 * kMarginX);
    const QFontMetrics fm(snackFont(this));
    // The height of 10000 leaves room for wrapping, so only the width limits the text. In a host
    // 360 wide the bar is 330 and its text 298 wide. The lower bound of 1 keeps the box valid in a
    // very narrow host.
    const QRect textBox = fm.boundingRect(QRect(0, 0, std::max(1, w - 2 * kSnackBarPadX), 10000), Qt::TextWordWrap,
                                          m_props.text);
    const int h = textBox.height() + 2 * kSnackBarPadY;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a host from 0 to
    // 639 and a bar 48 high, the top is 640 - 10 - 48 = 582.
    const QRect wanted(hostRect.left() + kMarginX, hostRect.bottom() + 1 - kMarginBottom - h, w, h);
    // Above the page's tab bar, which keeps its taps.
    const OverlayHost *overlay = host();
    return overlay ? overlay->clearPlace(wanted, kMarginBottom) : wanted;
}

void SnackBar::paint(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_props.background);
    painter.drawRoundedRect(QRectF(rect()), kSnackBarRadius, kSnackBarRadius);
    painter.setPen(T::kWhite);
    painter.setFont(snackFont(this));
    // These insets must match the padding used in placement(), or the text would wrap differently
    // from the way it was measured.
    painter.drawText(rect().adjusted(kSnackBarPadX, kSnackBarPadY, -kSnackBarPadX, -kSnackBarPadY),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_props.text);
}

// ------------------------------------------------------------ SnackBarQueue

SnackBarQueue::SnackBarQueue(QWidget *host)
    : QObject(host)
    , m_host(host)
{
    setObjectName(QStringLiteral("snackBarQueue"));
}

SnackBarQueue *SnackBarQueue::of(QWidget *context)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    // The queue is a direct child of its host, so callers under one host share a queue and wait
    // for each other.
    if (auto *queue = host->findChild<SnackBarQueue *>(QString(), Qt::FindDirectChildrenOnly))
        return queue;
    return new SnackBarQueue(host);
}

void SnackBarQueue::show(SnackBar::Props props)
{
    m_queue.enqueue(std::move(props));
    // While a bar is showing the message just waits; hideCurrent() fetches it later.
    if (!m_current)
        showNext();
}

void SnackBarQueue::showNext()
{
    if (m_queue.isEmpty())
        return;
    // The cast relies on of(), which creates the queue with an OverlayHost.
    auto *host = static_cast<OverlayHost *>(m_host);
    auto *bar = new SnackBar(m_queue.dequeue());
    m_current = bar;
    host->insert(bar);
    Announcer::instance().announce(host, bar->props().text);
    QPointer<SnackBar> guard(bar);
    Clock::instance().singleShot(bar->props().durationMs, bar, [this, guard] {
        // Hides the bar only if it is still the current one, so a late timer cannot cut short the
        // bar that followed it.
        if (guard && guard == m_current)
            hideCurrent();
    });
}

void SnackBarQueue::hideCurrent()
{
    if (!m_current)
        return;
    SnackBar *bar = m_current;
    // Reset before the removal, so that a nested call to hideCurrent() finds nothing to hide.
    m_current = nullptr;
    bar->removeFromOverlay();
    showNext();
}

void SnackBarQueue::clear()
{
    // Emptied first, because hideCurrent() would otherwise bring up the next waiting message.
    m_queue.clear();
    hideCurrent();
}
