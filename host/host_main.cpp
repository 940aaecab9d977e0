#include "host_main.h"
#include "main.h"
#include "main_window.h"

#include "app/data_folder_page.h"
#include "base/background_pool.h"
#include "platform/accessibility_settings.h"
#include "platform/media_module.h"
#include "platform/plugin_registry.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(Q_OS_MACOS)
#include "macos/mac_accessibility_settings.h"
#endif

namespace {
// appMain runs on its own once started; a failure must not escape into the
// event loop.
QCoro::Task<> startLibrary(QWidget *window)
{
    try {
        co_await appMain(window);
    } catch (const std::exception &error) {
        qCritical().noquote() << "start-up failed:" << error.what();
    } catch (...) {
        qCritical() << "start-up failed";
    }
}

// A later launch: the running copy's window comes forward and this one ends.
int giveWay(SingleInstance &instance)
{
    const bool shown = instance.askRunningToShow();
    QThreadPool::globalInstance()->waitForDone();
    BackgroundPool::instance()->waitForDone();
    if (shown) {
        std::fputs("Pelloria 已经在运行，已把它的窗口调到前面。\n", stderr);
        return 0;
    }
    std::fprintf(stderr, "Pelloria 已经在运行（%s 被占用），这次启动不再继续。\n", qPrintable(instance.lockPath()));
    return 1;
}
}  // namespace

int hostMain(int argc, char *argv[], const HostStartHook &beforeStart)
{
#if defined(__GLIBC__)
    // Pictures are decoded on worker threads. glibc gives each thread that
    // allocates an arena of its own, and what a decode frees stays in its
    // thread's arena: about 10 MB held for good once the home's pictures are
    // in. Every thread but the UI thread shares one arena instead, where the
    // next decode reuses what the last one freed.
    mallopt(M_ARENA_MAX, 2);
    // Left to itself, glibc raises its limits each time a large block is
    // freed: the next large blocks (a whole picture decoded before it is
    // scaled down, a backdrop) then come from the arenas, and what they
    // leave at an arena's top past the other threads' last block is never
    // given back (trimming frees the middle of the workers' arena, not its
    // top). Fixed limits: a block of a megabyte or more has a mapping of its
    // own, given back when it is freed, and an arena keeps at most a
    // megabyte free at its top. Smaller blocks, most of them, are as before.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelloria"));

#if defined(Q_OS_MACOS)
    // The system's reduce-motion setting comes from AppKit, in the host.
    static MacAccessibilitySettings macAccessibility;
    AccessibilitySettings::setInstance(&macAccessibility);
#endif

    // What the first frame needs is read while the window is being made and
    // shown; it writes nothing, so it may start before the check below.
    appPrepare();

    // One copy per user: a second launch brings the first one's window
    // forward and ends, so that two copies never write the same state. It
    // lets what appPrepare started finish first, while the application is
    // still whole.
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const SingleInstance::Acquired acquired = instance.acquire();
    if (acquired == SingleInstance::Acquired::running)
        return giveWay(instance);

    MainWindow window(PluginRegistry::instance());
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    QPointer<DataFolderPage> page;  // lives as long as the loop below runs
    const auto start = [&window, &beforeStart] {
        if (beforeStart)
            beforeStart(&window);
        startLibrary(&window);
    };
    if (acquired == SingleInstance::Acquired::taken) {
        start();
    } else {
        // Nothing could be kept: the window says so and where, and offers to
        // try again once the folder is freed, or to quit.
        std::fprintf(stderr, "Pelloria 的数据文件夹 %s 无法写入：%s\n", qPrintable(instance.folder()),
                     qPrintable(instance.problem()));
        page = new DataFolderPage({.folder = instance.folder(),
                                   .onRetry =
                                       [&instance, &page, &start] {
                                           switch (instance.acquire()) {
                                           case SingleInstance::Acquired::taken:
                                               page->hide();
                                               page->deleteLater();
                                               start();
                                               break;
                                           case SingleInstance::Acquired::running:
                                               // Another copy started meanwhile.
                                               (void)instance.askRunningToShow();
                                               QCoreApplication::quit();
                                               break;
                                           case SingleInstance::Acquired::notWritable:
                                               page->retryFailed();
                                               break;
                                           }
                                       },
                                   .onQuit = [] { QCoreApplication::quit(); }},
                                  &window);
        page->setGeometry(window.rect());
        page->show();
    }
    const int code = app.exec();
    // The last save landed at aboutToQuit. A system voice still starting on
    // its worker thread must not run into the exit-time destructors: leave
    // without them.
    if (MediaModule::voiceMaking()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}
