/*
 * Turns the story controller's current phase into the buttons of the dock. planFor reads the
 * controller and returns a Plan of labels, icons and callbacks without touching a widget; build
 * then pours that plan into the long-lived main, naming and review buttons and into either a row
 * of secondary buttons or one menu, and arrange refills the flow layout from the result. MicCoach
 * sits around the main button and paints its ring outside its own rectangle. Nothing here listens
 * to the controller, so a change of its state shows only after another build, which setProps
 * requests.
 */
#include "screens/story/story_dock_actions.h"

#include "data/app_state.h"
#include "paint/box_shadow.h"
#include "screens/story/story_labels.h"
#include "story/story_controller.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/flow_layout.h"
#include "ui/layout.h"
#include "ui/task_guard.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"
#include "widgets/story_dock_menu.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kCoachRingWidth = 3;
// An upper bound that paint cuts to half the ring's height, which gives a pill: a child 54 high
// has a ring 54 + 2 * 8 = 70 high, so the radius is 35.
constexpr qreal kCoachRadius = 100;

// Shared by the round button and the menu entry, so that the action reads the same in both
// layouts.
const QString kReviewLabel = QStringLiteral("回看前一页");

bool storyCompactLayout(DeviceLayout layout)
{
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

// Runs a controller coroutine from a button, errors through the task guard.
std::function<void()> storyLaunch(QWidget *context, std::function<QCoro::Task<>()> start)
{
    // The callback can outlive the widget it was made for; the guard then reads null and a tap
    // does nothing. It watches the context only, so pointers captured inside start must stay valid
    // on their own. start runs at the tap, not when the plan is made, so each tap gets a new
    // coroutine.
    QPointer<QWidget> guard(context);
    return [guard, start = std::move(start)] {
        if (guard)
            TaskGuard::launch(guard, start());
    };
}

}  // namespace

// ===================================================================== MicCoach

MicCoach::MicCoach(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
    , m_a(new AnimationController(this, kPulseMs))
{
    if (m_props.child)
        m_props.child->setParent(this);
    // Height-for-width has to be set in the policy too, or a parent layout would not ask
    // heightForWidth, which passes the question on to the child.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_a, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    sync();
    requestBuild();
}

// Swaps the props and compares them with the old ones, so that the child is replaced and the pulse
// synced only when they differ. Passing the same child again keeps it; passing another, or null,
// deletes the old one at once, so callers must not hold on to it.
void MicCoach::setProps(Props props)
{
    const Props old = std::exchange(m_props, props);
    if (old.child != m_props.child) {
        delete old.child;
        if (m_props.child) {
            // Qt hides a widget when its parent changes, hence the show that follows.
            m_props.child->setParent(this);
            m_props.child->show();
        }
        // The size hints come from the child, so the layout above has to ask again.
        updateGeometry();
    }
    if (old.active != m_props.active)
        sync();
    requestBuild();
}

void MicCoach::mediaChanged()
{
    // Reduce motion may have been switched while the ring is showing, in which case a running
    // pulse has to stop.
    sync();
    Widget::mediaChanged();
}

// Brings the pulse in line with active and reduce motion. m_pulsed remembers that this activation
// has had its pulse, so repeated calls don't restart it; only going inactive clears it.
void MicCoach::sync()
{
    if (m_props.active && !reduceMotion()) {
        if (m_pulsed)
            return;
        m_pulsed = true;
        m_a->forward(0.0);
    } else if (m_props.active) {
        // Counts as pulsed although nothing moved: turning motion back on during the same
        // activation then starts no late pulse.
        m_pulsed = true;
        m_a->stop();
    } else {
        m_pulsed = false;
        m_a->stop();
    }
}

qreal MicCoach::swell() const
{
    if (!m_props.active || reduceMotion())
        return 0;
    // Rises from 0 to 1 at the middle of the run and falls back to 0 at its end, so a finished
    // pulse leaves the same look as the steady ring.
    return std::sin(M_PI * m_a->value());
}

void MicCoach::build()
{
    // The ring and its glow lie outside this widget's rectangle, so the overflow must make room
    // for them: 8 + 3 + 16 = 27 on each side. An inactive coach paints nothing and needs none.
    const int reach = int(std::ceil(kRingReach + kCoachRingWidth + kGlowBlur));
    setOverflow(m_props.active ? QMargins(reach, reach, reach, reach) : QMargins());
    // Cleared again when inactive, so that the hint doesn't stay on the button for assistive
    // tools.
    if (m_props.child)
        m_props.child->setAccessibleDescription(m_props.active ? kHint : QString());
    markNeedsPaint();
}

QSize MicCoach::sizeHint() const
{
    return m_props.child ? m_props.child->sizeHint() : QSize();
}

QSize MicCoach::minimumSizeHint() const
{
    return m_props.child ? m_props.child->minimumSizeHint() : QSize();
}

int MicCoach::heightForWidth(int width) const
{
    return m_props.child ? m_props.child->heightForWidth(width) : 0;
}

void MicCoach::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The child fills the coach exactly; the ring takes no layout space, so the button doesn't
    // shift when coaching starts or ends.
    if (m_props.child)
        m_props.child->setGeometry(rect());
}

void MicCoach::paint(QPainter &painter)
{
    if (!m_props.active)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = swell();
    const QRectF ring = QRectF(rect()).adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach);
    const qreal radius = std::min(kCoachRadius, ring.height() / 2);
    if (s > 0) {
        // At the peak of the pulse the alpha is int(255 * 0.35) = 89; at rest the glow is skipped
        // altogether.
        const BoxShadow glow{.color = T::withAlpha(KidPalette::kCoachGlow, int(255 * 0.35 * s)),
                             .blurRadius = kGlowBlur};
        glow.paint(painter, ring, radius);
    }
    QColor border = T::kHoney;
    // The border stays visible without a pulse: opacity 0.61 at rest, 0.93 at full swell.
    border.setAlphaF(std::clamp(0.61 + 0.32 * s, 0.0, 1.0));
    painter.setPen(QPen(border, kCoachRingWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path. Moving the path in by half the width, 1.5, and cutting the
    // radius by the same amount keeps the outer edge of the stroke on the ring's rectangle.
    const qreal half = kCoachRingWidth / 2;
    painter.drawRoundedRect(ring.adjusted(half, half, -half, -half), radius - half, radius - half);
}

// ============================================================ StoryDockActions

StoryDockActions::Plan StoryDockActions::planFor(StorySessionController *c, bool compact, bool replayInMenu,
                                                 QWidget *context)
{
    // Without a controller the defaults stand: an empty label, the microphone icon and no action,
    // which disables the main button.
    Plan plan;
    if (!c)
        return plan;
    const BookPtr &draft = c->draft();
    const bool younger = c->younger();
    const auto page = c->currentPage();
    const bool mayRedraw = page && c->mayRedraw(*page);
    // Gates the finishing actions: the revealed phase's main button and the cream naming button.
    const bool mayFinish = c->canFinish() && !c->namingStarted();
    auto home = [c] { return c->persistAndExit(); };

    // A phase that leaves mainAction empty shows a disabled button whose label tells what is going
    // on, as in transcribing, drawing and completing. The conditions after the switch can still
    // take actions away, so a case here doesn't have the last word.
    switch (c->phase()) {
    case StoryPhase::ready:
        plan.mainLabel = c->isWrapPageNext() ? QStringLiteral("说个结尾") : QStringLiteral("开始说话");
        plan.mainAction = storyLaunch(context, [c] { return c->startRecording(); });
        break;
    case StoryPhase::ideas:
        plan.mainLabel = younger ? QStringLiteral("开始说话") : QStringLiteral("我自己说");
        plan.mainAction = storyLaunch(context, [c] { return c->startRecording(); });
        break;
    case StoryPhase::listening:
    case StoryPhase::namingVoice:
        plan.mainLabel = QStringLiteral("说完了");
        plan.mainIcon = KI::stop;
        plan.mainAction = storyLaunch(context, [c] { return c->stopRecording(true); });
        break;
    case StoryPhase::transcribing:
        plan.mainLabel = QStringLiteral("正在识别");
        plan.mainIcon = KI::sound;
        break;
    case StoryPhase::retry:
        plan.mainLabel = QStringLiteral("再说一次");
        plan.mainAction = storyLaunch(context, [c] { return c->startRecording(); });
        if (!c->showPictureIdeas())
            plan.secondary.append({QStringLiteral("看看点子"), storyLaunch(context, [c] { return c->showIdeas(); })});
        break;
    case StoryPhase::confirming:
        plan.mainLabel = QStringLiteral("对");
        plan.mainIcon = KI::tick;
        plan.mainAction = [c] { c->confirmTranscript(); };
        plan.secondary.append({QStringLiteral("重说"), storyLaunch(context, [c] { return c->redo(); })});
        break;
    case StoryPhase::moderating:
    case StoryPhase::drawing:
        plan.mainLabel = QStringLiteral("正在画");
        plan.mainIcon = KI::brush;
        break;
    case StoryPhase::failed:
        plan.mainLabel = QStringLiteral("再画一次");
        plan.mainIcon = KI::brush;
        plan.mainAction = [c] { c->recover(); };
        break;
    case StoryPhase::network:
        // The first match wins: a stored retry action, then a draft with nothing pending, then a
        // pending page. Only the label differs, since recover handles the tap for all three.
        plan.mainLabel = c->hasRetryAction() ? QStringLiteral("再听一次")
                         : !draft->pending   ? QStringLiteral("接着讲")
                                             : QStringLiteral("再画一次");
        plan.mainIcon = KI::repeat;
        plan.mainAction = [c] { c->recover(); };
        plan.secondary.append({QStringLiteral("回首页"), storyLaunch(context, home)});
        break;
    case StoryPhase::safe:
        plan.mainLabel = QStringLiteral("说个新点子");
        plan.mainAction = storyLaunch(context, [c] { return c->startRecording(); });
        plan.secondary.append({QStringLiteral("看看点子"), storyLaunch(context, [c] { return c->showIdeas(); })});
        break;
    case StoryPhase::permission:
        plan.mainLabel = QStringLiteral("请家长帮忙");
        plan.mainIcon = KI::lock;
        plan.mainAction = storyLaunch(context, [c] { return c->askParent(); });
        plan.secondary.append({QStringLiteral("回首页"), storyLaunch(context, home)});
        break;
    case StoryPhase::revealed: {
        const bool name = c->readyToName();
        plan.mainLabel = name ? QStringLiteral("给绘本起名") : QStringLiteral("讲下一页");
        plan.mainIcon = name ? KI::book : KI::arrow;
        // A full book that is ready to name finishes from here, and the button stays disabled
        // while mayFinish is false. A mini book goes through nextPage even when the label offers
        // naming.
        if (name && !draft->isMini) {
            if (mayFinish)
                plan.mainAction = [c] { c->finishStory(); };
        } else {
            plan.mainAction = storyLaunch(context, [c] { return c->nextPage(); });
        }
        if (c->canExpandMini())
            plan.secondary.append(
                {QStringLiteral("再多讲几页"), storyLaunch(context, [c] { return c->expandMiniBook(); })});
        if (mayRedraw)
            plan.secondary.append({QStringLiteral("再画一张"), [c] { c->requestRedraw(); }});
        // Looking back needs an earlier page, so one page offers no review and two do.
        plan.review = draft->pages.size() >= 2;
        break;
    }
    case StoryPhase::redrawPrompt:
        plan.mainLabel = younger ? QStringLiteral("直接重画") : QStringLiteral("说说怎么改");
        // Younger children redraw directly; the others speak first and get the direct redraw as a
        // secondary entry. If the page may not be redrawn, the label stays but the button is
        // disabled and no entry is added.
        if (mayRedraw) {
            if (younger)
                plan.mainAction = [c] { c->redrawDirect(); };
            else
                plan.mainAction = storyLaunch(context, [c] { return c->redrawWithVoice(); });
        }
        if (!younger && mayRedraw)
            plan.secondary.append({QStringLiteral("直接重画"), [c] { c->redrawDirect(); }});
        break;
    case StoryPhase::review:
        plan.mainLabel = QStringLiteral("回到这一页");
        plan.mainIcon = KI::arrow;
        plan.mainAction = [c] { c->closeReview(); };
        break;
    case StoryPhase::naming:
        // A title is already waiting to be completed, so the button retries that instead of
        // recording another.
        if (draft->pendingTitle) {
            plan.mainLabel = QStringLiteral("再试一次");
            plan.mainIcon = KI::repeat;
            plan.mainAction = [c] { c->retryCompletion(); };
        } else {
            plan.mainLabel = QStringLiteral("我自己说书名");
            plan.mainAction = storyLaunch(context, [c] { return c->startRecording(true); });
        }
        break;
    case StoryPhase::completing:
        plan.mainLabel = QStringLiteral("正在做绘本");
        plan.mainIcon = KI::book;
        break;
    }

    // A seed being stored or a take starting holds the main button; so does a
    // visit that has stopped taking edits (leaving, or the draft moved on).
    if (c->choosingSeed() || c->startingTake() || c->editingStopped())
        plan.mainAction = {};
    if (c->editingStopped())
        plan.secondary.clear();

    plan.namingBack = c->phase() == StoryPhase::namingVoice;
    // In namingVoice the button is the way back and shows regardless of mayFinish or stopped
    // edits. In other phases it needs all three conditions.
    plan.naming = plan.namingBack || (showNamingAction(*c) && mayFinish && !c->editingStopped());
    plan.replay = compact && replayInMenu;
    plan.review = plan.review && !c->editingStopped();
    const StoryPhase phase = c->phase();
    // Two causes light the ring: silence progress above 0.35 during either recording phase, or the
    // controller's own request in whatever phase it is.
    plan.coach = ((phase == StoryPhase::listening || phase == StoryPhase::namingVoice) && c->silenceProgress() > 0.35)
                 || c->showMicCoach();
    return plan;
}

StoryDockActions::StoryDockActions(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(props)
    , m_flow(new FlowLayout(this))
    , m_main(new KidButton({.label = QStringLiteral("开始说话"), .icon = KI::mic}))
    , m_naming(
          new KidButton({.label = QStringLiteral("给绘本起名"), .icon = KI::book, .kind = KidButtonKind::cream}, this))
    , m_review(new RoundButton({.icon = KI::back, .label = kReviewLabel, .size = 48}, this))
{
    // Created in the body because m_coach is declared before m_main: in the initializer list it
    // would be initialized first and receive an unset pointer. m_main is made without a parent,
    // and the coach adopts it.
    m_coach = new MicCoach({.active = false, .child = m_main}, this);
    m_flow->setContentsMargins(0, 0, 0, 0);
    m_flow->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void StoryDockActions::setProps(Props props)
{
    // Rebuilds even when the props are equal, since the same controller pointer may stand for a
    // new phase.
    m_props = props;
    requestBuild();
}

void StoryDockActions::build()
{
    StorySessionController *c = m_props.controller;
    const DeviceLayout layout = layoutOf(this);
    const bool compact = storyCompactLayout(layout);
    m_plan = planFor(c, compact, m_props.replayInMenu, this);
    const bool phone = layout == DeviceLayout::phone;
    const bool landscape = layout == DeviceLayout::phoneLandscape;

    // The main button.
    KidButton::Props main{.label = m_plan.mainLabel,
                          .icon = m_plan.mainIcon,
                          .kind = KidButtonKind::primary,
                          .onTap = m_plan.mainAction};
    // With the naming button beside it on a narrow phone, the main button gives up its minimum
    // width of 132 and takes smaller text, icon and side padding so both have a better chance of
    // sharing a row.
    if (phone) {
        main.minHeight = 54;
        main.minWidth = m_plan.naming ? 0 : 132;
        main.fontSize = m_plan.naming ? T::Type::body : T::Type::subtitle;
        main.iconSize = m_plan.naming ? 16 : 20;
        main.padding = QMarginsF(m_plan.naming ? 10 : 16, 6, m_plan.naming ? 10 : 16, 6);
    } else if (landscape) {
        main.fontSize = T::Type::body;
        main.iconSize = 18;
        main.padding = QMarginsF(8, 6, 8, 6);
        main.compact = true;
    } else {
        main.fontSize = T::Type::title;
        main.iconSize = 20;
        main.padding = QMarginsF(14, 6, 14, 6);
    }
    m_main->setProps(main);
    // Must pass the same m_main every time; a different child would make the coach delete it.
    m_coach->setProps({.active = m_plan.coach, .child = m_main});

    // The naming button.
    if (m_plan.naming) {
        KidButton::Props naming{.label = m_plan.namingBack ? QStringLiteral("返回选择") : QStringLiteral("给绘本起名"),
                                .icon = m_plan.namingBack ? KI::back : KI::book,
                                .kind = KidButtonKind::cream,
                                .fontSize = compact ? T::Type::body : T::Type::subtitle,
                                .iconSize = 16,
                                .padding = QMarginsF(8, 6, 8, 6),
                                .compact = compact};
        // While a seed is being stored or a take is starting, onTap stays empty, matching the hold
        // planFor puts on the main button.
        if (c && !(c->choosingSeed() || c->startingTake()))
            naming.onTap = m_plan.namingBack ? std::function<void()>([c] { c->backToNaming(); })
                                             : std::function<void()>([c] { c->finishStory(); });
        m_naming->setProps(naming);
    }

    // Secondary entries: buttons on tablets, one menu on phones.
    QList<Entry> entries = m_plan.secondary;
    const QStringList labels = [&] {
        QStringList out;
        for (const Entry &e : entries)
            out << e.label;
        return out;
    }();
    const bool younger = c && c->younger();
    const bool cream = younger && c->phase() == StoryPhase::confirming;
    if (!compact) {
        // Buttons are recreated only when the set of labels changes; otherwise they stay and just
        // get new props. The size check covers a return from a compact layout, which emptied
        // m_secondary while the remembered labels may still match.
        if (labels != m_secondaryLabels || m_secondary.size() != entries.size()) {
            qDeleteAll(m_secondary);
            m_secondary.clear();
            for (qsizetype i = 0; i < entries.size(); ++i)
                m_secondary.append(new KidButton({}, this));
        }
        for (qsizetype i = 0; i < entries.size(); ++i)
            m_secondary[i]->setProps({.label = entries[i].label,
                                      .kind = cream ? KidButtonKind::cream : KidButtonKind::quiet,
                                      .onTap = entries[i].action,
                                      .minHeight = 48,
                                      .fontSize = T::Type::body,
                                      .padding = QMarginsF(10, 6, 10, 6),
                                      // 48 high, a pill around its label.
                                      .compact = true});
        // m_menu is a QPointer, so it reads null after the delete and a later compact build
        // creates a new menu.
        delete m_menu.data();
    } else {
        qDeleteAll(m_secondary);
        m_secondary.clear();
        QList<StoryDockMenu::Item> items;
        for (const Entry &e : entries)
            items.append({e.label, e.action});
        // Compact layouts don't place the round review button, so its action moves into the menu,
        // after the phase's own entries.
        if (m_plan.review && c)
            items.append({kReviewLabel, [c] { c->openReview(); }});
        if (m_plan.replay && c) {
            const QString partner = c->app()->storyTheme().partner();
            items.append({QStringLiteral("重听") + partner + QStringLiteral("的话"), [c] { c->replayPrompt(); }});
        }
        // A menu with no entries is removed rather than left empty; arrange then finds m_menu null
        // and skips it.
        if (items.isEmpty()) {
            delete m_menu.data();
        } else {
            if (!m_menu)
                m_menu = new StoryDockMenu({}, this);
            m_menu->setProps({.items = items});
        }
    }
    m_secondaryLabels = labels;

    if (m_plan.review && c)
        m_review->setProps({.icon = KI::back, .label = kReviewLabel, .onTap = [c] { c->openReview(); }, .size = 48});
    // Comes last because it reads the plan, the menu and the secondary buttons settled above.
    arrange(compact);
}

void StoryDockActions::arrange(bool compact)
{
    // takeAt hands over the layout item, which must be deleted here; the widget it refers to
    // survives. Emptying the layout first lets the widgets go back in a new order without
    // duplicates.
    while (QLayoutItem *item = m_flow->takeAt(0))
        delete item;
    // This list sets both the placement and the tab order: review, main button, naming, then the
    // menu or the secondary buttons.
    QList<QWidget *> order;
    if (!compact && m_plan.review)
        order << m_review;
    order << m_coach;
    if (m_plan.naming)
        order << m_naming;
    if (compact) {
        if (m_menu)
            order << m_menu.data();
    } else {
        for (KidButton *b : m_secondary)
            order << b;
    }
    for (QWidget *w : order) {
        m_flow->addWidget(w);
        // Buttons created after the dock became visible stay hidden until shown.
        w->show();
    }
    // The review and naming buttons live as long as the dock. When left out of the order they must
    // be hidden, or they would stay where they were last placed.
    m_review->setVisible(order.contains(m_review));
    m_naming->setVisible(order.contains(m_naming));
    m_flow->setSpacing(compact ? 6 : 8);
    m_flow->setRunSpacing(compact ? 6 : 8);
    // Reading order for the keyboard.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    m_order = order;
    // A different set of buttons can change the size and the wrapping, so the parent layout must
    // measure again.
    updateGeometry();
}

QSize StoryDockActions::sizeHint() const
{
    return m_flow->sizeHint();
}

QSize StoryDockActions::minimumSizeHint() const
{
    return m_flow->minimumSize();
}

int StoryDockActions::heightForWidth(int width) const
{
    // The height depends on how many rows the buttons wrap into at this width, which the flow
    // layout works out.
    return m_flow->heightForWidth(width);
}
