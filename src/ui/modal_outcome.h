#pragma once

#include <any>
#include <coroutine>
#include <memory>
#include <utility>

// The result of a modal overlay (bottom sheet, dialog) that a coroutine
// awaits. Shared between the overlay and the awaiter, so either may go first:
// complete() resumes a waiting coroutine once, later calls do nothing, and an
// awaiter that arrives after completion does not suspend. An empty result
// means "dismissed".
struct ModalOutcome
{
    bool done = false;
    std::any result;
    std::coroutine_handle<> waiter;

    void complete(std::any value)
    {
        if (done)
            return;
        done = true;
        result = std::move(value);
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }

    struct Awaiter
    {
        std::shared_ptr<ModalOutcome> outcome;
        bool await_ready() const noexcept { return outcome->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
        std::any await_resume() const { return outcome->result; }
    };
};
