#pragma once

#include <QRectF>
#include <QWidget>

#include <optional>

// The computed first frame of the main window for a screen's available area:
// 90 % of it, at most 1280 × 860, centred; not raised to the minimum size.
// Without a screen a 1440 × 900 area at the origin is assumed.
QRectF initialWindowFrame(std::optional<QRectF> availableGeometry);

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{960, 640};

    explicit MainWindow(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
