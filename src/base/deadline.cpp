#include "base/deadline.h"

#include "base/clock.h"
#include "base/detached_task.h"
#include "base/one_shot.h"

#include <QObject>

QCoro::Task<bool> waitAtMost(QCoro::Task<> task, int ms, const char *what)
{
    // Woken by whichever comes first: the task's end or the time; the later
    // one finds it set and does nothing.
    Completion woken;
    detachedTask(std::move(task), what, woken);
    if (woken.isComplete())
        co_return true;
    // The timer is bound to this wait's frame, so it never outlives `late`.
    QObject waiting;
    bool late = false;
    Clock::instance().singleShot(ms, &waiting, [woken, &late]() mutable {
        late = true;
        woken.complete();
    });
    co_await woken;
    co_return !late;
}
