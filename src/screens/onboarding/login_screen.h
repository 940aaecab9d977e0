#pragma once

#include "ui/layout.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class AppState;
class GuideBubble;
class KidButton;
class KidCheck;
class KidField;
class KidScene;
class Mascot;
class QLineEdit;
class QSpacerItem;
class QVBoxLayout;
class QScrollArea;
class SecondsCountdown;
class StoryThemeWatch;
class TextBlock;

namespace signin {
class Brand;
class Glow;
class RoundGlyph;
}  // namespace signin

// Parent sign-in by mobile number and text-message code, with the two
// consents. Drawn in the child-mode style: the child is expected to hand the
// device over, and the guide asks the parent to fill it in. On tablets the
// brand and the guide stand in a left column beside the card; elsewhere one
// centred column.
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
    // The platform text scale beyond which the send-code button moves under the code field.
    static constexpr qreal kLargeTextScale = 1.4;

    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    // Both consents, an 11-digit number and a code of at least 4 digits.
    [[nodiscard]] bool valid() const;
    // An 11-digit number, no code request running and no resend countdown.
    [[nodiscard]] bool codeReady() const;
    [[nodiscard]] int countdown() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool sending() const { return m_sending; }
    [[nodiscard]] bool compact() const { return m_bottomInset > kCompactInset; }
    // The arrangement shown: two columns on tablets.
    [[nodiscard]] bool twoColumns() const { return m_arranged == DeviceLayout::tablet; }

    // The height the on-screen keyboard covers at the bottom.
    void setBottomInset(qreal inset);

    // Parts, for tests and assistive checks.
    [[nodiscard]] KidScene *scene() const { return m_scene; }
    [[nodiscard]] KidField *phoneField() const { return m_phoneField; }
    [[nodiscard]] KidField *codeField() const { return m_codeField; }
    [[nodiscard]] QLineEdit *phoneEdit() const;
    [[nodiscard]] QLineEdit *codeEdit() const;
    [[nodiscard]] KidButton *sendCodeButton() const { return m_sendButton; }
    [[nodiscard]] KidButton *loginButton() const { return m_loginButton; }
    [[nodiscard]] KidCheck *termsCheck() const { return m_termsCheck; }
    [[nodiscard]] KidCheck *voiceCheck() const { return m_voiceCheck; }
    [[nodiscard]] KidButton *pairButton() const { return m_pairButton; }
    [[nodiscard]] TextBlock *pairCaption() const { return m_pairCaption; }
    [[nodiscard]] GuideBubble *guide() const { return m_bubble; }
    [[nodiscard]] Mascot *mascot() const { return m_mascot; }
    [[nodiscard]] signin::Glow *glow() const { return m_glow; }
    [[nodiscard]] signin::Brand *brand() const { return m_brand; }
    [[nodiscard]] signin::RoundGlyph *lockBadge() const { return m_lock; }
    [[nodiscard]] TextBlock *aiNotice() const { return m_aiNotice; }
    // Why the device was signed out by itself; hidden after a chosen sign-out.
    [[nodiscard]] TextBlock *signOutNote() const { return m_signOutNote; }
    [[nodiscard]] KidButton *filingButton() const { return m_filingButton; }
    [[nodiscard]] QWidget *card() const { return m_card; }
    // Whether the send-code button stands under the code field (large text).
    [[nodiscard]] bool sendButtonBelow() const { return m_sendBelow; }

    QCoro::Task<> sendCode();
    QCoro::Task<> login();

protected:
    void build() override;

private:
    void makeCard();
    void makeLinks();
    [[nodiscard]] QString aiNoticeText() const;
    void arrange(DeviceLayout layout);
    void placeSendButton(bool below);
    [[nodiscard]] AppState *appState() const;
    void navigate(const QString &location, bool push = false);

    bool m_terms = false;
    bool m_voice = false;
    bool m_busy = false;
    bool m_sending = false;
    bool m_sendBelow = false;
    qreal m_bottomInset = 0;
    std::optional<DeviceLayout> m_arranged;
    SecondsCountdown *m_countdown;
    StoryThemeWatch *m_theme;

    KidScene *m_scene = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_arrangement;
    QScrollArea *m_scroll = nullptr;
    signin::Brand *m_brand = nullptr;
    Mascot *m_mascot = nullptr;
    signin::Glow *m_glow = nullptr;
    GuideBubble *m_bubble = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_links = nullptr;
    QSpacerItem *m_tagRoom[2] = {};
    QPointer<QVBoxLayout> m_rightColumn;
    signin::RoundGlyph *m_lock = nullptr;
    TextBlock *m_cardTitle = nullptr;
    TextBlock *m_signOutNote = nullptr;
    KidField *m_phoneField = nullptr;
    KidField *m_codeField = nullptr;
    QWidget *m_sendBelowRow = nullptr;
    KidButton *m_sendButton = nullptr;
    KidButton *m_loginButton = nullptr;
    KidCheck *m_termsCheck = nullptr;
    KidCheck *m_voiceCheck = nullptr;
    KidButton *m_pairButton = nullptr;
    TextBlock *m_pairCaption = nullptr;
    TextBlock *m_aiNotice = nullptr;
    KidButton *m_filingButton = nullptr;
};
