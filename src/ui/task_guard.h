#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

enum class ToastStyle { kid, adult };

// How TaskGuard reports (defaults: kid toast, no busy callback).
struct TaskGuardOptions
{
    ToastStyle toast = ToastStyle::kid;
    std::function<void(bool busy)> busy;
    // Shown instead of the message for an ApiError of status 0 (no
    // connection, time-out), where a screen asks for it.
    std::optional<QString> whenOffline;
    // A per-call message override tried before the presenters; nullopt falls through.
    std::function<std::optional<QString>(std::exception_ptr)> message;
};

// Runs coroutines started from the interface. Nothing is thrown into the
// event loop: an ApiError becomes a toast of its message in the given style
// (so does a failure whose text an added presenter knows); anything else is
// logged and dropped. The busy callback hears true at the
// start and false at the end, on every path, unless the context is gone.
// The toast is skipped when the context widget is gone by then.
class TaskGuard
{
public:
    using Options = TaskGuardOptions;

    // Fire and forget; the task has already started running (tasks are eager).
    static void launch(QWidget *context, QCoro::Task<> task, Options options = {});
    // The awaitable form: co_await guarded(…) inside another coroutine.
    static QCoro::Task<bool> run(QWidget *context, QCoro::Task<> task, Options options = {});

    // Turns an exception into toast text, or nullopt when it is not its kind.
    // ApiError is known without one.
    using Presenter = std::function<std::optional<QString>(std::exception_ptr)>;
    // Later presenters are tried first.
    static void addPresenter(Presenter presenter);
    template <class E>
    static void presentErrors(std::function<QString(const E &)> message)
    {
        addPresenter([message](std::exception_ptr error) -> std::optional<QString> {
            try {
                std::rethrow_exception(error);
            } catch (const E &e) {
                return message(e);
            } catch (...) {
                return std::nullopt;
            }
        });
    }
    // Removes the added presenters (ApiError stays known).
    static void clearPresenters();

    // The text the presenters make of an error, if any.
    [[nodiscard]] static std::optional<QString> messageOf(std::exception_ptr error);
    static void showToast(QWidget *context, ToastStyle style, const QString &text);

    TaskGuard() = delete;
};
