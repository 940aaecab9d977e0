#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

// A one-time completion that several places may finish and one awaits: the
// running utterance, the running narration. Completing twice is harmless.
// Hold it by shared_ptr so that a waiter keeps it alive.
class Completion : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool isCompleted() const { return m_completed; }

    void complete()
    {
        if (m_completed)
            return;
        m_completed = true;
        emit completed();
    }

    // Completes when completion does (at once when it has).
    static QCoro::Task<> wait(std::shared_ptr<Completion> completion)
    {
        if (completion->isCompleted())
            co_return;
        auto done = qCoro(completion.get(), &Completion::completed);
        co_await std::move(done);
    }

signals:
    void completed();

private:
    bool m_completed = false;
};
