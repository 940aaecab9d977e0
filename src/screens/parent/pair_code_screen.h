#pragma once

#include "base/clock.h"
#include "screens/parent/tap_area.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AdultButton;
class AdultCard;
class AdultScaffold;
class AppState;
class Avatar;
class QVBoxLayout;
class TextBlock;

// A child's chip on the pair-code page: the avatar and the nickname in a
// rounded pill, yellow for the child the code is for, else white.
class PairChildChip : public TapArea
{
    Q_OBJECT
public:
    struct Props
    {
        QString emoji;
        QString nickname;
        bool chosen = false;
        std::function<void()> onTap;
    };

    static constexpr qreal kAvatar = 34;

    explicit PairChildChip(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void build() override;
    void paint(QPainter &painter) override;

private:
    Props m_props;
    Avatar *m_avatar;
    TextBlock *m_name;
};

// The pair code, very large with a blank between its digits; a tap copies it.
class PairCodeText : public TapArea
{
    Q_OBJECT
public:
    explicit PairCodeText(QWidget *parent = nullptr);
    void setCode(const QString &code, std::function<void()> onTap);
    [[nodiscard]] QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TextBlock *m_text;
};

// Adding a child's device ("/parent/devices/pair"): the parent picks the
// child, asks for a one-time six-digit code and reads it out to the other
// device, which signs in with it. The page goes back to the device list once
// a new device of that child shows up while the code is valid. One code
// request runs at a time; a copied code leaves the clipboard with the page.
class PairCodeScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    explicit PairCodeScreen(QWidget *parent = nullptr);
    ~PairCodeScreen() override;

    // Asks the server for a code for the effective child.
    QCoro::Task<> create();
    // Copies the code (without blanks) and says so.
    void copyCode();
    void choose(const QString &childId);

    // The chosen child, else the active one.
    [[nodiscard]] std::optional<QString> effectiveChild() const;
    // Whole seconds until the code expires (0 without one, negative once expired).
    [[nodiscard]] qint64 secondsLeft() const;
    // "M:SS 内有效 · 只能用一次".
    [[nodiscard]] static QString countdownText(qint64 secondsLeft);
    // The code with one blank between each two characters.
    [[nodiscard]] static QString spaced(const QString &code);

    [[nodiscard]] const std::optional<QString> &code() const { return m_code; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] QList<PairChildChip *> chips() const { return m_chips; }
    [[nodiscard]] AdultButton *createButton() const { return m_create; }
    [[nodiscard]] PairCodeText *codeText() const { return m_codeText; }
    [[nodiscard]] TextBlock *countdown() const { return m_countdown; }

protected:
    void build() override;

private:
    [[nodiscard]] AppState *state() const;
    void watch();
    void noticePairing();
    QCoro::Task<> checkPairing();

    QPointer<AppState> m_watched;
    std::optional<QString> m_chosen;
    std::optional<QString> m_code;
    std::optional<QDateTime> m_expiry;
    ClockTimer m_ticker;
    std::optional<int> m_revisionAtCreation;
    // The child the shown code is for, and the devices the account had before it.
    QString m_codeChild;
    QSet<QString> m_devicesBefore;
    bool m_creating = false;
    bool m_checking = false;
    std::optional<QString> m_copied;
    QString m_chipsKey;

    AdultScaffold *m_scaffold;
    QWidget *m_chipsHolder;
    QList<PairChildChip *> m_chips;
    AdultButton *m_create;
    PairCodeText *m_codeText;
    TextBlock *m_countdown;
};
