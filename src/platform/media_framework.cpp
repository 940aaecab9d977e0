#include "platform/media_framework.h"

#include "platform/media_module.h"

#include "base/background_pool.h"

#include <QFile>
#include <QFuture>
#include <QLibraryInfo>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <memory>
#include <mutex>
#include <optional>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

// The elements Qt's GStreamer backend builds a player of (and a wave file's
// parser): their plugins are loaded here, so the first player made on the UI
// thread finds them loaded.
constexpr const char *kMediaFrameworkElements[] = {
    "playbin", "uridecodebin",  "decodebin", "input-selector", "queue",    "audioconvert", "audioresample",
    "volume",  "autoaudiosink", "pulsesink", "identity",       "fakesink", "capsfilter",   "wavparse",
};

// Qt's media backend on Linux is GStreamer. Readied once per process, on
// whichever thread comes first; a thread that comes meanwhile waits for it.
// The library stays loaded: the backend links to it next.
void readyMediaFramework()
{
#ifdef Q_OS_LINUX
    void *library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!library)
        return;
    using InitCheck = int (*)(int *, char ***, void **);
    auto initCheck = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check"));
    if (!initCheck || !initCheck(nullptr, nullptr, nullptr))
        return;
    // Qt starts a device monitor of the framework's own with its first
    // player or decoder. The application lists no device through it (the
    // sound server's list comes from Qt's own backend), and on a device
    // that goes away it frees the framework's message twice. With no
    // provider ranked, the monitor starts with none and never sees a device.
    using Providers = void *(*)(unsigned);
    using Length = unsigned (*)(void *);
    using Nth = void *(*)(void *, unsigned);
    using SetRank = void (*)(void *, unsigned);
    using FreeList = void (*)(void *);
    auto providers = reinterpret_cast<Providers>(
        ::dlsym(library, "gst_device_provider_factory_list_get_device_providers"));
    auto length = reinterpret_cast<Length>(::dlsym(RTLD_DEFAULT, "g_list_length"));
    auto nth = reinterpret_cast<Nth>(::dlsym(RTLD_DEFAULT, "g_list_nth_data"));
    auto setRank = reinterpret_cast<SetRank>(::dlsym(library, "gst_plugin_feature_set_rank"));
    auto freeList = reinterpret_cast<FreeList>(::dlsym(library, "gst_plugin_feature_list_free"));
    if (providers && length && nth && setRank && freeList) {
        constexpr unsigned kRankNone = 0;
        if (void *list = providers(kRankNone)) {
            const unsigned count = length(list);
            for (unsigned i = 0; i < count; ++i)
                setRank(nth(list, i), kRankNone);
            freeList(list);
        }
    }
    using Find = void *(*)(const char *);
    using Load = void *(*)(void *);
    using Unref = void (*)(void *);
    auto find = reinterpret_cast<Find>(::dlsym(library, "gst_element_factory_find"));
    auto load = reinterpret_cast<Load>(::dlsym(library, "gst_plugin_feature_load"));
    auto unref = reinterpret_cast<Unref>(::dlsym(library, "gst_object_unref"));
    if (!find || !load || !unref)
        return;
    for (const char *name : kMediaFrameworkElements) {
        void *factory = find(name);
        if (!factory)
            continue;
        if (void *loaded = load(factory))
            unref(loaded);
        unref(factory);
    }
    // Qt's own GStreamer backend, which the first player would load.
    const QString backend = QLibraryInfo::path(QLibraryInfo::PluginsPath)
                            + QStringLiteral("/multimedia/libgstreamermediaplugin.so");
    ::dlopen(QFile::encodeName(backend).constData(), RTLD_NOW);
#endif
}

// A step run once on the background pool; every caller awaits the same run.
QFuture<void> mediaFrameworkOnce(std::optional<QFuture<void>> &once, void (*step)())
{
    if (!once) {
        auto promise = std::make_shared<QPromise<void>>();
        once = promise->future();
        promise->start();
        // The pool waits for its tasks when the application ends.
        BackgroundPool::instance()->start([promise, step] {
            step();
            promise->finish();
        });
    }
    return *once;
}

std::optional<QFuture<void>> g_mediaFrameworkWarm;
std::optional<QFuture<void>> g_mediaModuleLoaded;

}  // namespace

QCoro::Task<> MediaFramework::warmUp()
{
    QFuture<void> done = mediaFrameworkOnce(g_mediaFrameworkWarm, [] {
        MediaFramework::ready();
        // The library of the sound and voice classes, so that the first
        // player made on the UI thread finds it loaded.
        MediaModule::load();
    });
    co_await done;
}

QCoro::Task<> MediaFramework::loadModule()
{
    QFuture<void> done = mediaFrameworkOnce(g_mediaModuleLoaded, [] { MediaModule::load(); });
    co_await done;
}

void MediaFramework::ready()
{
    static std::once_flag once;
    std::call_once(once, &readyMediaFramework);
}

bool MediaFramework::warmUpStarted()
{
    return g_mediaFrameworkWarm.has_value();
}
