#include "ui/task_guard.h"

#include "data/api_error.h"
#include "ui/kid_toast.h"
#include "ui/snack_bar.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

std::vector<TaskGuard::Presenter> &presenters()
{
    static std::vector<TaskGuard::Presenter> list;
    return list;
}

QString describe(std::exception_ptr error)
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
struct BusyScope
{
    QPointer<QWidget> context;
    std::function<void(bool)> busy;
    BusyScope(QWidget *c, std::function<void(bool)> b)
        : context(c)
        , busy(std::move(b))
    {
        if (busy)
            busy(true);
    }
    ~BusyScope()
    {
        if (busy && context)
            busy(false);
    }
};

}  // namespace

void TaskGuard::addPresenter(Presenter presenter)
{
    presenters().push_back(std::move(presenter));
}

void TaskGuard::clearPresenters()
{
    presenters().clear();
}

std::optional<QString> TaskGuard::messageOf(std::exception_ptr error)
{
    for (auto it = presenters().rbegin(); it != presenters().rend(); ++it) {
        if (auto text = (*it)(error))
            return text;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
}

namespace {
bool isOffline(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.status() == 0;
    } catch (...) {
        return false;
    }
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
    BusyScope busy(context, options.busy);
    std::exception_ptr error;
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    std::optional<QString> text;
    if (options.whenOffline && isOffline(error))
        text = options.whenOffline;
    if (!text && options.message)
        text = options.message(error);
    if (!text)
        text = messageOf(error);
    if (text) {
        if (guard)
            showToast(guard, options.toast, *text);
    } else {
        qWarning().noquote() << "Dropped a failure of a background task:" << describe(error);
    }
    co_return false;
}

void TaskGuard::launch(QWidget *context, QCoro::Task<> task, Options options)
{
    // run() never throws; dropping its handle lets it finish on its own.
    auto running = run(context, std::move(task), std::move(options));
    Q_UNUSED(running);
}
