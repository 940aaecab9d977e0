/*
 * Gives a control keyboard activation and draws a focus ring. makeActivatable() attaches an event
 * filter that requests a repaint on focus changes and a key handler that calls the action;
 * paintRing() draws the ring itself.
 */
#include "widgets/story_focus.h"

#include "theme/tokens.h"
#include "ui/key_handler.h"
#include "ui/widget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Repaints a control when it gains or loses the focus, so its ring follows.
class StoryFocusRepaint : public QObject
{
public:
    explicit StoryFocusRepaint(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (auto *painted = qobject_cast<Widget *>(watched))
                painted->markNeedsPaint();
            else if (auto *plain = qobject_cast<QWidget *>(watched))
                plain->update();
        }
        // Never consumes the event, so the control still handles its focus change.
        return false;
    }
};
constexpr qreal kStoryFocusWidth = 3;

}  // namespace

namespace StoryFocus {

void makeActivatable(QWidget *widget, std::function<void()> act)
{
    new StoryFocusRepaint(widget);
    KeyHandler::install(widget, [widget, act = std::move(act)](const QKeyEvent &event) {
        const int key = event.key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        // The policy is read at each press, so a control switched to take no focus leaves the key
        // unhandled from then on.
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
    painter.setPen(QPen(T::kSun, kStoryFocusWidth));
    // Half of the 3 wide pen falls on each side of the path, so an inset of 1.5 keeps the ring
    // inside rect.
    const qreal inset = kStoryFocusWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

}  // namespace StoryFocus
