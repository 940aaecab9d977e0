#include "main.h"

#include "app/app_routes.h"
#include "app/app_state_binding.h"
#include "app/media_wiring.h"
#include "app/vellowen_app.h"
#include "base/background_pool.h"
#include "base/clock.h"
#include "base/deadline.h"
#include "base/detached_task.h"
#include "base/one_shot.h"
#include "config/release_config.h"
#include "core/audio_cache.h"
#include "core/device_voice.h"
#include "core/media_cache.h"
#include "core/sfx.h"
#include "data/api.h"
#include "data/app_state.h"
#include "platform/accessibility_settings.h"
#include "platform/freed_memory.h"
#include "platform/media_framework.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "platform/session_bus.h"
#include "platform/standard_dirs.h"
#include "platform/system_standard_dirs.h"
#include "theme/app_fonts.h"
#include "theme/tokens.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "widgets/kid_scene.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace {

constexpr int kDeviceVoiceWaitMs = 2000;

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Finishes once the widget's first frame has been painted and handed to the
// window system: the filter sees the first paint of the widget or of any
// widget inside it (a parent covered by its children gets none), and the call
// queued from there runs after that frame's flush. A widget that is not shown
// (or goes) does not hold start-up up.
class FirstPaint : public QObject
{
    Q_OBJECT
public:
    explicit FirstPaint(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

signals:
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_seen || !watched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(watched);
        if (target == m_widget || m_widget->isAncestorOf(target)) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &FirstPaint::painted, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_widget;
    bool m_seen = false;
};

// Completed as soon as either of the two is.
Completion startEitherOf(const Completion &first, const Completion &second)
{
    Completion either;
    first.then([either]() mutable { either.complete(); });
    second.then([either]() mutable { either.complete(); });
    return either;
}

// Completed when the application quits: its event loop, which would have
// resumed start-up's waits, has then ended. Connected before anything else
// that the quit runs, so that start-up has stopped when the rest acts.
Completion startQuitting(QObject *context)
{
    Completion quitting;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, context,
                     [quitting]() mutable { quitting.complete(); });
    return quitting;
}

QCoro::Task<> afterFirstFrame(QWidget *widget, Completion quitting)
{
    QPointer<QWidget> watched(widget);
    if (!watched || !watched->isVisible())
        co_return;
    auto *first = new FirstPaint(watched);
    QPointer<FirstPaint> guard(first);
    Completion painted;
    QObject::connect(first, &FirstPaint::painted, first, [painted]() mutable { painted.complete(); });
    QObject::connect(first, &QObject::destroyed, [painted]() mutable { painted.complete(); });
    co_await startEitherOf(painted, quitting);
    if (guard)
        guard->deleteLater();
}

// A task that ends when `ended` is complete (or the application quits).
QCoro::Task<> startUntil(Completion ended, Completion quitting)
{
    co_await startEitherOf(ended, quitting);
}

// The data folder of earlier runs: made private (folders 0700, files 0600)
// and rid of half-written downloads. Off the UI thread; only downloads begun
// before this run are removed (with a margin for the file system's coarse
// clock), so nothing this run writes is taken away.
void tidyDataFolder(const QDateTime &runStart)
{
    QString folder;
    try {
        folder = Platform::standardDirs().applicationSupportDirectory();
    } catch (const std::exception &) {
        folder.clear();  // nothing to tidy there; the temporary folders still are
    }
    const QDateTime before = runStart.addSecs(-2);
    // A temporary folder without a lock (a run that could not write one) is
    // left to runs a day later: it may belong to a copy starting right now.
    const QDateTime unlockedBefore = runStart.addDays(-1);
    BackgroundPool::instance()->start([folder, before, unlockedBefore] {
        if (!folder.isEmpty())
            PrivateFiles::tidy(folder, &PrivateFiles::isPartialDownload, before);
        // Earlier runs that ended without cleaning up (a crash, a kill) left
        // the child's recordings in their temporary folders.
        SystemStandardDirs::removeAbandonedTemporaryFolders(QDir::tempPath(), unlockedBefore);
    });
}

// Sound and voice come behind the first frame. Their library loads on a
// worker first, so that neither the tap's player nor the system voice loads
// it on the UI thread. The interface effects are clips held in memory: the
// media framework itself (GStreamer) waits for the first narration.
QCoro::Task<> startSoundEffects()
{
    co_await MediaFramework::loadModule();
    co_await Sfx::init();
}

// `ended` is told when the start is over, either way: start-up waits for it
// only so long, and the voice may take longer.
QCoro::Task<> startSystemVoice(Completion ended)
{
    try {
        co_await MediaFramework::loadModule();
        co_await DeviceVoice::init();
    } catch (...) {
        ended.complete();
        throw;
    }
    ended.complete();
}

// Start-up is over once the sound effects and the system voice have started:
// what the fonts, the stored state, the first pictures and the media
// libraries freed on the way goes back to the system instead of staying with
// the process.
QCoro::Task<> giveBackWhatStartUpFreed(Completion soundEffects, Completion voice, Completion quitting)
{
    co_await startEitherOf(soundEffects, quitting);
    co_await startEitherOf(voice, quitting);
    if (!quitting.isComplete())
        FreedMemory::release();
}

// What the window shows while a start with a backend waits for the keychain
// and, signed in, for the server: the first page's scene (sign-in and home
// both stand on it) in the stored story theme, without content and without
// its lights, which the page plays when it comes on top.
QWidget *showStartScene(QWidget *window, AppState *state)
{
    auto *scene = new KidScene({.bg = SceneBg::home, .lights = false}, window);
    scene->setObjectName(QStringLiteral("startScene"));
    RootScope::attach(scene)->setAppState(state);
    scene->setGeometry(window->rect());
    scene->show();
    return scene;
}

}  // namespace

void appQuit(AppState *state, Api *api)
{
    if (api)
        api->close();
    MediaCache::abortDownloads();
    AudioCache::abortDownloads();
    if (state)
        state->prepareToQuit();
}

void appPrepare()
{
    // The application's palette and font come before any window: a widget
    // made earlier would first resolve the platform's default font, loading
    // its faces for nothing.
    T::theme().apply();
    SessionBus::connectInBackground();
    // Animations off and the text scale: the desktop's choices, read on a
    // worker and followed while the application runs.
    MediaScope::followPlatform(&AccessibilitySettings::instance());
    AppFonts::registerInBackground();
}

QCoro::Task<> appMain(QWidget *window)
{
    Platform::registerLibraryPlugins();
    co_await appStart(window, co_await ReleaseConfig::load());
}

QCoro::Task<> appStart(QWidget *window, ReleaseConfig config)
{
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    QPointer<QWidget> host(window);

    // The one backend client, for the life of the process; none is the
    // demonstration mode.
    Api *api = nullptr;
    if (config.apiBaseUrl())
        api = new Api(withoutTrailingSlashes(*config.apiBaseUrl()), QCoreApplication::instance());

    // Lives until the process ends. The stored state is read at once; with a
    // backend, the sign-in is read from the keychain and, when signed in, the
    // first screen waits for the server's refresh a moment at most.
    auto *state = new AppState(config, api, QCoreApplication::instance());
    // Start-up ends when the application quits while it runs (the window
    // closed at once): every wait below ends then too, and nothing more is
    // started, so that none of it stays suspended, and allocated, for good.
    const Completion quitting = startQuitting(state);
    state->setMediaSwitches(mediaServiceSwitches());
    state->loadStored();
    // Quitting gives up what still waits on the network and waits for the
    // last save to be on disk.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, state,
                     [state, api] { appQuit(state, api); });

    // Every first page (sign-in, home) stands on the home scene: its picture
    // decodes on the thread pool while the page is built.
    KidScene::prepareBackdrop(SceneBg::home, state->storyTheme(), window->size(), window->devicePixelRatioF());

    // The demonstration mode builds its first page now; with a backend the
    // window shows the page's scene while the keychain and the server are
    // waited for.
    QPointer<QWidget> startScene;
    if (api) {
        startScene = showStartScene(window, state);
        Completion signInRead;
        detachedTask(state->loadSignIn(), "reading the sign-in", signInRead);
        co_await startEitherOf(signInRead, quitting);
        if (!host || quitting.isComplete())
            co_return;
    }

    // The bundled display face answers to "KuaiLe" from the first frame on.
    // It has been read since appPrepare, when the host called it: it is taken
    // as late as the first page allows.
    AppFonts::ensureRegistered();

    // The first frame needs nothing of the sound effects, the music or the
    // system voice: it comes first, and they start behind it.
    window->setWindowTitle(QStringLiteral("Pelloria"));
    auto *root = new VellowenApp(bindAppState(state), QString(kInitialLocation), window);
    window->setProperty("rootWidget", QVariant::fromValue(static_cast<QObject *>(root)));
    root->setGeometry(window->rect());
    root->show();
    // The page covers the scene from its first frame on, which then paints it alone.
    delete startScene.data();
    co_await afterFirstFrame(root, quitting);
    if (!host || quitting.isComplete())
        co_return;

    tidyDataFolder(runStart);
    Completion soundEffects;
    detachedTask(startSoundEffects(), "starting the sound effects", soundEffects);
    Completion voice;
    detachedTask(giveBackWhatStartUpFreed(soundEffects, voice, quitting), "giving back what start-up freed");
    detachedTask(startSystemVoice(voice), "the system voice's start");
    // Start-up waits at most this long for the system voice; a voice that is
    // ready later is used from then on.
    (void)co_await waitAtMost(startUntil(voice, quitting), kDeviceVoiceWaitMs, "waiting for the system voice");
    co_await startEitherOf(soundEffects, quitting);
}

#include "main.moc"
