#include "main.h"

#include "platform/platform.h"
#include "theme/app_fonts.h"

#include <QVariant>
#include <QWidget>

QCoro::Task<> appMain(QWidget *window)
{
    Platform::registerLibraryPlugins();
    // The bundled display face answers to "KuaiLe" from the first frame on.
    AppFonts::ensureRegistered();

    // The root widget takes the whole window; screens arrive with the router.
    auto *root = new QWidget(window);
    root->setObjectName(QStringLiteral("root"));
    window->setProperty("rootWidget", QVariant::fromValue(static_cast<QObject *>(root)));
    root->setGeometry(window->rect());
    root->show();
    co_return;
}
