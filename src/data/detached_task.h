#pragma once

#include "data/api_error.h"

#include <QDebug>

#include <QCoro/QCoroTask>

#include <exception>

// Runs a task that nobody awaits. What it throws is logged here rather than
// lost inside a dropped task. Start it by calling and dropping the result:
//     detachedTask(refreshBooks(), "refreshing books");
inline QCoro::Task<> detachedTask(QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const ApiError &e) {
        qWarning().noquote() << what << "failed:" << e.toString();
    } catch (const std::exception &e) {
        qWarning().noquote() << what << "failed:" << e.what();
    }
}
