#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class Widget;

// One piece of a Widget's overflow (see Widget for the contract): a
// transparent, mouse-transparent child of one ancestor ("host") of the
// owner, stacked directly under the host's child that holds the owner
// ("branch"; the owner itself at its parent). It calls the owner's paint()
// only outside the branch: inside, the branch (or a layer further down)
// paints. Internal to the ui layer.
class OverflowLayer final : public QWidget
{
    Q_OBJECT
public:
    OverflowLayer(Widget *owner, QWidget *host);
    ~OverflowLayer() override;

    [[nodiscard]] Widget *owner() const;
    [[nodiscard]] QWidget *branch() const { return m_branch; }
    void place(QWidget *branch, const QRect &geometry, bool visible);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void guardGeometry();

    QPointer<Widget> m_owner;
    QPointer<QWidget> m_branch;
    QRect m_expected;
    bool m_placing = false;
};

// Keeps a Widget's overflow layers in place: one per ancestor level the
// painted rectangle reaches past, re-placed on every move, resize, show,
// hide, re-parenting or restacking of the owner, of the widgets between it
// and the highest host, and of the hosts. Internal to the ui layer.
class OverflowTracker final : public QObject
{
    Q_OBJECT
public:
    explicit OverflowTracker(Widget *owner);
    ~OverflowTracker() override;

    void sync();
    // Asks for a sync once the current event is done.
    void syncLater();
    void updateLayers();
    // Repaints, in each layer, only what shows of area (owner coordinates).
    void updateLayers(const QRect &area);
    [[nodiscard]] const std::vector<QPointer<OverflowLayer>> &layers() const { return m_layers; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(const std::vector<QWidget *> &widgets);

    Widget *m_owner;
    std::vector<QPointer<OverflowLayer>> m_layers;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_syncing = false;
    bool m_syncQueued = false;
};
