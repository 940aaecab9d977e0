/*
 * Wraps a frameless, transparent QLineEdit in a painted body with an icon disc and a label tag.
 * The line edit handles text and focus; its focus events reach the field through an event filter
 * and ask for a rebuild, which repaints the border. build() pushes the props and font into the
 * line edit, then reserves paint room outside the box and calls place(). bodyRect() and tagRect()
 * are the shared geometry: painting, child placement and overflow all start from them, so a change
 * there moves everything together.
 */
#include "widgets/kid_field.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "widgets/preferred_size.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kTagPadY = 2;

BoxDecoration tagDecoration(const QColor &color)
{
    return T::sticker(color, 2, 100, {.borderW = 2, .ledge = T::kTan});
}

// build() measures the overflow with the focused variant, so the reserved room doesn't change with
// focus.
BoxDecoration bodyDecoration(bool focused)
{
    return BoxDecoration{.gradient = Gradient::vertical(T::kFieldTop, T::kCreamFace),
                         .borderColor = focused ? T::kAccent : T::kInk,
                         .borderWidth = focused ? 3.5 : 2.5,
                         .radius = 20,
                         .shadows = {BoxShadow{T::kTan, QPointF(0, 4), 0, 0},
                                     BoxShadow{T::kShadow, QPointF(0, 10), 14, 0}}};
}

}  // namespace

KidField::KidField(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_edit(new QLineEdit(this))
{
    m_edit->setObjectName(QStringLiteral("kidFieldInput"));
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    QPalette palette = m_edit->palette();
    // A clear base lets the body painted by the field show through behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::kText);
    palette.setColor(QPalette::PlaceholderText, T::withAlpha(T::kMuted, int(0.75 * 255)));
    palette.setColor(QPalette::Highlight, T::kViolet);
    m_edit->setPalette(palette);
    m_edit->setAutoFillBackground(false);
    // textChanged also fires when code sets the text, so onChanged hears about those changes too.
    // The callback is looked up at each change, so one replaced by setProps() takes effect at
    // once.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_props.onChanged)
            m_props.onChanged(text);
    });
    // Giving focus to the field puts the cursor in the line edit.
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_trailing = m_props.trailing;
    if (m_trailing)
        m_trailing->setParent(this);
    requestBuild();
}

// A different trailing widget, or null, deletes the old one, so callers must not use the old
// pointer afterwards; passing the same pointer keeps it. The line edit and its text stay.
void KidField::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    if (old.trailing != m_props.trailing) {
        delete m_trailing.data();
        m_trailing = m_props.trailing;
        if (m_trailing) {
            m_trailing->setParent(this);
            // setParent() hides a widget, and a field already on screen won't show it again by
            // itself.
            m_trailing->show();
        }
    }
    updateGeometry();
    requestBuild();
}

bool KidField::phone() const
{
    return layoutOf(this) == DeviceLayout::phone;
}

bool KidField::focused() const
{
    return m_edit->hasFocus();
}

// A scale of 1.3 gives 19.5 and keeps the tag on the edge; 1.4 gives 21 and moves it above the
// body.
bool KidField::largeText() const
{
    return media().textScale * 15 > 20;
}

QSizeF KidField::tagSize() const
{
    // paint() must lay the label out with this same style and scale, or the text no longer fits
    // the tag.
    TextPainter tp({.text = m_props.label,
                    .style = T::fun(phone() ? T::Type::small : T::Type::body, {.color = T::kInk, .height = 1.15}),
                    .maxLines = 1,
                    .textScale = media().textScale});
    tp.layout();
    const qreal padX = phone() ? 9 : 11;
    return {tp.width() + 2 * padX, tp.height() + 2 * kTagPadY};
}

// With large text and a tag 30 high the body starts at 34 + 30 + 6 = 70; otherwise it starts at 0.
// It takes the remaining height but never less than 64, even if that runs past the widget's
// bottom.
QRectF KidField::bodyRect() const
{
    const qreal top = largeText() ? kSpaceAboveTag + tagSize().height() + kTagGap : 0;
    return QRectF(0, top, width(), std::max<qreal>(kBodyMinHeight, height() - top));
}

QRectF KidField::tagRect() const
{
    const QSizeF tag = tagSize();
    if (largeText())
        return QRectF(QPointF(0, kSpaceAboveTag), tag);
    // The negative top puts the tag partly outside the widget, which is why build() has to reserve
    // overflow for it.
    return QRectF(QPointF(kTagLeft, -kTagRise), tag);
}

QColor KidField::borderColor() const
{
    return bodyDecoration(focused()).borderColor;
}

qreal KidField::borderWidth() const
{
    return bodyDecoration(focused()).borderWidth;
}

QSize KidField::sizeHint() const
{
    const qreal top = largeText() ? kSpaceAboveTag + tagSize().height() + kTagGap : 0;
    // The font height plus 24 is the line edit's height in place(); the other 12 leaves 6 above
    // and below it. A font 30 high gives 66, which beats the minimum of 64.
    const qreal line = QFontMetricsF(m_edit->font()).height() + 24 + 12;
    return {320, qCeil(top + std::max(kBodyMinHeight, line))};
}

QSize KidField::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

void KidField::build()
{
    Semantics::set(this, {.role = QAccessible::EditableText, .label = m_props.label, .excludeChildren = false});
    m_edit->setAccessibleName(m_props.label);
    // The font has to be set before updateGeometry() and place() below, as the size hint and the
    // line edit's height are both measured from it.
    m_edit->setFont(T::sans(phone() ? T::Type::subtitle : T::Type::title, {.color = T::kText, .weight = 800})
                        .font(media().textScale));
    m_edit->setPlaceholderText(m_props.hint);
    m_edit->setInputMethodHints(m_props.keyboardType);
    m_edit->setValidator(m_props.validator);
    m_edit->setMaxLength(m_props.maxLength);

    // The tag over the top edge and both decorations' shadows paint outside the box.
    const QRectF tag = tagRect();
    // Joins the outer bounds of body and tag, then turns whatever sticks out of the widget into
    // margins, rounded up so that no part of a pixel is lost.
    QRectF reach = QRectF(rect()).marginsAdded(bodyDecoration(true).overflow());
    reach |= tag.marginsAdded(tagDecoration(m_props.color).overflow());
    setOverflow(QMargins(qCeil(-reach.left()), qCeil(-reach.top()), qCeil(reach.right() - width()),
                         qCeil(reach.bottom() - height())));
    updateGeometry();
    place();
    markNeedsPaint();
}

// Text starts after the disc: at 10 + 44 + 10 = 64 on phones, 68 otherwise. On a phone field 320
// wide without a trailing widget it ends at 306, so the line edit gets 242. A trailing widget
// moves the end left by its own width and 6.
void KidField::place()
{
    const QRectF body = bodyRect();
    const qreal left = phone() ? 10 : 14;
    const qreal right = m_trailing ? 6 : (phone() ? 14 : 18);
    qreal x = left + kDisc + 10;
    qreal end = body.width() - right;
    if (m_trailing) {
        const QSize hint = preferredSize(m_trailing);
        end -= hint.width();
        m_trailing->setGeometry(
            QRectF(end, body.center().y() - hint.height() / 2.0, hint.width(), hint.height()).toRect());
    }
    const qreal lineH = QFontMetricsF(m_edit->font()).height() + 24;
    m_edit->setGeometry(QRectF(x, body.center().y() - lineH / 2, std::max<qreal>(0, end - x), lineH).toRect());
}

void KidField::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The overflow is measured from the widget's size, so it needs a new build as well as the new
    // child positions.
    requestBuild();
    place();
}

bool KidField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        requestBuild();
    return Widget::eventFilter(watched, event);
}

void KidField::paint(QPainter &painter)
{
    const QRectF body = bodyRect();
    bodyDecoration(focused()).paint(painter, body);

    // Must match the left inset in place(), which starts the text 10 after the disc.
    const qreal left = phone() ? 10 : 14;
    const QRectF disc(left, body.center().y() - kDisc / 2, kDisc, kDisc);
    BoxDecoration{.color = m_props.color, .borderColor = T::kInk, .borderWidth = 2.5, .radius = kDisc / 2}.paint(
        painter, disc);
    const QSizeF icon = KidIcon::boxSize(m_props.icon, 22);
    KidIcon::paintIcon(painter, m_props.icon, 22, T::kInk,
                       disc.center() - QPointF(icon.width() / 2, icon.height() / 2));

    // Painted after the body because it covers part of the body's top edge.
    const QRectF tag = tagRect();
    tagDecoration(m_props.color).paint(painter, tag);
    TextPainter tp({.text = m_props.label,
                    .style = T::fun(phone() ? T::Type::small : T::Type::body, {.color = T::kInk, .height = 1.15}),
                    .maxLines = 1,
                    .textScale = media().textScale});
    tp.layout();
    tp.paint(painter, QPointF(tag.center().x() - tp.width() / 2, tag.center().y() - tp.height() / 2));
}
