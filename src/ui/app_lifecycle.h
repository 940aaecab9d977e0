#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// The application's lifecycle as the platform reports it: in front and
// active (resumed), or on its way to the background.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

// Lets a screen hear the application go to the background and come back.
// The root widget reports each change to its RootScope; a watch made for a
// widget follows the scope above that widget (found now, or once the widget
// is placed under one) and calls onChange with every new state. It lives as
// a child of the widget.
class AppLifecycleWatch : public QObject
{
    Q_OBJECT
public:
    AppLifecycleWatch(QWidget *widget, std::function<void(AppLifecycle)> onChange);

    // The latest state the application reported; none before the first.
    [[nodiscard]] std::optional<AppLifecycle> latest() const;
    // In front: nothing reported yet, or resumed.
    [[nodiscard]] bool inForeground() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectScope();

    QWidget *m_widget;
    std::function<void(AppLifecycle)> m_onChange;
    QPointer<QObject> m_scope;
};
