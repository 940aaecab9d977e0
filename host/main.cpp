#include "main.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelloria"));
    QApplication::setOrganizationName(QStringLiteral("Pelloria"));
    QApplication::setQuitOnLastWindowClosed(true);

    MainWindow window;
    window.show();
    appMain(&window);
    return app.exec();
}
