#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Runs work on a thread of its own (not the pool: it may block for seconds,
// as a speech service starting does) and completes with its result, or its
// exception, on the awaiting thread. running counts the works not yet ended;
// a work goes on to its end even when nobody awaits it any more, and its
// result is then destroyed on its thread.
template<typename Result>
QCoro::Task<Result> onOwnThread(std::function<Result()> work, std::atomic<int> *running, QString name)
{
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto ended = std::make_shared<QPromise<void>>();
    QFuture<void> done = ended->future();
    ended->start();
    ++*running;
    QThread *worker = QThread::create([work = std::move(work), outcome, ended, running] {
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        --*running;
        ended->finish();
    });
    worker->setObjectName(name);
    // The thread object goes once the worker has ended, whoever still waits.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}
