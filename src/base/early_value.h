#pragma once

#include "base/background_pool.h"
#include "base/sanitizer_handoff.h"

#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// A value started early on the background pool and taken later on the UI thread,
// so that its making overlaps the UI thread's own work (a widget decodes its
// picture while the rest of the page is laid out). take() waits for a making
// under way, and makes the value on the spot when the pool has not started
// it yet: taking is never slower than making it here. The work must read
// nothing but what it captured. An empty EarlyValue holds no work; one
// dropped before the pool started its work takes that work off the pool.
//
// The standard library's mutex and condition variable, not Qt's: a
// ThreadSanitizer build follows them through the wait (QWaitCondition
// unlocks and relocks a QMutex inside QtCore, out of the sanitizer's sight,
// so it took every wait for a second lock of a mutex already held).
template<typename T>
class EarlyValue
{
    struct State
    {
        std::function<T()> make;
        std::mutex mutex;
        std::condition_variable done;
        bool started = false;
        std::optional<T> value;
    };

public:
    EarlyValue() = default;

    explicit EarlyValue(std::function<T()> make, QThreadPool *pool = BackgroundPool::instance())
        : m_state(std::make_shared<State>())
    {
        m_state->make = std::move(make);
        std::function<void()> work = [state = m_state] {
            SanitizerHandoff::takeOver(&SanitizerHandoff::threadPool);
            {
                const std::lock_guard lock(state->mutex);
                if (state->started)
                    return;
                state->started = true;
            }
            T value = state->make();
            const std::lock_guard lock(state->mutex);
            state->value.emplace(std::move(value));
            state->done.notify_all();
        };
        SanitizerHandoff::handOver(&SanitizerHandoff::threadPool);
        pool->start(std::move(work));
    }

    EarlyValue(EarlyValue &&other) noexcept = default;
    EarlyValue &operator=(EarlyValue &&other) noexcept
    {
        if (this != &other) {
            abandon();
            m_state = std::exchange(other.m_state, {});
        }
        return *this;
    }
    ~EarlyValue() { abandon(); }

    [[nodiscard]] bool isEmpty() const { return !m_state; }

    // The value; the EarlyValue is empty afterwards.
    T take()
    {
        Q_ASSERT(m_state);
        const std::shared_ptr<State> state = std::exchange(m_state, {});
        std::unique_lock lock(state->mutex);
        if (!state->started) {
            state->started = true;
            lock.unlock();
            return state->make();
        }
        state->done.wait(lock, [&state] { return state->value.has_value(); });
        return std::move(*state->value);
    }

private:
    // A making not begun yet is not begun at all; one under way ends unread.
    void abandon()
    {
        if (!m_state)
            return;
        const std::lock_guard lock(m_state->mutex);
        m_state->started = true;
    }

    std::shared_ptr<State> m_state;
};
