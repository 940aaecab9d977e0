#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class Widget;

// Paints a Widget's overflow at the widget's place in the stacking order;
// see Widget for the contract. Internal to the ui layer.
class OverflowLayer final : public QWidget
{
    Q_OBJECT
public:
    explicit OverflowLayer(Widget *owner);
    ~OverflowLayer() override;

    // Recomputes host, geometry, stacking and visibility from the owner.
    void sync();
    [[nodiscard]] Widget *owner() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(const std::vector<QWidget *> &chain);

    QPointer<Widget> m_owner;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_syncing = false;
    bool m_resyncQueued = false;
    QRect m_expected;
};
