#pragma once

#include "base/clock.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AdultRoundButton;
class AnimationController;
class ChildModeButton;
class ParentNav;
class QScrollArea;
class QVBoxLayout;
class QWheelEvent;
class TextBlock;

// The page frame of the parent area: a header band (optional back button,
// the title as a heading, and on tab pages the child-mode button), a
// scrolling body whose children stand in a centred column (at most 620 wide,
// 500 when narrow, unlimited on a phone unless narrow), 12 apart, and on tab
// pages the tab bar at the bottom. With onRefresh the body can always be
// pulled down (also when its content is short) to run onRefresh, with an
// orange indicator until it completes; a failure shows as an adult toast.
// On a desktop the pull is also made with the wheel or touchpad scrolling up
// past the top (it settles back 300 ms after the last step short of the
// trigger), and F5 or Ctrl+R refreshes at once.
class AdultScaffold : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString title;
        std::function<QCoro::Task<>()> onRefresh;
        std::function<void()> onBack;
        // Owned by the page once given.
        QList<QWidget *> children;
        // Key of the tab bar's tab this page belongs to; none = a sub-page.
        std::optional<QString> tab;
        bool narrow = false;
    };

    static constexpr qreal kHeaderMinHeight = 76;
    static constexpr int kGap = 12;
    // How far the body must be pulled down to refresh.
    static constexpr qreal kPullTrigger = 72;

    explicit AdultScaffold(Props props, QWidget *parent = nullptr);
    ~AdultScaffold() override;

    // Title, back, refresh, tab and width follow; the children given at construction stay.
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] bool refreshable() const { return bool(m_props.onRefresh); }

    // Appends a child at the bottom of the column.
    void addChild(QWidget *child);
    // The content width limit now (none = the full width).
    [[nodiscard]] std::optional<qreal> contentLimit() const;
    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] ParentNav *nav() const { return m_nav; }
    [[nodiscard]] QWidget *childModeButton() const;
    [[nodiscard]] AdultRoundButton *backButton() const { return m_back; }
    [[nodiscard]] QRectF headerRect() const;

    // Pull-to-refresh, as a drag of the body does: a pull of `distance` and release.
    void pullToRefresh(qreal distance);
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] qreal pullDistance() const { return m_pull; }
    // Wheel steps count this many pixels of pull per notch (120 units).
    static constexpr qreal kWheelPullPerNotch = 40;
    static constexpr int kWheelSettleMs = 300;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutBands();
    void fitContent();
    void startRefresh();
    void setPull(qreal distance);
    bool wheelPull(const QWheelEvent &event);

    Props m_props;
    QWidget *m_header;
    TextBlock *m_title;
    AdultRoundButton *m_back = nullptr;
    ChildModeButton *m_childMode = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QWidget *m_content;
    QVBoxLayout *m_column;
    ParentNav *m_nav = nullptr;
    QWidget *m_indicator;
    AnimationController *m_spin;
    bool m_refreshing = false;
    qreal m_pull = 0;
    std::optional<QPointF> m_dragFrom;
    ClockTimer m_wheelSettle;
};
