/*
 * Lays out eleven keys on a grid of three columns and four rows, and brings taps and hardware key
 * events to the same two callbacks. The constructor makes the keys once; each build() then hands
 * them fresh props and places. Taps are switched off by giving the keys no onTap, while
 * handleKey() tests the same two flags itself, as keyboard input does not pass through the keys.
 */
#include "widgets/pin_pad.h"

#include "ui/input_settle.h"
#include "ui/key_handler.h"
#include "widgets/pin_key_p.h"

#include <QKeyEvent>
#include <QtMath>

namespace {
const QString kDeleteLabel = QStringLiteral("删除");
}

PinPad::PinPad(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("pinPad"));
    // The remainder turns the tenth key into "0", so index 9 holds "0" and index 10 the delete
    // key. build() addresses the keys by these positions.
    for (int i = 1; i <= 10; ++i)
        m_keys.append(new PinKey({.label = QString::number(i % 10)}, this));
    m_keys.append(new PinKey({.label = kDeleteLabel, .icon = KI::back}, this));
    m_keysIn = KeyHandler::install(
        this, [this](const QKeyEvent &event) { return handleKey(event); }, true);
    setFocusPolicy(Qt::StrongFocus);
    // A parent types a code at once: every key made once the pad shows counts.
    InputSettle::setPace(this, InputSettle::Pace::immediate);
    requestBuild();
    ensureBuilt();
}

void PinPad::setProps(Props props)
{
    m_props = std::move(props);
    // The size follows at once, so the page around is laid out with it
    // before it paints (the keys follow in build()).
    setFixedSize(sizeHint());
    requestBuild();
}

PinKey *PinPad::key(const QString &label) const
{
    for (PinKey *k : m_keys) {
        if (k->props().label == label)
            return k;
    }
    return nullptr;
}

QRectF PinPad::cell(int row, int column) const
{
    const qreal step = m_props.keySize + m_props.gap;
    return {column * step, row * step, m_props.keySize, m_props.keySize};
}

QRectF PinPad::emptyCell() const
{
    return cell(3, 0);
}

QSize PinPad::sizeHint() const
{
    // Three keys and two gaps across, four and three down, rounded up so nothing is cut: the
    // defaults give 217.6 × 294.4, hence 218 × 295.
    return QSize(qCeil(3 * m_props.keySize + 2 * m_props.gap), qCeil(4 * m_props.keySize + 3 * m_props.gap));
}

void PinPad::build()
{
    setFixedSize(sizeHint());
    const bool enabled = m_props.enabled && !m_props.locked;
    const bool faded = m_props.locked;
    // Depends on the lock alone: a pad with enabled off stays focusable.
    setFocusPolicy(m_props.locked ? Qt::NoFocus : Qt::StrongFocus);
    for (int i = 0; i < 10; ++i) {
        const QString digit = QString::number((i + 1) % 10);
        std::function<void()> onTap;
        if (enabled)
            onTap = [this, digit] {
                if (m_props.onDigit)
                    m_props.onDigit(digit);
            };
        m_keys[i]->setProps({.label = digit, .size = m_props.keySize, .onTap = onTap, .faded = faded});
        // Index 5, the "6", lands in row 1, column 2; "0" skips the empty cell.
        const QRectF place = i < 9 ? cell(i / 3, i % 3) : cell(3, 1);
        m_keys[i]->setGeometry(place.toRect());
    }
    std::function<void()> onDelete;
    if (enabled)
        onDelete = [this] {
            if (m_props.onDelete)
                m_props.onDelete();
        };
    m_keys[10]->setProps(
        {.label = kDeleteLabel, .size = m_props.keySize, .onTap = onDelete, .icon = KI::back, .faded = faded});
    m_keys[10]->setGeometry(cell(3, 2).toRect());
    for (PinKey *k : m_keys)
        k->ensureBuilt();
}

bool PinPad::handleKey(const QKeyEvent &event)
{
    if (!m_props.enabled || m_props.locked)
        return false;
    if (const auto digit = KeyHandler::digitOf(event)) {
        if (m_props.onDigit)
            m_props.onDigit(QString(*digit));
        // Counts as handled even when no callback is set.
        return true;
    }
    if (KeyHandler::isDeleteKey(event)) {
        if (m_props.onDelete)
            m_props.onDelete();
        return true;
    }
    return false;
}
