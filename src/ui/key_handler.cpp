/*
 * Offers a widget's key presses to a callback through an event filter, before the widget itself
 * handles them, and can give the widget focus once shown.
 */
#include "ui/key_handler.h"

#include "ui/after_first_show.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

KeyHandler::KeyHandler(QWidget *target, Handler handler)
    : QObject(target)
    , m_handler(std::move(handler))
{
    // The handler is also the target's child, so it lasts as long as the target does.
    target->installEventFilter(this);
}

KeyHandler *KeyHandler::install(QWidget *target, Handler handler, bool takeFocusOnFirstShow)
{
    auto *keys = new KeyHandler(target, std::move(handler));
    if (takeFocusOnFirstShow) {
        // A focus policy the widget already has is kept.
        if (target->focusPolicy() == Qt::NoFocus)
            target->setFocusPolicy(Qt::StrongFocus);
        QPointer<QWidget> guard(target);
        runAfterFirstShow(target, [guard] {
            if (guard)
                guard->setFocus(Qt::OtherFocusReason);
        });
    }
    return keys;
}

std::optional<QChar> KeyHandler::digitOf(const QKeyEvent &event)
{
    const QString text = event.text();
    // Judged by the typed text, so keypad digits count and a shifted digit key that types "!" does
    // not.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9')
        return text.at(0);
    return std::nullopt;
}

bool KeyHandler::isDeleteKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
}

bool KeyHandler::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (event->type() != QEvent::KeyPress || !m_enabled || !m_handler)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat())
        return false;
    return m_handler(*key);
}
