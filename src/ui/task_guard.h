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
    // Shown instead of the message for a failure the standard presenter
    // calls offline (no connection, time-out), where a screen asks for it.
    std::optional<QString> whenOffline;
    // A per-call message override tried before the presenters; nullopt falls through.
    std::function<std::optional<QString>(std::exception_ptr)> message;
};

// Runs coroutines started from the interface. Nothing is thrown into the
// event loop: a failure whose text a presenter knows becomes a toast of that
// text in the given style (the application registers its backend error as the
// standard presenter); anything else is logged and dropped. The busy callback hears true at the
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
    using Presenter = std::function<std::optional<QString>(std::exception_ptr)>;
    // Whether an exception means "offline" (see Options::whenOffline).
    using OfflineTest = std::function<bool(std::exception_ptr)>;
    // Later presenters are tried first, the standard one last.
    static void addPresenter(Presenter presenter);
    template<class E>
    static void presentErrors(std::function<QString(const E &)> message)
    {
        addPresenter(presenterFor<E>(std::move(message)));
    }
    // The standard presenter: the application's own error type, and which of
    // its errors mean offline. Set once by the application layer at load;
    // clearPresenters() keeps it.
    static void setStandardPresenter(Presenter presenter, OfflineTest offline);
    template<class E>
    static void presentStandardErrors(std::function<QString(const E &)> message, std::function<bool(const E &)> offline)
    {
        setStandardPresenter(presenterFor<E>(std::move(message)), [offline](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const E &e) {
                return offline(e);
            } catch (...) {
                return false;
            }
        });
    }
    // Removes the added presenters (the standard one stays).
    static void clearPresenters();

    // The text the presenters make of an error, if any.
    [[nodiscard]] static std::optional<QString> messageOf(std::exception_ptr error);
    static void showToast(QWidget *context, ToastStyle style, const QString &text);

    TaskGuard() = delete;

private:
    template<class E>
    static Presenter presenterFor(std::function<QString(const E &)> message)
    {
        return [message](std::exception_ptr error) -> std::optional<QString> {
            try {
                std::rethrow_exception(error);
            } catch (const E &e) {
                return message(e);
            } catch (...) {
                return std::nullopt;
            }
        };
    }
};
