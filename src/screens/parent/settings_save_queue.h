#pragma once

#include "data/call_order.h"

#include <QCoro/QCoroTask>
#include <QObject>

class AppState;

// Saves of the parent settings one request at a time, in the order they were
// asked for, so the server never receives two quick changes reversed. One
// queue per application state (a child object of it). Each save sends the
// settings as they stand when its turn comes.
class SettingsSaveQueue : public QObject
{
public:
    [[nodiscard]] static SettingsSaveQueue *of(AppState *state);

    // AppState::saveSettings() once every earlier save has ended; its
    // ApiError reaches the caller.
    QCoro::Task<> save();
    // Saves asked for and not ended yet.
    [[nodiscard]] int pending() const { return m_pending; }

private:
    explicit SettingsSaveQueue(AppState *state);

    AppState *m_state;
    CallOrder m_order;
    int m_pending = 0;
};
