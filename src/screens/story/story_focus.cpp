/*
 * Gives a widget keyboard activation through Return, Enter and Space, and paints a rounded focus
 * outline. The two are independent, so a widget that wants both asks for each.
 */
#include "screens/story/story_focus.h"

#include "ui/key_handler.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

const QColor kStoryFocusRing(0xFF, 0xD8, 0x6B);
constexpr qreal kStoryFocusWidth = 3;

}  // namespace

namespace StoryFocus {

void makeActivatable(QWidget *widget, std::function<void()> act)
{
    KeyHandler::install(widget, [widget, act = std::move(act)](const QKeyEvent &event) {
        const int key = event.key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        // Read at each key press, so a widget that is switched to Qt::NoFocus later stops
        // activating without a new install.
        if (widget->focusPolicy() == Qt::NoFocus)
            return false;
        act();
        return true;
    });
}

void paintRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kStoryFocusRing, kStoryFocusWidth));
    // A pen is centred on its path: half of 3, so 1.5 per side, keeps the stroke inside rect.
    const qreal inset = kStoryFocusWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

}  // namespace StoryFocus
