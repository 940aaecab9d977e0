#pragma once

#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class Widget;

class OverflowTracker;

// One piece of a Widget's overflow (see Widget for the contract): a
// transparent, mouse-transparent child of one ancestor ("host") of the
// owner, stacked directly under the host's child that holds the owner
// ("branch"; the owner itself at its parent). It calls the owner's paint()
// only outside the branch: inside, the branch (or a layer further down)
// paints. Internal to the ui layer.
//
// The layers of one branch stand together directly under it, in their
// owners' paint order. A layer is put there when it is made or moves to
// another branch, and again after its branch was restacked (unstack());
// otherwise placing it leaves the stacking alone, so a host with many
// children costs each sync nothing for them.
class OverflowLayer final : public QWidget
{
    Q_OBJECT
public:
    OverflowLayer(Widget *owner, QWidget *host);
    ~OverflowLayer() override;

    [[nodiscard]] Widget *owner() const;
    [[nodiscard]] QWidget *branch() const { return m_branch; }
    void place(QWidget *branch, const QRect &geometry, bool visible);
    // The branch was restacked: the next place() puts the layer under it again.
    void unstack() { m_stacked = false; }
    // How often layers were put under their branches so far (tests).
    [[nodiscard]] static int restacks();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void guardGeometry();
    void restack();

    QPointer<Widget> m_owner;
    QPointer<QWidget> m_branch;
    QRect m_expected;
    bool m_placing = false;
    bool m_stacked = false;
};

// Tells the trackers that follow a widget (a host of overflow layers or a
// widget between an owner and a host) of its moves, resizes, showing,
// hiding, re-parenting and restacking. One event filter per followed widget,
// however many trackers follow it: a host of many overflowing widgets pays
// one look per event, not one per widget. A child of the widget it watches,
// made by the first tracker to follow it and gone with it; internal to the
// ui layer.
class OverflowWatch final : public QObject
{
    Q_OBJECT
public:
    static void follow(QWidget *widget, OverflowTracker *tracker);
    static void unfollow(QWidget *widget, OverflowTracker *tracker);
    // Whether an event of this type may move or restack overflow layers.
    [[nodiscard]] static bool concerns(QEvent::Type type);
    // The trackers following widget (tests).
    [[nodiscard]] static int followers(const QWidget *widget);

    ~OverflowWatch() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverflowWatch(QWidget *widget);

    QWidget *m_widget;
    std::vector<OverflowTracker *> m_trackers;
};

// Keeps a Widget's overflow layers in place: one per ancestor level the
// painted rectangle reaches past, re-placed on every move, resize, show,
// hide, re-parenting or restacking of the owner, of the widgets between it
// and the highest host, and of the hosts (which it follows through
// OverflowWatch). Internal to the ui layer.
class OverflowTracker final : public QObject
{
    Q_OBJECT
public:
    explicit OverflowTracker(Widget *owner);
    ~OverflowTracker() override;

    void sync();
    // Asks for a sync once the current event is done.
    void syncLater();
    // Something happened to the owner or a widget it follows (an event that
    // OverflowWatch::concerns()).
    void changed(QWidget *widget, QEvent::Type type);
    void updateLayers();
    // Repaints, in each layer, only what shows of area (owner coordinates).
    void updateLayers(const QRect &area);
    [[nodiscard]] const std::vector<QPointer<OverflowLayer>> &layers() const { return m_layers; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Follows these widgets (the owner's ancestors up to the highest host)
    // and no others.
    void watch(const std::vector<QWidget *> &widgets);

    Widget *m_owner;
    std::vector<QPointer<OverflowLayer>> m_layers;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_syncing = false;
    bool m_syncQueued = false;
};
