#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A one-time event that any number of coroutines await and callbacks follow.
// Copies share the same event. Awaiting a completed one continues at once;
// complete() resumes the waiters in the order they arrived, in the caller's
// stack. Later complete() calls do nothing.
class Completion
{
    struct State
    {
        bool done = false;
        std::vector<std::function<void()>> waiters;
    };

public:
    Completion()
        : m_state(std::make_shared<State>())
    {
    }

    // A completion that has already happened.
    [[nodiscard]] static Completion done()
    {
        Completion c;
        c.m_state->done = true;
        return c;
    }

    void complete()
    {
        if (m_state->done)
            return;
        m_state->done = true;
        // Keep the state alive even if a resumed waiter drops the last copy.
        const std::shared_ptr<State> state = m_state;
        auto waiters = std::exchange(state->waiters, {});
        for (auto &waiter : waiters)
            waiter();
    }

    [[nodiscard]] bool isComplete() const { return m_state->done; }

    // Runs fn on completion (at once when it already happened).
    void then(std::function<void()> fn) const
    {
        if (m_state->done)
            fn();
        else
            m_state->waiters.push_back(std::move(fn));
    }

    // Whether both refer to the same event.
    [[nodiscard]] bool sameAs(const Completion &other) const { return m_state == other.m_state; }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            state->waiters.push_back([handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    // The awaiter holds the event itself, so reassigning the awaited variable
    // meanwhile does not change what the caller waits for.
    Awaiter operator co_await() const { return Awaiter{m_state}; }


private:
    std::shared_ptr<State> m_state;
};
