#pragma once

#include "base/log.h"
#include "base/one_shot.h"

#include <QDebug>

#include <QCoro/QCoroTask>

#include <exception>

// Runs a task that nobody awaits: the one fire-and-forget helper outside the
// interface (work started from a screen runs under TaskGuard instead). What
// it throws is logged as a warning, "<what> failed: <reason>", and dropped
// rather than lost inside a dropped task. Start it by calling and dropping
// the result:
//     detachedTask(refreshBooks(), "refreshing books");
// `ended`, when given, is completed once the task has ended either way, for
// whoever wants to know without taking its failure (see waitAtMost).
inline QCoro::Task<> detachedTask(QCoro::Task<> task, const char *what, Completion ended = {})
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcBase).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcBase).noquote() << what << "failed";
    }
    ended.complete();
}
