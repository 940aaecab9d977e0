#include "main.h"
#include "main_window.h"

#include "platform/plugin_registry.h"

#include <QApplication>
#include <QDebug>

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
}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelloria"));

    MainWindow window(PluginRegistry::instance());
    window.show();
    startLibrary(&window);
    return app.exec();
}
