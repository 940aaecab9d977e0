#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AdultScaffold;
class PinDots;
class PinPad;
class SecondsCountdown;
class TextBlock;

// Signing a child's device in with the six-digit code a parent made on their
// own device ("/onboarding/pair", open before sign-in): the keypad, the dots
// and the server's answer under them. On success the device belongs to that
// child and goes to the child home. After repeated wrong codes the keypad
// waits before it takes another try, longer each time.
class PairLoginScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kLength = 6;
    // Wrong codes allowed before the keypad starts to wait.
    static constexpr int kFreeTries = 3;
    static constexpr int kFirstWaitSeconds = 30;
    static constexpr int kLongestWaitSeconds = 300;

    explicit PairLoginScreen(QWidget *parent = nullptr);
    ~PairLoginScreen() override;

    // One digit from the keypad; the sixth sends the code.
    QCoro::Task<> digit(QString value);
    void removeDigit();

    [[nodiscard]] const QString &entered() const { return m_code; }
    [[nodiscard]] bool error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString> &message() const { return m_message; }
    // Seconds before the keypad takes digits again after too many wrong codes.
    [[nodiscard]] int waitSeconds() const;
    // The wait after the n-th wrong code in a row (0 while n is within the free tries).
    [[nodiscard]] static int waitAfter(int wrongCodes);
    // Forgets the wrong codes counted on this device (tests).
    static void resetWrongCodes();

    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] PinDots *dots() const { return m_dots; }
    [[nodiscard]] PinPad *pad() const { return m_pad; }
    [[nodiscard]] TextBlock *messageLine() const { return m_messageLine; }

protected:
    void build() override;

private:
    void startWait();

    QString m_code;
    bool m_error = false;
    bool m_busy = false;
    std::optional<QString> m_message;

    AdultScaffold *m_scaffold;
    PinDots *m_dots;
    TextBlock *m_messageLine;
    PinPad *m_pad;
    SecondsCountdown *m_wait;
};
