/*
 * Covers the whole host area and paints the list card inside it, so presses beside the card arrive
 * here as well. The labels are painted by the menu itself; the child widgets over them carry the
 * tap, the focus and the semantics. itemRect() serves both, which keeps each label under its
 * widget. A choice goes out through the callback, while Escape and a press outside go through
 * close(), which returns the focus before removing the list.
 */
#include "widgets/select_menu_p.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr qreal kItemHeight = 44;
constexpr qreal kSelectMenuPadX = 8;
constexpr qreal kSelectMenuRadius = 14;
constexpr qreal kSelectMenuBorder = 2;
}  // namespace

SelectMenu::SelectMenu(QStringList labels, int current, QRect anchor, std::function<void(int)> onChoose)
    : OverlayEntry(true)
    , m_labels(std::move(labels))
    , m_current(current)
    , m_anchor(anchor)
    , m_onChoose(std::move(onChoose))
    , m_returnFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("selectMenu"));
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < m_labels.size(); ++i) {
        auto *item = new QWidget(this);
        item->setObjectName(QStringLiteral("selectMenuItem"));
        const auto choose = [this, i] {
            // The copy keeps the callback alive while it runs, even if it deletes this menu.
            // Choosing does not itself call close().
            auto chosen = m_onChoose;
            if (chosen)
                chosen(i);
        };
        new TapHandler(item, choose);
        Semantics::set(item, {.role = QAccessible::MenuItem, .label = m_labels.at(i), .onTap = choose});
        m_items << item;
    }
}

QRect SelectMenu::placement(const QRect &hostRect) const
{
    return hostRect;
}

QRectF SelectMenu::cardRect() const
{
    const qreal h = kItemHeight * m_labels.size() + 2 * kSelectMenuBorder;
    // Opens over the box, moved up as far as needed to stay inside the window.
    qreal top = m_anchor.top();
    // Five items make a card 224 high; with the anchor at 500 in a window of 600, the top moves up
    // to 376. A card taller than the window starts at 0 and runs past the bottom.
    if (top + h > height())
        top = std::max<qreal>(0, height() - h);
    return {qreal(m_anchor.left()), top, qreal(m_anchor.width()), h};
}

QRectF SelectMenu::itemRect(int index) const
{
    const QRectF card = cardRect();
    return {card.left() + kSelectMenuBorder, card.top() + kSelectMenuBorder + index * kItemHeight,
            card.width() - 2 * kSelectMenuBorder, kItemHeight};
}

void SelectMenu::resizeEvent(QResizeEvent *event)
{
    OverlayEntry::resizeEvent(event);
    // The card's top depends on the menu's height, so the items are placed again at each resize.
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(itemRect(i).toAlignedRect());
}

void SelectMenu::mousePressEvent(QMouseEvent *event)
{
    // A press outside the list closes it without a choice.
    if (!cardRect().contains(event->position()))
        close();
    // A press on the card's border ends here too, without closing the list.
    event->accept();
}

void SelectMenu::takeFocus()
{
    // With no current choice (-1) the first item is taken; value() yields null for an index out of
    // range, and the focus then stays where it is.
    if (QWidget *item = m_items.value(std::max(0, m_current)))
        item->setFocus(Qt::TabFocusReason);
}

void SelectMenu::setReturnFocus(QWidget *widget, Qt::FocusReason reason)
{
    m_returnFocus = widget;
    m_returnReason = reason;
}

void SelectMenu::close()
{
    // A second call must not pull the focus back again after the list has gone.
    if (isRemoved())
        return;
    // The focus goes back before the list goes: hiding the focused list
    // would hand it on to the next control (a text field would select all).
    const QPointer<QWidget> back = m_returnFocus;
    // The pointer turns null if that widget was destroyed meanwhile, and a hidden one is passed
    // over.
    if (back && back->isVisible())
        back->setFocus(m_returnReason);
    removeFromOverlay();
}

void SelectMenu::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (m_items.isEmpty())
            return;
        const qsizetype at = m_items.indexOf(focusWidget());
        // Up is a step of one less than the count, which avoids a negative remainder: with four
        // items, 0 goes to (0 + 3) % 4 = 3. Down from 3 wraps to 0.
        const qsizetype step = event->key() == Qt::Key_Down ? 1 : m_items.size() - 1;
        const qsizetype next = at < 0 ? std::max(0, m_current) : (at + step) % m_items.size();
        m_items.at(next)->setFocus(Qt::TabFocusReason);
        return;
    }
    default:
        OverlayEntry::keyPressEvent(event);
    }
}

void SelectMenu::paint(QPainter &painter)
{
    const QRectF card = cardRect();
    const BoxDecoration frame{.color = T::kWhite,
                              .borderColor = AdultPalette::kFrame,
                              .borderWidth = kSelectMenuBorder,
                              .radius = kSelectMenuRadius,
                              .shadows = {BoxShadow{T::kShadow, QPointF(0, 6), 14, 0}}};
    frame.paint(painter, card);
    painter.save();
    // Clipped to the shape inside the border, so the tint of a chosen first or last row follows
    // the rounded corners and leaves the frame uncovered.
    painter.setClipPath(frame.innerShape(card));
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRectF r = itemRect(i);
        if (i == m_current)
            painter.fillRect(r, AdultPalette::kChosen);
        TextPainter text({.text = m_labels.at(i),
                          .style = T::sans(T::Type::body, {.color = T::kText, .weight = 500}),
                          .maxLines = 1,
                          .textScale = media().textScale});
        text.layout(r.width() - 2 * kSelectMenuPadX);
        text.paint(painter, QPointF(r.left() + kSelectMenuPadX, r.center().y() - text.height() / 2));
    }
    painter.restore();
}
