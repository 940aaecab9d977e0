#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PinDots;
class PinPad;
class TextBlock;

// Two-pass entry of a new four-digit parental PIN: a first pass checked
// against the weak-PIN rule, then the same digits once more. The confirmed
// PIN goes to onComplete; a server refusal (ApiError) shows its message under
// the dots and the entry starts over. The keypad is off while onComplete runs.
class PinCreate : public Widget
{
    Q_OBJECT
public:
    static constexpr int kLength = 4;
    // The fourth dot is drawn filled before the entry is judged.
    static constexpr int kJudgeDelayMs = 160;

    struct Props
    {
        std::function<QCoro::Task<>(QString pin)> onComplete;
        QString title;
    };

    explicit PinCreate(Props props, QWidget *parent = nullptr);
    ~PinCreate() override;

    // One digit "0" … "9" from the keypad or the keyboard.
    QCoro::Task<> digit(QString value);
    // Removes the last digit of the current pass.
    void removeDigit();

    [[nodiscard]] const QString &entry() const { return m_entry; }
    [[nodiscard]] bool confirming() const { return m_confirming; }
    [[nodiscard]] bool error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // The line under the dots as shown now.
    [[nodiscard]] QString shownMessage() const;
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] PinDots *dots() const { return m_dots; }
    [[nodiscard]] PinPad *pad() const { return m_pad; }
    [[nodiscard]] TextBlock *messageLine() const { return m_messageLine; }

protected:
    void build() override;
    bool event(QEvent *event) override;

private:
    void startOver(const QString &message);

    Props m_props;
    QString m_first;
    QString m_entry;
    bool m_confirming = false;
    bool m_error = false;
    bool m_busy = false;
    std::optional<QString> m_message;

    TextBlock *m_title;
    PinDots *m_dots;
    TextBlock *m_messageLine;
    PinPad *m_pad;
};
