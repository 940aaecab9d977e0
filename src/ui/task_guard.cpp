/*
 * Awaits a task for the interface and turns an exception from it into a toast or a log line, so
 * that the caller of run() gets true or false instead. The toast text comes from the first source
 * that has one: the offline text, the call's own message, the added presenters, then the standard
 * one. The presenters live in one process-wide store, which registration fills and messageOf()
 * reads.
 */
#include "ui/task_guard.h"

#include "base/log.h"
#include "ui/kid_toast.h"
#include "ui/snack_bar.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

struct TaskGuardPresenters
{
    std::vector<TaskGuard::Presenter> added;
    TaskGuard::Presenter standard;
    TaskGuard::OfflineTest offline;
};

TaskGuardPresenters &presenters()
{
    static TaskGuardPresenters all;
    return all;
}

// The exception behind the pointer is reached by rethrowing it, so error must not be null; run()
// passes what it has just caught.
QString describeTaskFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Clears the busy state on every way out of the guarded coroutine.
struct TaskGuardBusyScope
{
    // Held weakly: the widget may be deleted while the task is awaited, and busy(false) is then
    // skipped.
    QPointer<QWidget> context;
    std::function<void(bool)> busy;
    TaskGuardBusyScope(QWidget *c, std::function<void(bool)> b)
        : context(c)
        , busy(std::move(b))
    {
        if (busy)
            busy(true);
    }
    ~TaskGuardBusyScope()
    {
        if (busy && context)
            busy(false);
    }
};

}  // namespace

void TaskGuard::addPresenter(Presenter presenter)
{
    presenters().added.push_back(std::move(presenter));
}

void TaskGuard::setStandardPresenter(Presenter presenter, OfflineTest offline)
{
    presenters().standard = std::move(presenter);
    presenters().offline = std::move(offline);
}

void TaskGuard::clearPresenters()
{
    presenters().added.clear();
}

std::optional<QString> TaskGuard::messageOf(std::exception_ptr error)
{
    const TaskGuardPresenters &all = presenters();
    // Newest first: with A added before B, B is asked first and A only if B returns nullopt.
    for (auto it = all.added.rbegin(); it != all.added.rend(); ++it) {
        if (auto text = (*it)(error))
            return text;
    }
    if (all.standard)
        return all.standard(error);
    return std::nullopt;
}

namespace {
bool isOfflineFailure(std::exception_ptr error)
{
    const TaskGuardPresenters &all = presenters();
    // Until a test is registered, no failure counts as offline.
    return all.offline && all.offline(error);
}
}  // namespace

void TaskGuard::showToast(QWidget *context, ToastStyle style, const QString &text)
{
    if (!context)
        return;
    if (style == ToastStyle::kid)
        showKidToast(context, text);
    else
        adultToast(context, text);
}

QCoro::Task<bool> TaskGuard::run(QWidget *context, QCoro::Task<> task, Options options)
{
    QPointer<QWidget> guard(context);
    TaskGuardBusyScope busy(context, options.busy);
    std::exception_ptr error;
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    std::optional<QString> text;
    if (options.whenOffline && isOfflineFailure(error))
        text = options.whenOffline;
    // A callback that returns nullopt leaves text empty, so the presenters still get their turn.
    if (!text && options.message)
        text = options.message(error);
    if (!text)
        text = messageOf(error);
    if (text) {
        // A failure with a known text whose context is gone is neither shown nor logged.
        if (guard)
            showToast(guard, options.toast, *text);
    } else {
        qCWarning(lcUi).noquote() << "Dropped a failure of a background task:" << describeTaskFailure(error);
    }
    co_return false;
}

void TaskGuard::launch(QWidget *context, QCoro::Task<> task, Options options)
{
    // run() never throws; dropping its handle lets it finish on its own.
    auto running = run(context, std::move(task), std::move(options));
    Q_UNUSED(running);
}
