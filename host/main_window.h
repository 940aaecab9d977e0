#pragma once

#include <QRectF>
#include <QWidget>

#include <optional>

class PluginRegistry;

// The first frame of the main window for a screen's available area: 90 % of
// it, at most 1280 × 860, but not below the window's minimum size where the
// area holds that much (a side shorter than the minimum takes the area's
// whole side), centred on it. Without a screen a 1440 × 900 area at the
// origin is assumed.
[[nodiscard]] QRectF initialWindowFrame(std::optional<QRectF> availableGeometry);

// The application's one window. On construction it titles itself "Pelloria",
// sets its minimum size, takes the frame of initialWindowFrame() for the
// primary screen and registers the host's platform plugins into registry.
// Closing it ends the process. The library fills it with its root widget;
// every child widget is kept at the window's full size.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{960, 640};

    explicit MainWindow(PluginRegistry &registry, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
