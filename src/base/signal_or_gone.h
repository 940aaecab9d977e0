#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

// Awaits one emission of a signal, for as long as the sender lives:
//
//     const std::optional<quint64> ended = co_await signalOrGone(narrator, &FakeNarrator::utteranceEnded);
//     if (!ended)
//         co_return;  // the narrator is gone
//
// The coroutine resumes with the signal's arguments, or with none when the
// sender is destroyed before it emits (also when it is gone already). QCoro's
// qCoro(sender, &signal) never resumes in that case, so the awaiting frame,
// and every frame that awaits it, would stay suspended with all they hold.
//
// Either way the coroutine resumes from the event loop, never inside the
// emission or the sender's destructor, as qCoro does. The result is a bool
// (emitted or not) for a signal without arguments, the argument itself for
// one, and a tuple for more.
template<class Sender, class Class, class... Args>
requires std::is_base_of_v<QObject, Class> && std::is_base_of_v<Class, Sender>
[[nodiscard]] auto signalOrGone(Sender *sender, void (Class::*signal)(Args...));

namespace signal_or_gone_detail {

template<class... Args>
struct Result
{
    using Value = std::tuple<std::remove_cvref_t<Args>...>;
    using Type = std::optional<Value>;
    static Type from(std::optional<Value> value) { return value; }
};

template<class Arg>
struct Result<Arg>
{
    using Value = std::tuple<std::remove_cvref_t<Arg>>;
    using Type = std::optional<std::remove_cvref_t<Arg>>;
    static Type from(std::optional<Value> value) { return value ? Type(std::get<0>(std::move(*value))) : Type(); }
};

template<>
struct Result<>
{
    using Value = std::tuple<>;
    using Type = bool;
    static Type from(const std::optional<Value> &value) { return value.has_value(); }
};

template<class Class, class... Args>
class Awaiter
{
    using Results = Result<Args...>;

public:
    Awaiter(Class *sender, void (Class::*signal)(Args...))
        : m_sender(sender)
        , m_signal(signal)
    {}
    // Moved only before the wait starts (the coroutine machinery may move it
    // into the frame); the connections made then point at this object.
    Awaiter(Awaiter &&) noexcept = default;
    Awaiter(const Awaiter &) = delete;
    Awaiter &operator=(const Awaiter &) = delete;
    // The receiver goes with the awaiter, and with it every connection and
    // every resumption still queued for it.
    ~Awaiter() = default;

    [[nodiscard]] bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_receiver = std::make_unique<QObject>();
        QObject *receiver = m_receiver.get();
        QObject::connect(
            m_sender.data(), m_signal, receiver,
            [this, waiting](const std::remove_cvref_t<Args> &...args) {
                if (m_resumed)
                    return;
                m_value.emplace(args...);
                resume(waiting);
            },
            Qt::QueuedConnection);
        // Directly, while the sender is being destroyed; the resumption itself
        // waits for the event loop. A queued emission from before is
        // delivered first and wins.
        QObject::connect(m_sender.data(), &QObject::destroyed, receiver, [this, receiver, waiting] {
            QMetaObject::invokeMethod(
                receiver,
                [this, waiting] {
                    if (!m_resumed)
                        resume(waiting);
                },
                Qt::QueuedConnection);
        });
    }

    typename Results::Type await_resume() { return Results::from(std::move(m_value)); }

private:
    void resume(std::coroutine_handle<> waiting)
    {
        m_resumed = true;
        QObject::disconnect(m_receiver.get(), nullptr, nullptr, nullptr);
        if (m_sender)
            QObject::disconnect(m_sender.data(), nullptr, m_receiver.get(), nullptr);
        waiting.resume();
    }

    QPointer<Class> m_sender;
    void (Class::*m_signal)(Args...);
    std::unique_ptr<QObject> m_receiver;
    std::optional<typename Results::Value> m_value;
    bool m_resumed = false;
};

}  // namespace signal_or_gone_detail

template<class Sender, class Class, class... Args>
requires std::is_base_of_v<QObject, Class> && std::is_base_of_v<Class, Sender>
auto signalOrGone(Sender *sender, void (Class::*signal)(Args...))
{
    return signal_or_gone_detail::Awaiter<Class, Args...>(sender, signal);
}
