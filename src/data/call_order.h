#pragma once

#include <coroutine>
#include <memory>
#include <utility>

// Lets asynchronous calls run one after another in the order they were made,
// whether the earlier ones succeed or fail.
//
//     QCoro::Task<> Owner::write()
//     {
//         CallOrder::Turn turn = m_writes.join();  // joins now, before any wait
//         co_await turn.previous();               // the call before has ended
//         ...                                     // the next call waits for this one
//     }                                           // until the turn is destroyed
//
// The next call is resumed directly when a turn ends, on the same event loop.
class CallOrder
{
    struct Link
    {
        bool done = false;
        std::coroutine_handle<> next;  // the call waiting for this one

        void finish()
        {
            done = true;
            if (auto waiting = std::exchange(next, {}))
                waiting.resume();
        }
    };

public:
    class Turn
    {
    public:
        struct Awaiter
        {
            std::shared_ptr<Link> link;
            bool await_ready() const noexcept { return !link || link->done; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { link->next = handle; }
            void await_resume() const noexcept {}
        };

        Turn(std::shared_ptr<Link> previous, std::shared_ptr<Link> mine)
            : m_previous(std::move(previous))
            , m_mine(std::move(mine))
        {}
        Turn(Turn &&other) noexcept = default;
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { end(); }

        // Resumes once every earlier call has ended.
        [[nodiscard]] Awaiter previous() const { return Awaiter{m_previous}; }
        // Lets the next call go now (the destructor does it otherwise).
        void end()
        {
            if (auto mine = std::exchange(m_mine, nullptr))
                mine->finish();
        }

    private:
        std::shared_ptr<Link> m_previous;
        std::shared_ptr<Link> m_mine;
    };

    // Takes the next place in the queue.
    [[nodiscard]] Turn join()
    {
        auto mine = std::make_shared<Link>();
        auto previous = std::exchange(m_last, mine);
        return Turn(std::move(previous), std::move(mine));
    }
    // Whether a call has joined and not ended yet.
    [[nodiscard]] bool busy() const { return m_last && !m_last->done; }

private:
    std::shared_ptr<Link> m_last;
};
