#pragma once

#include <QCoro/QCoroTask>

// Awaits a task for at most `ms` on the project clock; true when it ended in
// that time. The task starts at once and runs to its end either way (the
// deadline only stops the waiting), as a detachedTask: what it throws is
// logged under `what` and dropped. The one way to wait with a deadline.
//     co_await waitAtMost(DeviceVoice::init(), 2000, "the system voice's start");
QCoro::Task<bool> waitAtMost(QCoro::Task<> task, int ms, const char *what);
