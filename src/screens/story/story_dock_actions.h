#pragma once

#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class AnimationController;
class FlowLayout;
class KidButton;
class RoundButton;
class StoryDockMenu;
class StorySessionController;

// Wraps the dock's main button. While active, a ring 8 beyond the button
// stands behind it and pulses once (520 ms) per activation: for a first-time
// teller in ready, and for a recording child gone quiet. Under reduce motion
// the ring is steady. Takes ownership of the child.
class MicCoach : public Widget
{
    Q_OBJECT
public:
    static constexpr int kPulseMs = 520;
    static constexpr qreal kRingReach = 8;
    static constexpr qreal kGlowBlur = 16;
    inline static const QString kHint = QStringLiteral("第一次讲故事，点这里开始说话");

    struct Props
    {
        bool active = false;
        KidButton *child = nullptr;
    };

    explicit MicCoach(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }
    [[nodiscard]] bool pulsed() const { return m_pulsed; }
    [[nodiscard]] AnimationController *pulse() const { return m_a; }
    // The swell now: sin(π t), 0 under reduce motion or when inactive.
    [[nodiscard]] qreal swell() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;
    void mediaChanged() override;

private:
    void sync();

    Props m_props;
    AnimationController *m_a;
    bool m_pulsed = false;
};

// The action area of the story dock for the controller's phase: the main
// button (inside MicCoach), the cream naming button, "回看前一页" and the
// secondary entries, arranged for the layout (a menu on phones). Rebuilt by
// the story view on every controller notification.
class StoryDockActions : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        StorySessionController *controller = nullptr;
        // The dock shows no prompt line: phones offer the replay in the menu.
        bool replayInMenu = false;
    };

    // A secondary entry of the phase.
    struct Entry
    {
        QString label;
        std::function<void()> action;
    };

    // What the phase offers; the actions call the controller.
    struct Plan
    {
        QString mainLabel;
        KI mainIcon = KI::mic;
        std::function<void()> mainAction;  // none: disabled
        QList<Entry> secondary;
        bool review = false;      // "回看前一页"
        bool naming = false;      // the cream naming button
        bool namingBack = false;  // it reads "返回选择" (namingVoice)
        bool replay = false;      // "重听…的话" in the menu
        bool coach = false;
    };

    explicit StoryDockActions(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    // The plan for the controller now; launch starts the controller's
    // coroutines on behalf of context.
    [[nodiscard]] static Plan planFor(StorySessionController *controller, bool compact, bool replayInMenu,
                                      QWidget *context);

    [[nodiscard]] KidButton *mainButton() const { return m_main; }
    [[nodiscard]] MicCoach *coach() const { return m_coach; }
    [[nodiscard]] StoryDockMenu *menu() const { return m_menu; }
    [[nodiscard]] const QList<KidButton *> &secondaryButtons() const { return m_secondary; }
    [[nodiscard]] const Plan &plan() const { return m_plan; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;

private:
    void arrange(bool compact);

    Props m_props;
    Plan m_plan;
    FlowLayout *m_flow;
    MicCoach *m_coach;
    KidButton *m_main;
    KidButton *m_naming;
    RoundButton *m_review;
    QPointer<StoryDockMenu> m_menu;
    QList<KidButton *> m_secondary;
    QStringList m_secondaryLabels;
    QList<QWidget *> m_order;
};
