#include "platform/media_framework.h"

#include "platform/media_module.h"

#include "base/background_pool.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <memory>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

// Qt's media backend on Linux is GStreamer. Its initialisation is guarded
// and done once per process, so the backend's own call later returns at once.
// The library stays loaded: the backend links to it next.
void loadMediaFramework()
{
#ifdef Q_OS_LINUX
    void *library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!library)
        return;
    using InitCheck = int (*)(int *, char ***, void **);
    if (auto initCheck = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check")))
        initCheck(nullptr, nullptr, nullptr);
#endif
}

}  // namespace

QCoro::Task<> MediaFramework::warmUp()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    // The pool waits for its tasks when the application ends.
    BackgroundPool::instance()->start([promise] {
        loadMediaFramework();
        // The library of the sound and voice classes, so that the first
        // player made on the UI thread finds it loaded.
        MediaModule::load();
        promise->finish();
    });
    co_await done;
}
