#include "main.h"

#include <QWidget>

QCoro::Task<> appMain(QWidget *window)
{
    // The root widget takes the whole window; screens arrive with the router.
    auto *root = new QWidget(window);
    root->setObjectName(QStringLiteral("root"));
    if (auto *layoutHost = window)
        layoutHost->setProperty("rootWidget", QVariant::fromValue(static_cast<QObject *>(root)));
    root->resize(window->size());
    root->show();
    co_return;
}
