/*
 * Runs settings saves one after another: each save() joins a common order, waits for the turn
 * before it and only then calls the application state. The queue is a named child of that state,
 * so callers of of() with the same state share one order.
 */
#include "screens/parent/settings_save_queue.h"

#include "data/app_state.h"

#include <QPointer>

SettingsSaveQueue::SettingsSaveQueue(AppState *state)
    : QObject(state)
    , m_state(state)
{
    setObjectName(QStringLiteral("settingsSaveQueue"));
}

SettingsSaveQueue *SettingsSaveQueue::of(AppState *state)
{
    if (!state)
        return nullptr;
    // Found by name: the queue carries no meta-object of its own.
    if (QObject *queue = state->findChild<QObject *>(QStringLiteral("settingsSaveQueue"), Qt::FindDirectChildrenOnly))
        return static_cast<SettingsSaveQueue *>(queue);
    return new SettingsSaveQueue(state);
}

QCoro::Task<> SettingsSaveQueue::save()
{
    // Joined before the first wait, so turns follow the order of the calls.
    CallOrder::Turn turn = m_order.join();
    ++m_pending;
    QPointer<SettingsSaveQueue> self(this);
    // The destructor lowers the count on every way out, including a save that throws, and leaves
    // it alone when the queue itself is gone.
    struct Count
    {
        QPointer<SettingsSaveQueue> queue;
        ~Count()
        {
            if (queue)
                --queue->m_pending;
        }
    } count{self};
    auto previous = turn.previous();
    co_await previous;
    if (!self)
        co_return;
    auto saving = m_state->saveSettings();
    co_await std::move(saving);
}
