#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A result that many coroutines can await while one producer computes it:
// the caches hand the same pending download to every caller that asks for a
// key while it runs. Copies share one state. Awaiters that arrive after set()
// get the value at once; those waiting are resumed inside set(), in the order
// they arrived, so a producer must finish its own bookkeeping before set().
template<typename T>
class SharedResult
{
public:
    SharedResult() : m_state(std::make_shared<State>()) {}

    // Only the first call counts.
    void set(T value)
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(m_state->waiters);
        // The state may lose its last other owner while a waiter runs.
        const std::shared_ptr<State> keep = m_state;
        for (const std::coroutine_handle<> handle : waiters)
            handle.resume();
    }

    [[nodiscard]] bool isSet() const { return m_state->value.has_value(); }
    [[nodiscard]] bool sameAs(const SharedResult &other) const { return m_state == other.m_state; }

    struct Awaiter
    {
        std::shared_ptr<typename SharedResult::State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state;
};
