/*
 * Waits for a widget's next show event through an event filter, then runs the callback once from
 * the event loop and disposes of the watcher.
 */
#include "ui/after_first_show.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class FirstShowWatcher : public QObject
{
public:
    FirstShowWatcher(QWidget *widget, std::function<void()> fn)
        : QObject(widget)
        , m_fn(std::move(fn))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_fired) {
            m_fired = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The callback moves to a local because it may destroy the widget, and with it
                    // this watcher; nothing touches members after the call.
                    auto fn = std::move(m_fn);
                    deleteLater();
                    if (fn)
                        fn();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_fn;
    bool m_fired = false;
};

}  // namespace

void runAfterFirstShow(QWidget *widget, std::function<void()> fn)
{
    if (!widget || !fn)
        return;
    // The widget owns the watcher, so destroying it also drops a queued call.
    new FirstShowWatcher(widget, std::move(fn));
}
