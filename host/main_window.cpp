#include "main_window.h"

#include "plugin_registrant.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

QRectF initialWindowFrame(std::optional<QRectF> availableGeometry)
{
    const QRectF area = availableGeometry.value_or(QRectF(0, 0, 1440, 900));
    // The child screens are laid out for the minimum size and up: a small
    // screen gets a window of that size rather than 90 % of the screen.
    const QSizeF minimum(MainWindow::kMinimumSize);
    const qreal w = std::max(std::min(0.9 * area.width(), 1280.0), std::min(minimum.width(), area.width()));
    const qreal h = std::max(std::min(0.9 * area.height(), 860.0), std::min(minimum.height(), area.height()));
    const QPointF centre = area.center();
    return QRectF(centre.x() - 0.5 * w, centre.y() - 0.5 * h, w, h);
}

MainWindow::MainWindow(PluginRegistry &registry, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Pelloria"));

    std::optional<QRectF> available;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        available = QRectF(screen->availableGeometry());
    setGeometry(initialWindowFrame(available).toRect());

    // The minimum size limits what the user can resize to. On a screen
    // smaller than it the first frame is smaller still, so that the window
    // fits: QWidget::setMinimumSize would grow the window at once, so the
    // limit goes to the native window only.
    winId();
    if (QWindow *handle = windowHandle())
        handle->setMinimumSize(kMinimumSize);

    registerGeneratedPlugins(registry);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QObject *child : children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            widget->setGeometry(rect());
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}
