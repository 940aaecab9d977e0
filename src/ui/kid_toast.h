#pragma once

#include "ui/overlay_entry.h"

#include <QString>

#include <functional>

class TapHandler;

// The child-side toast: shown in the context window's overlay, centred 18
// above the bottom edge or just above the text the child is reading there
// (OverlayHost::setKeepClear), for 1.9 s (3.5 s with an action) or longer
// as its text is long (durationFor), and announced. Without an action it
// takes no input: presses reach the screen below.
// Toasts are independent: a second one does not remove the first. Pressing
// the action removes the toast and then calls onAction. The caller gets no
// handle; tests find the entries with OverlayHost::entriesOf<KidToast>().
void showKidToast(QWidget *context, const QString &text, const QString &actionLabel = {},
                  std::function<void()> onAction = {});

class KidToast : public OverlayEntry
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1900;
    static constexpr int kDurationWithActionMs = 3500;
    static constexpr int kBottomGap = 18;

    KidToast(QString text, QString actionLabel, std::function<void()> onAction);

    // How long a toast stays: long enough to read its text.
    [[nodiscard]] static int durationFor(const QString &text, bool withAction);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString actionLabel() const { return m_actionLabel; }
    // The text as drawn: cut with an ellipsis only when the window is too narrow.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QWidget *actionButton() const { return m_action; }
    // Runs the action as a press on the action button does.
    void pressAction();

    QSize sizeHint() const override;
    QRect placement(const QRect &hostRect) const override;

protected:
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QFont textFont() const;
    [[nodiscard]] QFont actionFont() const;
    [[nodiscard]] int actionWidth() const;
    [[nodiscard]] QRect textRect() const;

    QString m_text;
    QString m_actionLabel;
    std::function<void()> m_onAction;
    QWidget *m_action = nullptr;
};
