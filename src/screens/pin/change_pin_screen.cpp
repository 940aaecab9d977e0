/*
 * Hosts the PIN entry for a change made from the settings. PinCreate calls complete with the
 * confirmed PIN, which is passed to the state; success shows a toast and returns to the settings.
 */
#include "screens/pin/change_pin_screen.h"

#include "data/app_state.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_screen_parts.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "widgets/adult_scaffold.h"

#include <QPointer>
#include <QVBoxLayout>

ChangePinScreen::ChangePinScreen(QWidget *parent)
    : Widget(parent)
{
    m_pinCreate = new PinCreate({
        .onComplete = [this](QString pin) { return complete(std::move(pin)); },
        .title = QStringLiteral("输入新的 4 位家长密码"),
    });
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("修改家长密码"),
        .onBack = [this] { pinScreenGo(this, Routes::settings); },
        .children = {m_pinCreate},
        .narrow = true,
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

// An exception from changePin is not caught here: it reaches PinCreate, which shows an ApiError's
// message and starts over. The screen can be destroyed during the wait, hence the check of self
// before using it again.
QCoro::Task<> ChangePinScreen::complete(QString pin)
{
    QPointer<ChangePinScreen> self(this);
    AppState *state = RootScope::appStateOf(this);
    if (!state)
        co_return;
    auto change = state->changePin(pin);
    co_await std::move(change);
    if (!self)
        co_return;
    adultToast(this, QStringLiteral("家长密码已修改"));
    pinScreenGo(this, Routes::settings);
}
