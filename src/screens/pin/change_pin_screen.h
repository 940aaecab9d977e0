/*
 * Declares a page that holds a PinCreate inside an AdultScaffold and takes the confirmed PIN in
 * complete, a coroutine with its own copy of it.
 */
#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>

class AdultScaffold;
class PinCreate;

// Change of the parental PIN from the settings.
class ChangePinScreen : public Widget
{
    Q_OBJECT
public:
    explicit ChangePinScreen(QWidget *parent = nullptr);

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] PinCreate *pinCreate() const { return m_pinCreate; }

    QCoro::Task<> complete(QString pin);

private:
    AdultScaffold *m_scaffold;
    PinCreate *m_pinCreate;
};
