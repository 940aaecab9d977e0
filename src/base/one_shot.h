#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A value set once that any number of coroutines await and callbacks follow,
// while one producer computes it: the caches hand one pending download to
// every caller of a key, the story engine orders its spoken lines by them.
// Copies share one state. Awaiting a set one continues at once with the value;
// set() resumes the waiters and runs the callbacks in the order they arrived,
// in the caller's stack, so a producer finishes its own bookkeeping first.
// Later set() calls do nothing.
template<typename T>
class OneShot
{
    struct State
    {
        std::optional<T> value;
        std::vector<std::function<void()>> waiters;
    };

public:
    OneShot()
        : m_state(std::make_shared<State>())
    {}

    void set(T value)
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        // Keep the state alive even if a resumed waiter drops the last copy.
        const std::shared_ptr<State> state = m_state;
        auto waiters = std::exchange(state->waiters, {});
        for (auto &waiter : waiters)
            waiter();
    }

    [[nodiscard]] bool isSet() const { return m_state->value.has_value(); }
    // Whether both refer to the same value.
    [[nodiscard]] bool sameAs(const OneShot &other) const { return m_state == other.m_state; }

    // Runs fn once the value is set (at once when it is).
    void then(std::function<void()> fn) const
    {
        if (m_state->value)
            fn();
        else
            m_state->waiters.push_back(std::move(fn));
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            state->waiters.push_back([handle] { handle.resume(); });
        }
        T await_resume() const { return *state->value; }
    };
    // The awaiter holds the state itself, so reassigning the awaited variable
    // meanwhile does not change what the caller waits for.
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

// A one-time event without a value.
class Completion : public OneShot<std::monostate>
{
public:
    // A completion that has already happened.
    [[nodiscard]] static Completion done()
    {
        Completion c;
        c.complete();
        return c;
    }

    void complete() { set({}); }
    [[nodiscard]] bool isComplete() const { return isSet(); }
};
