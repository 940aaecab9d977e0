#pragma once

#include "data/api_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>

// Runs coroutines to their end from a test: the event loop spins (with a
// watchdog of real time, never a sleep) until the task finished, and its
// ApiError or other exception is kept for the test to compare.
struct TaskOutcome
{
    bool done = false;
    std::optional<ApiError> error;
    QString otherError;  // what() of any other exception

    [[nodiscard]] bool ok() const { return done && !error && otherError.isEmpty(); }
    [[nodiscard]] QString describe() const
    {
        if (!done)
            return QStringLiteral("not finished");
        if (error)
            return error->toString();
        if (!otherError.isEmpty())
            return QStringLiteral("exception: ") + otherError;
        return QStringLiteral("ok");
    }
};

namespace task_outcome_detail {
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskOutcome> out, std::shared_ptr<std::optional<T>> value)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (const ApiError &e) {
        out->error = e;
    } catch (const std::exception &e) {
        out->otherError = QString::fromUtf8(e.what());
    }
    out->done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::shared_ptr<TaskOutcome> out)
{
    try {
        co_await std::move(task);
    } catch (const ApiError &e) {
        out->error = e;
    } catch (const std::exception &e) {
        out->otherError = QString::fromUtf8(e.what());
    }
    out->done = true;
}
}  // namespace task_outcome_detail

// A task started now and left running while the test drives the loop.
class RunningTask
{
public:
    explicit RunningTask(QCoro::Task<> task)
        : m_out(std::make_shared<TaskOutcome>())
        , m_task(task_outcome_detail::captureVoid(std::move(task), m_out))
    {}
    bool wait(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return m_out->done; }, timeoutMs);
    }
    [[nodiscard]] bool done() const { return m_out->done; }
    [[nodiscard]] const TaskOutcome &outcome() const { return *m_out; }

private:
    std::shared_ptr<TaskOutcome> m_out;
    QCoro::Task<> m_task;
};

inline TaskOutcome runTask(QCoro::Task<> task, int timeoutMs = 5000)
{
    RunningTask running(std::move(task));
    if (!running.wait(timeoutMs))
        qWarning("task did not finish within %d ms", timeoutMs);
    return running.outcome();
}

// The value of a task that yields one (none when it failed; see outcome).
template<typename T>
std::optional<T> runTaskFor(QCoro::Task<T> task, TaskOutcome *outcome = nullptr, int timeoutMs = 5000)
{
    auto out = std::make_shared<TaskOutcome>();
    auto value = std::make_shared<std::optional<T>>();
    auto runner = task_outcome_detail::capture(std::move(task), out, value);
    if (!QTest::qWaitFor([&] { return out->done; }, timeoutMs))
        qWarning("task did not finish within %d ms", timeoutMs);
    if (outcome)
        *outcome = *out;
    return *value;
}
