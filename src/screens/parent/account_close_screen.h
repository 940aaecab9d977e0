#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class AdultButton;
class AdultScaffold;
class AppState;

// Closing the account ("/parent/settings/privacy/close"). The closing button
// shows only while the application state holds a fresh PIN check from the
// gate (AppState::reverified): nothing in the location can stand in for it,
// so the page typed with any query still asks for the PIN first. Closing uses
// the check up, closes the account, empties the picture and audio caches and
// the recorded takes, then goes to sign-in. Both buttons are off while it runs;
// a refusal shows as a toast and changes nothing here.
class AccountCloseScreen : public Widget
{
    Q_OBJECT
public:
    explicit AccountCloseScreen(QWidget *parent = nullptr);

    // The gate for the fresh PIN check, coming back to this page.
    [[nodiscard]] static QString reverifyLocation();

    // Runs the closing as the danger button does (nothing without a fresh
    // check, nothing while it runs).
    void confirm();
    [[nodiscard]] bool closing() const { return m_closing; }

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    // "重新验证家长身份" without a fresh check, else "确认注销账号".
    [[nodiscard]] AdultButton *mainButton() const { return m_main; }
    [[nodiscard]] AdultButton *cancelButton() const { return m_cancel; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state();
    QCoro::Task<> closeNow();

    QPointer<AppState> m_watched;
    bool m_closing = false;
    AdultScaffold *m_scaffold;
    AdultButton *m_main;
    AdultButton *m_cancel;
};
