#pragma once

#include "ui/kid_toast.h"
#include "ui/snack_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

// Every toast that comes up in one window (the adult snack bars and the
// child's toasts), kept after it goes: the project
// clock runs on while another device takes its steps, and on a busy machine
// it can pass a toast's few seconds between two looks at the window.
class ToastLog : public QObject
{
public:
    // `window` names the watched window (any widget in it) when a toast shows.
    explicit ToastLog(std::function<QWidget *()> window)
        : m_window(std::move(window))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    [[nodiscard]] const QStringList &shown() const { return m_shown; }
    [[nodiscard]] bool contains(const QString &text) const { return m_shown.contains(text); }
    [[nodiscard]] qsizetype count(const QString &text) const { return m_shown.count(text); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *bar = qobject_cast<SnackBar *>(watched);
            auto *kid = qobject_cast<KidToast *>(watched);
            QWidget *window = bar || kid ? m_window() : nullptr;
            if (window && static_cast<QWidget *>(watched)->window() == window->window())
                m_shown << (bar ? bar->props().text : kid->text());
        }
        return false;
    }

private:
    std::function<QWidget *()> m_window;
    QStringList m_shown;
};
