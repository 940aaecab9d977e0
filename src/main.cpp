#include "main.h"

#include "theme/app_fonts.h"

#include <QWidget>

QCoro::Task<> appMain(QWidget *window)
{
    // The bundled display face answers to "KuaiLe" from the first frame on.
    AppFonts::ensureRegistered();
    // The root widget takes the whole window; screens arrive with the router.
    auto *root = new QWidget(window);
    root->setObjectName(QStringLiteral("root"));
    if (auto *layoutHost = window)
        layoutHost->setProperty("rootWidget", QVariant::fromValue(static_cast<QObject *>(root)));
    root->resize(window->size());
    root->show();
    co_return;
}
