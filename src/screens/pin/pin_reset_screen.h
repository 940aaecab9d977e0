#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class AdultButton;
class AdultCard;
class AdultField;
class AdultScaffold;
class Para;
class SecondsCountdown;
#include "screens/pin/pin_create.h"
class TextEditingController;

// Reset, or first set-up, of the parental PIN by text-message code: first the
// code step, then (unless a PIN was carried over from the set-up screen) the
// two-pass PIN entry.
class PinResetScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        // Where to go after success; none: the parent overview.
        std::optional<QString> then;
        bool setup = false;
        // A PIN already chosen on the set-up screen.
        std::optional<QString> carriedPin;
    };

    static constexpr int kResendSeconds = 60;
    static constexpr int kMinCode = 4;
    static constexpr int kMaxCode = 6;

    explicit PinResetScreen(Props props, QWidget *parent = nullptr);
    ~PinResetScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // The location opened after success. Only an in-app location is taken
    // from the route; anything else falls back to the parent overview.
    [[nodiscard]] QString destination() const;

    [[nodiscard]] bool verified() const { return m_verified; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] int countdown() const;
    // A code request is running.
    [[nodiscard]] bool sending() const { return m_sending; }
    [[nodiscard]] const std::optional<QString> &maskedPhone() const { return m_maskedPhone; }
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] AdultField *codeField() const { return m_codeField; }
    [[nodiscard]] AdultButton *sendButton() const { return m_sendButton; }
    [[nodiscard]] AdultButton *nextButton() const { return m_nextButton; }
    [[nodiscard]] QWidget *codeStep() const { return m_codeStep; }
    // The PIN entry; nullptr before the code step is done.
    [[nodiscard]] PinCreate *pinCreate() const { return m_pinCreate; }
    [[nodiscard]] TextEditingController *codeController() const { return m_code; }

    QCoro::Task<> send();
    QCoro::Task<> save(QString code, QString pin, QString destination, bool rethrowErrors = false);

protected:
    void build() override;

private:
    void next();

    Props m_props;
    TextEditingController *m_code;
    std::optional<QString> m_maskedPhone;
    SecondsCountdown *m_countdown;
    bool m_sending = false;
    bool m_verified = false;
    bool m_busy = false;

    AdultScaffold *m_scaffold;
    QWidget *m_codeStep;
    Para *m_intro;
    AdultField *m_codeField;
    AdultButton *m_sendButton;
    AdultButton *m_nextButton;
    QPointer<PinCreate> m_pinCreate;
};
