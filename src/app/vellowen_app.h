#pragma once

#include "app/app_binding.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class Router;
class SaveFailureNotice;

// The root widget: puts the application state, the story services and the
// router above every screen (RootScope), sets the window title, theme,
// zh_CN locale and the text-scale limit (2.0), shows the router's pages, and
// reacts to the application lifecycle, to every completed navigation and to
// the remote commands "rest" and "signout".
//
// Lifecycle: a pause records the time, stops both narrators and saves; every
// resume after the first pause retries the draft writes, checks the sign-in
// and, when more than 300 s passed since the latest pause with parent access
// open, closes it and goes to the child home screen.
//
// A state that cannot be saved is told to whoever is there, and the window
// does not close over unsaved changes without a last save (SaveFailureNotice).
class VellowenApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kParentAccessPauseLimitSeconds = 300;
    static constexpr double kMaxTextScale = 2.0;
    // How long the first screen's notice stays (a damaged stored state).
    static constexpr int kStartNoticeMs = 12000;

    // The application lifecycle as the platform reports it.
    enum class Lifecycle { resumed, inactive, hidden, paused, detached };
    Q_ENUM(Lifecycle)

    VellowenApp(AppBinding binding, QString initialLocation, QWidget *parent = nullptr);
    ~VellowenApp() override;

    [[nodiscard]] Router *router() const { return m_router; }

    // The activity reported for a location path; none for story locations,
    // which report their own.
    [[nodiscard]] static std::optional<QString> activityFor(const QString &path);

    // The platform's lifecycle change. On the desktop it is fed by the
    // application state (hidden or suspended) and by the window (minimised or
    // hidden): any of them is a pause, none of them any more a resume. A window
    // that only lost the focus stays in the foreground.
    void lifecycleChanged(Lifecycle state);
    // A remote command passed on by the application state.
    void onCommand(const QString &command);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncOrientation();
    void watchWindow();
    void updateForeground();

    AppBinding m_binding;
    QString m_initialLocation;
    Router *m_router = nullptr;
    SaveFailureNotice *m_saveNotice = nullptr;
    QWidget *m_pages = nullptr;
    std::optional<QDateTime> m_pausedAt;
    QPointer<QWidget> m_watchedWindow;
    bool m_minimised = false;
    bool m_windowHidden = false;
    bool m_platformAway = false;
    bool m_away = false;  // the last state reported to lifecycleChanged
};
