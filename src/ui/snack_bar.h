#pragma once

#include "theme/tokens.h"
#include "ui/overlay_entry.h"

#include <QColor>
#include <QPointer>
#include <QQueue>

#include <functional>

// The adult-side toast: a floating snack bar of plain text on #322441 shown
// through the window's snack-bar queue, announced, for the standard 4 s or
// longer as its text is long; it stands above the page's tab bar and takes
// no input.
void adultToast(QWidget *context, const QString &text);

// One floating snack bar at the bottom of the overlay.
class SnackBar : public OverlayEntry
{
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 4000;

    struct Props
    {
        QString text;
        QColor background = T::kSnackBar;
        int durationMs = kDefaultDurationMs;
    };

    explicit SnackBar(Props props);
    // The standard time, or longer for a text that takes longer to read.
    [[nodiscard]] static int durationFor(const QString &text);
    [[nodiscard]] const Props &props() const { return m_props; }

    QSize sizeHint() const override;
    QRect placement(const QRect &hostRect) const override;

protected:
    void paint(QPainter &painter) override;

private:
    Props m_props;
};

// The snack-bar queue of one window: shows one snack bar at a time, each for
// its duration; later ones wait their turn.
class SnackBarQueue : public QObject
{
    Q_OBJECT
public:
    static SnackBarQueue *of(QWidget *context);

    void show(SnackBar::Props props);
    // Removes the current snack bar now; the next one follows.
    void hideCurrent();
    // Drops the waiting ones and the current one.
    void clear();

    [[nodiscard]] SnackBar *current() const { return m_current; }
    [[nodiscard]] int waiting() const { return int(m_queue.size()); }

private:
    explicit SnackBarQueue(QWidget *host);
    void showNext();

    QWidget *m_host;
    QQueue<SnackBar::Props> m_queue;
    QPointer<SnackBar> m_current;
};
