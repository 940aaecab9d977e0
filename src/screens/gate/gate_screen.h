#pragma once

#include "ui/delayed_busy.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppState;
class KidButton;
class KidHeader;
class KidScene;
class OutlinedTitle;
class PinDots;
class PinPad;
class QBoxLayout;
class TextBlock;

// The parental PIN gate between the child mode and everything a parent must
// approve. Drawn in the child-mode style (the child holds the device when it
// shows). After the right PIN it carries out or opens the destination:
// "parent" (and any unknown one) the parent area, "listen" a listen session,
// "extend" the parent's extra time, "mic-settings" the system's microphone
// settings, "reverify" the account-closing page.
//
// A visit allows three wrong PINs, then goes back to the child home screen; a
// lock from the server switches the keypad off for the rest of the visit.
class GateScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;
    static constexpr int kTries = 3;

    struct Props
    {
        QString destination = QStringLiteral("parent");
        std::optional<QString> then;
    };

    explicit GateScreen(Props props, QWidget *parent = nullptr);
    ~GateScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // One digit from the keypad or the keyboard; the fourth submits.
    void digit(const QString &digit);
    void removeDigit();
    // Checks the entered PIN (errors reach the task guard).
    QCoro::Task<> submit();
    // What the accepted PIN opens, by destination.
    void success();
    // The PIN reset location for "忘记密码" and "去设置".
    [[nodiscard]] QString forgotTarget() const;

    // The status line for a state of the visit (pure).
    [[nodiscard]] static QString statusText(int lockSeconds, bool error, int wrongCount, const QString &destination);
    // Where success() goes for a destination and "then" in the server mode
    // ("extend" and "mic-settings" also act before going).
    [[nodiscard]] static QString successLocation(const QString &destination, const std::optional<QString> &then);
    // The keypad's key size for a window size.
    [[nodiscard]] static qreal keySizeFor(QSizeF window);

    [[nodiscard]] const QString &entered() const { return m_entered; }
    [[nodiscard]] int wrongCount() const { return m_wrongCount; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // Whether the status line tells of a wait on the server (the PIN being
    // checked, or the PIN status still asked for): shown only once it lasts.
    [[nodiscard]] bool waitShown() const { return m_checking.shown() || m_learning.shown(); }
    static const QString kCheckingText;
    static const QString kConnectingText;
    [[nodiscard]] bool error() const { return m_error; }
    [[nodiscard]] int lockSeconds() const { return m_lockSeconds; }
    // Whether the "no PIN yet" view shows.
    [[nodiscard]] bool noPinView() const;

    // Parts, for tests and assistive checks.
    [[nodiscard]] KidScene *scene() const { return m_scene; }
    [[nodiscard]] KidHeader *header() const { return m_header; }
    [[nodiscard]] OutlinedTitle *title() const { return m_title; }
    [[nodiscard]] PinDots *dots() const { return m_dots; }
    [[nodiscard]] TextBlock *status() const { return m_status; }
    [[nodiscard]] KidButton *setupButton() const { return m_setupButton; }
    [[nodiscard]] KidButton *forgotButton() const { return m_forgotButton; }
    [[nodiscard]] PinPad *pad() const { return m_pad; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *appState() const;
    void go(const QString &location);
    QCoro::Task<> learnPinStatus();

    Props m_props;
    QString m_entered;
    int m_wrongCount = 0;
    bool m_busy = false;
    bool m_error = false;
    int m_lockSeconds = 0;
    DelayedBusy m_checking{this, [this] { requestBuild(); }};
    DelayedBusy m_learning{this, [this] { requestBuild(); }};

    KidScene *m_scene = nullptr;
    KidHeader *m_header = nullptr;
    QBoxLayout *m_arrangement = nullptr;
    QWidget *m_disc = nullptr;
    int m_discSize = 0;
    QWidget *m_discHolder = nullptr;
    OutlinedTitle *m_title = nullptr;
    TextBlock *m_noPinText = nullptr;
    KidButton *m_setupButton = nullptr;
    PinDots *m_dots = nullptr;
    TextBlock *m_status = nullptr;
    KidButton *m_forgotButton = nullptr;
    QWidget *m_padColumn = nullptr;
    PinPad *m_pad = nullptr;
};
