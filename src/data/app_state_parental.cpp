// Parental controls: the usage clock, time limits, quiet hours, parent access and the PIN.
#include "data/app_state.h"

QCoro::Task<bool> AppState::refreshPinStatus()
{
    // Stand-in until the parental controls: the full behaviour asks the server.
    co_return m_hasPin.value_or(false);
}

void AppState::tick()
{
    // Stand-in until the parental controls: the full behaviour counts usage.
}
