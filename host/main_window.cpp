#include "main_window.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

QRectF initialWindowFrame(std::optional<QRectF> availableGeometry)
{
    const QRectF area = availableGeometry.value_or(QRectF(0, 0, 1440, 900));
    const qreal w = std::min(0.9 * area.width(), 1280.0);
    const qreal h = std::min(0.9 * area.height(), 860.0);
    const QPointF centre = area.center();
    return QRectF(centre.x() - 0.5 * w, centre.y() - 0.5 * h, w, h);
}

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Pelloria"));
    setMinimumSize(kMinimumSize);
    std::optional<QRectF> available;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        available = QRectF(screen->availableGeometry());
    const QRect frame = initialWindowFrame(available).toRect();
    // The computed frame applies as it is, even below the minimum size.
    setMinimumSize(QSize(std::min(kMinimumSize.width(), frame.width()),
                         std::min(kMinimumSize.height(), frame.height())));
    setGeometry(frame);
    setMinimumSize(kMinimumSize);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QObject *child : children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            widget->setGeometry(rect());
    }
}
