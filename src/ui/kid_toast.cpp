/*
 * Builds, places and paints a short message in a window's overlay, with an optional action at its
 * right end. showKidToast() inserts the entry, announces its text and starts a timer; that timer
 * or pressAction() takes the entry out, whichever comes first. Size, action position and drawn
 * text rest on the same padding constants and scaled fonts, so a changed measure has to suit
 * sizeHint(), resizeEvent() and textRect() together.
 */
#include "ui/kid_toast.h"

#include "base/clock.h"
#include "theme/tokens.h"
#include "ui/announcer.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/toast_timing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// A first, plain look; the visual kit refines it.
constexpr double kKidToastRadius = 18;
constexpr double kKidToastBorder = 2.5;
constexpr int kKidToastPadX = 15;
constexpr int kKidToastPadY = 10;
constexpr int kActionGap = 12;
constexpr QSize kActionMin(64, 44);
constexpr qreal kKidToastTextSize = T::Type::body;
}  // namespace

void showKidToast(QWidget *context, const QString &text, const QString &actionLabel, std::function<void()> onAction)
{
    // Without a host nothing is shown or announced, and onAction is dropped uncalled.
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return;
    auto *toast = new KidToast(text, actionLabel, std::move(onAction));
    host->insert(toast);
    Announcer::instance().announce(context, text, Qt::LeftToRight);
    const int ms = KidToast::durationFor(text, !actionLabel.isEmpty());
    QPointer<KidToast> guard(toast);
    // The guard reads null once the toast is deleted, so a late callback cannot touch a freed
    // entry.
    Clock::instance().singleShot(ms, toast, [guard] {
        if (guard)
            guard->removeFromOverlay();
    });
}

int KidToast::durationFor(const QString &text, bool withAction)
{
    // The constants are lower bounds: a reading time of 2600 ms keeps a plain toast for 2600 ms,
    // but one with an action for 3500 ms.
    return std::max(withAction ? kDurationWithActionMs : kDurationMs, toastReadingMs(text));
}

KidToast::KidToast(QString text, QString actionLabel, std::function<void()> onAction)
    : OverlayEntry(false)
    , m_text(std::move(text))
    , m_actionLabel(std::move(actionLabel))
    , m_onAction(std::move(onAction))
{
    setObjectName(QStringLiteral("kidToast"));
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_text, .excludeChildren = false});
    if (!m_actionLabel.isEmpty()) {
        m_action = new QWidget(this);
        m_action->setObjectName(QStringLiteral("kidToastAction"));
        new TapHandler(m_action, [this] { pressAction(); });
        Semantics::set(m_action, {.label = m_actionLabel, .onTap = [this] { pressAction(); }});
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Has to follow the creation of m_action, because sizeHint() makes room for the action only
    // when that child exists.
    resize(sizeHint());
}

QFont KidToast::textFont() const
{
    return T::sans(kKidToastTextSize, {.color = T::kWhite, .weight = 600}).font(media().textScale);
}

QFont KidToast::actionFont() const
{
    return T::sans(kKidToastTextSize, {.color = T::kGold, .weight = 800}).font(media().textScale);
}

void KidToast::pressAction()
{
    // A repeated press ends here, so onAction runs at most once.
    if (isRemoved())
        return;
    // The timer is bound to this entry, so removing it cancels the timer too.
    auto onAction = std::move(m_onAction);
    removeFromOverlay();
    if (onAction)
        onAction();
}

int KidToast::actionWidth() const
{
    const QFontMetricsF action(actionFont());
    // The 16 is room around the label: a label 70.2 wide gives 71 + 16 = 87, while one 40 wide
    // gives 56 and is raised to 64.
    return std::max(kActionMin.width(), qCeil(action.horizontalAdvance(m_actionLabel)) + 16);
}

QSize KidToast::sizeHint() const
{
    // Text widths are fractional: rounded down, the last glyph would not fit.
    const QFontMetricsF text(textFont());
    int w = qCeil(text.horizontalAdvance(m_text));
    int h = qCeil(text.height());
    if (m_action) {
        w += kActionGap + actionWidth();
        h = std::max(h, kActionMin.height());
    }
    // For example, text 100.4 wide with a 64 wide action gives 101 + 12 + 64 + 30 = 207.
    return QSize(w + 2 * kKidToastPadX, h + 2 * kKidToastPadY);
}

QRect KidToast::placement(const QRect &hostRect) const
{
    QSize size = sizeHint();
    // Leaves 12 on each side of a narrow host; the inner max keeps the width from going negative
    // when the host is under 24 wide.
    size.setWidth(std::min(size.width(), std::max(0, hostRect.width() - 24)));
    const int x = hostRect.left() + (hostRect.width() - size.width()) / 2;
    // QRect::bottom() is the last row inside, hence the + 1: in a host 600 high from 0, a toast 40
    // high starts at 600 - 18 - 40 = 542.
    const int y = hostRect.bottom() + 1 - kBottomGap - size.height();
    const QRect wanted(QPoint(x, y), size);
    const OverlayHost *overlay = host();
    return overlay ? overlay->clearPlace(wanted, kBottomGap) : wanted;
}

void KidToast::resizeEvent(QResizeEvent *event)
{
    OverlayEntry::resizeEvent(event);
    if (m_action) {
        const int aw = actionWidth();
        m_action->setGeometry(width() - kKidToastPadX - aw, (height() - kActionMin.height()) / 2, aw,
                              kActionMin.height());
    }
}

QRect KidToast::textRect() const
{
    QRect area = rect().adjusted(kKidToastPadX, kKidToastPadY, -kKidToastPadX, -kKidToastPadY);
    if (m_action)
        area.setRight(m_action->geometry().left() - kActionGap);
    return area;
}

QString KidToast::shownText() const
{
    return QFontMetricsF(textFont()).elidedText(m_text, Qt::ElideRight, textRect().width());
}

void KidToast::paint(QPainter &painter)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kKidToastRadius, kKidToastRadius);
    painter.fillPath(shape, T::kNightFace);
    QPen pen(T::kInk, kKidToastBorder);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half the border (1.25) keeps the
    // whole stroke inside the widget.
    const double inset = kKidToastBorder / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kKidToastRadius - inset,
                            kKidToastRadius - inset);

    painter.setFont(textFont());
    painter.setPen(T::kWhite);
    painter.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
    if (m_action) {
        painter.setFont(actionFont());
        painter.setPen(T::kGold);
        // The action child is a plain QWidget that only takes input; its label is painted here,
        // over its geometry.
        painter.drawText(m_action->geometry(), Qt::AlignCenter, m_actionLabel);
    }
}
