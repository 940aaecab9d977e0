#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>

class AdultScaffold;
class PinCreate;

// First set-up of the parental PIN after sign-in.
class OnboardingPinScreen : public Widget
{
    Q_OBJECT
public:
    explicit OnboardingPinScreen(QWidget *parent = nullptr);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] PinCreate *pinCreate() const { return m_pinCreate; }

    // Stores the confirmed PIN and moves on; a server that asks for a
    // text-message check first gets the reset screen with the PIN carried.
    QCoro::Task<> complete(QString pin);

private:
    AdultScaffold *m_scaffold;
    PinCreate *m_pinCreate;
};
