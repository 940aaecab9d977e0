#pragma once

#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

// Keyboard use of the story screen's own painted controls (cards, the prompt
// line): Enter, Return and Space act like a tap while the control has the
// focus, and a focused control draws an amber ring.
namespace StoryFocus {

// Installs the key handling (act runs on Enter, Return or Space) and a
// repaint whenever the control gains or loses the focus.
void makeActivatable(QWidget *widget, std::function<void()> act);
// The focus ring inside rect.
void paintRing(QPainter &painter, const QRectF &rect, qreal radius);

}  // namespace StoryFocus
