/*
 * Draws a tick box beside a text label and reports a wish to change it, without changing its own
 * state. A tap, Space and the accessibility action all end in flip(), which passes the opposite of
 * the current value to onChanged. The tick changes only when the owner answers with setProps(),
 * which refreshes the label, the announced state and the picture together.
 */
#include "screens/onboarding/consent_check.h"

#include "ui/semantics.h"
#include "widgets/text_block.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kBox = 26;
constexpr qreal kGap = 10;
const QColor kInk(0x2A, 0x1B, 0x38);
const QColor kTicked(0xFF, 0x9F, 0x43);
}  // namespace

ConsentCheck::ConsentCheck(Props props, QWidget *parent)
    : Pressable(0, parent)
    , m_props(std::move(props))
    , m_label(new TextBlock({.text = m_props.label, .style = TextStyle{.size = 15, .color = kInk, .weight = 600}},
                            this))
{
    setFocusPolicy(Qt::StrongFocus);
    // The label covers the area right of the box, so it lets the mouse through: a tap on the words
    // then reaches this widget.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setOnTap([this] { flip(); });
    describe();
}

void ConsentCheck::describe()
{
    Semantics::set(this, {.role = QAccessible::CheckBox,
                          .label = m_props.label,
                          .toggled = m_props.checked,
                          .onTap = [this] { flip(); }});
}

void ConsentCheck::setProps(Props props)
{
    m_props = std::move(props);
    m_label->setText(m_props.label);
    // The announced state is a copy taken from m_props, so this has to follow the assignment
    // above.
    describe();
    update();
}

QRectF ConsentCheck::boxRect() const
{
    return QRectF(0, 2, kBox, kBox);
}

QSize ConsentCheck::sizeHint() const
{
    const QSize label = m_label->sizeHint();
    return QSize(int(kBox + kGap) + label.width(), std::max(int(kBox) + 4, label.height()));
}

int ConsentCheck::heightForWidth(int width) const
{
    // Of a width of 200 the label gets 164. A label that gives no height for a width falls back to
    // its size hint, and the result is at least 30.
    const int labelHeight = m_label->heightForWidth(std::max(1, width - int(kBox + kGap)));
    return std::max(int(kBox) + 4, labelHeight > 0 ? labelHeight : m_label->sizeHint().height());
}

void ConsentCheck::resizeEvent(QResizeEvent *event)
{
    Pressable::resizeEvent(event);
    const int x = int(kBox + kGap);
    m_label->setGeometry(x, 3, std::max(1, width() - x), std::max(1, height() - 3));
}

void ConsentCheck::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out, as a held Space would otherwise flip the box over and over.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        flip();
        return;
    }
    Pressable::keyPressEvent(event);
}

void ConsentCheck::flip()
{
    if (m_props.onChanged)
        m_props.onChanged(!m_props.checked);
}

void ConsentCheck::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the stroke inside the
    // 26 px box.
    const QRectF box = boxRect().adjusted(1, 1, -1, -1);
    painter.setPen(QPen(kInk, 2));
    painter.setBrush(m_props.checked ? kTicked : QColor(Qt::white));
    painter.drawRoundedRect(box, 7, 7);
    if (m_props.checked) {
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.3);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
}
