/*
 * Explains the parental PIN, has it entered through PinCreate and stores it with setupPin. Success
 * leads to the child's home, or to the child onboarding when there are no children yet. A need_sms
 * error leads to the PIN reset screen instead, with the same destination passed along.
 */
#include "screens/pin/onboarding_pin_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_screen_parts.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/para.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

OnboardingPinScreen::OnboardingPinScreen(QWidget *parent)
    : Widget(parent)
{
    auto *intro = new QWidget;
    auto *row = new QHBoxLayout(intro);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(pinLockDisc(), 0, Qt::AlignTop);
    auto *text = new Para(
        QStringLiteral("孩子用的是「儿童模式」。切换到「家长模式」看作品、改设置时，要输入这个密码。请不要告诉孩子。"));
    row->addWidget(text, 1);
    auto *card = new AdultCard({.children = {intro}});

    m_pinCreate = new PinCreate({
        .onComplete = [this](QString pin) { return complete(std::move(pin)); },
        .title = QStringLiteral("设置 4 位家长密码"),
    });
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("设置家长密码"),
        .children = {card, m_pinCreate},
        .narrow = true,
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

// Runs inside PinCreate's wait, so the keypad's busy state lasts until this returns or throws.
QCoro::Task<> OnboardingPinScreen::complete(QString pin)
{
    QPointer<OnboardingPinScreen> self(this);
    AppState *state = RootScope::appStateOf(this);
    if (!state)
        co_return;
    try {
        auto setup = state->setupPin(pin);
        co_await std::move(setup);
    } catch (const ApiError &error) {
        // Other errors are rethrown for PinCreate to show. With the screen gone they go on as
        // well, since navigation below needs a living widget.
        if (error.code() != std::optional<QString>(QStringLiteral("need_sms")) || !self)
            throw;
        // The destination is settled now and travels as the "then" parameter beside mode=setup.
        const QString then = pinScreenHasChildren(this) ? Routes::childHome : Routes::onboardingChild;
        // The PIN travels in memory with the route only, never in the location.
        pinScreenGo(this,
                    RouteLocation::build(Routes::pinReset, {{QStringLiteral("mode"), QStringLiteral("setup")},
                                                            {QStringLiteral("then"), then}}),
                    QVariant(pin));
        co_return;
    }
    // setupPin may outlast the screen, so neither the toast nor the navigation may touch it
    // unchecked.
    if (!self)
        co_return;
    adultToast(this, QStringLiteral("家长密码已设置"));
    pinScreenGo(this, pinScreenHasChildren(this) ? Routes::childHome : Routes::onboardingChild);
}
