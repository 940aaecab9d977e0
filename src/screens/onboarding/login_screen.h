#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class AppState;
class ConsentCheck;
class KidButton;
class AdultField;
class TextBlock;
class TextEditingController;

// Parent sign-in by mobile number and text-message code, with the two
// consents. Drawn in the child-mode style: the child is expected to hand the
// device over, and the guide asks the parent to fill it in.
class LoginScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kResendSeconds = 60;
    static constexpr int kPhoneLength = 11;
    static constexpr int kMinCode = 4;
    static constexpr int kMaxCode = 6;
    // An on-screen keyboard taller than this makes the layout compact.
    static constexpr qreal kCompactInset = 120;

    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    // Both consents, an 11-digit number and a code of at least 4 digits.
    [[nodiscard]] bool valid() const;
    // An 11-digit number and no resend countdown running.
    [[nodiscard]] bool codeReady() const;
    [[nodiscard]] int countdown() const { return m_countdown; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool compact() const { return m_bottomInset > kCompactInset; }

    // The height the on-screen keyboard covers at the bottom.
    void setBottomInset(qreal inset);

    // Parts, for tests and assistive checks.
    [[nodiscard]] TextEditingController *phoneController() const { return m_phone; }
    [[nodiscard]] TextEditingController *codeController() const { return m_code; }
    [[nodiscard]] AdultField *phoneField() const { return m_phoneField; }
    [[nodiscard]] AdultField *codeField() const { return m_codeField; }
    [[nodiscard]] KidButton *sendCodeButton() const { return m_sendButton; }
    [[nodiscard]] KidButton *loginButton() const { return m_loginButton; }
    [[nodiscard]] ConsentCheck *termsCheck() const { return m_termsCheck; }
    [[nodiscard]] ConsentCheck *voiceCheck() const { return m_voiceCheck; }
    [[nodiscard]] KidButton *pairButton() const { return m_pairButton; }
    [[nodiscard]] TextBlock *guide() const { return m_guide; }
    [[nodiscard]] TextBlock *brandTitle() const { return m_title; }
    [[nodiscard]] TextBlock *aiNotice() const { return m_aiNotice; }
    [[nodiscard]] KidButton *filingButton() const { return m_filingButton; }

    QCoro::Task<> sendCode();
    QCoro::Task<> login();

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void mediaChanged() override;

private:
    void makeCard(QWidget *card);
    void makeLinks(QWidget *links);
    [[nodiscard]] AppState *appState() const;
    void navigate(const QString &location, bool push = false);
    void toast(const QString &text);

    TextEditingController *m_phone;
    TextEditingController *m_code;
    bool m_terms = false;
    bool m_voice = false;
    bool m_busy = false;
    int m_countdown = 0;
    qreal m_bottomInset = 0;

    TextBlock *m_guide = nullptr;
    TextBlock *m_title = nullptr;
    TextBlock *m_slogan = nullptr;
    AdultField *m_phoneField = nullptr;
    AdultField *m_codeField = nullptr;
    KidButton *m_sendButton = nullptr;
    KidButton *m_loginButton = nullptr;
    ConsentCheck *m_termsCheck = nullptr;
    ConsentCheck *m_voiceCheck = nullptr;
    KidButton *m_pairButton = nullptr;
    TextBlock *m_pairCaption = nullptr;
    TextBlock *m_aiNotice = nullptr;
    KidButton *m_filingButton = nullptr;
};
