/*
 * Shows the child's home page and turns the app state into what it offers. A state notification or
 * a resize requests build(), which picks a variant, turns it into a HomePlan of mood, bubble and
 * buttons, fills the widgets and lets fit() size the guide block to the window. arrange()
 * recreates the middle of the page when layout or theme changes, so it has to run before build()
 * touches those widgets. Taps go through runAction() to navigation or to coroutines, which share
 * m_busy and check after a wait that the screen is still there and current.
 */
#include "screens/child/home_screen.h"

#include "data/app_state.h"
#include "screens/child/home_parts.h"
#include "screens/child/shelf_parts.h"
#include "screens/child/theme_picker.h"
#include "story/services.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/kid_toast.h"
#include "ui/modal_dialog.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/chip2.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_modal.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/outlined_title.h"
#include "widgets/round_button.h"
#include "widgets/scroll_look.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QtMath>

namespace {

const QString kHomeStartFailed = QStringLiteral("现在连不上网络，先读一本书吧");
const QString kHomeNewStory = QStringLiteral("讲个新故事");
const QString kHomeMini = QStringLiteral("做两页小绘本");
const QString kHomeContinue = QStringLiteral("接着讲");
const QString kHomeLocation = QString(Routes::childHome);
const QString kHomePickerTitle = QStringLiteral("谁来讲故事？");

constexpr int kHomeGap = 12;
constexpr int kHomeGuideMaxWidth = 850;
constexpr int kHomeRecentMaxWidth = 854;
constexpr int kHomeBubbleMaxWidth = 560;
constexpr qreal kHomeTitleSize = T::Type::displayLarge;
constexpr qreal kHomeButtonFont = T::Type::title;
constexpr int kHomeTextGap = 10;
// How far the guide block may shrink, and the smallest mascot it keeps.
constexpr qreal kHomeMinGuideScale = 0.62;
constexpr qreal kHomeMinMascotHeight = 72;
// The covers of the recent books give way too, down to this height.
constexpr int kHomeMinSlotHeight = 104;
constexpr qreal kHomeFitSlack = 6;

// The top bar: the child chip on the left, the theme and parent buttons on
// the right (a layout), and the title centred in the whole bar, made
// smaller when the sides leave it too little room.
class HomeTopBar final : public QWidget
{
public:
    // The side widgets sit in this bar's own layout and are its children, so the plain pointers
    // last as long as the bar.
    void setTitle(OutlinedTitle *title, QList<QWidget *> left, QList<QWidget *> right)
    {
        m_title = title;
        m_left = std::move(left);
        m_right = std::move(right);
    }
    void placeTitle()
    {
        if (!m_title)
            return;
        // The title's half width is the smaller room on either side of the middle, less 12. In a
        // bar 800 wide with the left side ending at 240 and the right side starting at 600, that
        // is min(160, 200) - 12 = 148, so the title gets 296 pixels.
        int leftEdge = 0;
        // isVisibleTo() also works before the window is shown and leaves out hidden buttons.
        // QRect::right() is the last pixel inside, hence the + 1.
        for (QWidget *w : m_left) {
            if (w->isVisibleTo(this))
                leftEdge = std::max(leftEdge, w->geometry().right() + 1);
        }
        int rightEdge = width();
        for (QWidget *w : m_right) {
            if (w->isVisibleTo(this))
                rightEdge = std::min(rightEdge, w->geometry().left());
        }
        // As wide as it may be while its middle stays in the bar's middle.
        const int half = std::max(0, std::min(width() / 2 - leftEdge, rightEdge - width() / 2) - 12);
        OutlinedTitle::Props props = m_title->props();
        // Measured at the full title size, not the present one, so a title that was made smaller
        // grows again when there is room. The huge width keeps the text from wrapping.
        const qreal full = OutlinedTitle::measure({.text = props.text, .size = kHomeTitleSize}, 1e6, 1).width();
        // Text width grows about evenly with its size: a title 400 wide at full size with 296 to
        // stand in gets 0.74 of that size, but never less than the small text size.
        const qreal size = full > 2 * half && full > 0 ? std::max(T::Type::small, kHomeTitleSize * 2 * half / full)
                                                       : kHomeTitleSize;
        // Setting the props only on a real change matters, because new props can ask for a layout,
        // which comes back here through event().
        if (!qFuzzyCompare(size, props.size)) {
            props.size = size;
            m_title->setProps(props);
        }
        const int h = std::min(height(), m_title->heightForWidth(2 * half));
        m_title->setGeometry(width() / 2 - half, (height() - h) / 2, 2 * half, h);
        m_title->raise();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeTitle();
    }
    bool event(QEvent *event) override
    {
        const bool done = QWidget::event(event);
        // A side widget that changes its size or is hidden moves the edges without resizing the
        // bar, so a layout request has to place the title again too.
        if (event->type() == QEvent::LayoutRequest)
            placeTitle();
        return done;
    }

private:
    QPointer<OutlinedTitle> m_title;
    QList<QWidget *> m_left;
    QList<QWidget *> m_right;
};

QString homeStoryLocation(const QString &id, bool fromHome)
{
    // A draft that is continued from here carries the query; one just started by startNew() does
    // not.
    return Routes::story(id) + (fromHome ? QStringLiteral("?from=home") : QString());
}

// The size the mascot would like; fit() may shrink it in proportion. The width passed in is that
// of the content inside the scene's padding. In tablet portrait 700 gives 0.33 * 700 = 231 high,
// while 500 gives 165, raised to 185.
QSizeF homeMascotSize(DeviceLayout layout, QSizeF window)
{
    switch (layout) {
    case DeviceLayout::phone:
        return {168, 156};
    case DeviceLayout::tabletPortrait:
        return {320, std::clamp(0.33 * window.width(), 185.0, 272.0)};
    case DeviceLayout::tablet:
        return {320, std::clamp(0.28 * window.width(), 185.0, 310.0)};
    case DeviceLayout::phoneLandscape:
        break;
    }
    // The landscape phone breaks out of the switch to this size.
    return {107, 124};
}

}  // namespace

QString homeVariantText(HomeVariant variant)
{
    // Indexed by the enum's number, so the order must follow HomeVariant, and a new variant needs
    // its name here or the lookup runs past the end.
    static const char *const names[] = {"normal", "empty", "draft", "limit", "offline", "rotate"};
    return QStringLiteral("HomeVariant.") + QLatin1String(names[int(variant)]);
}

// ---------------------------------------------------------------------------
// Pure choices

HomeVariant HomeScreen::variantFor(const VariantFacts &facts)
{
    // The first match wins, so the order is the priority. A portrait phone that cannot tell
    // stories asks to be turned even when offline, and being offline or near the limit hides the
    // draft variant; planFor() looks for the draft again in those two.
    if (facts.layout == DeviceLayout::phone && !facts.portraitStoryEnabled)
        return HomeVariant::rotate;
    if (!facts.online)
        return HomeVariant::offline;
    if (facts.limitNotice)
        return HomeVariant::limit;
    if (facts.hasDraft)
        return HomeVariant::draft;
    if (facts.hasBooks)
        return HomeVariant::normal;
    return HomeVariant::empty;
}

HomeVariant HomeScreen::variantFor(const AppState &state, DeviceLayout layout, bool latched)
{
    // The latch stands in for the notice once build() has had it cleared; without it the page
    // would drop the limit variant at the next build.
    return variantFor(VariantFacts{.layout = layout,
                                   .portraitStoryEnabled = state.config().portraitStoryEnabled(),
                                   .online = state.online(),
                                   .limitNotice = state.limitNotice() || latched,
                                   .hasDraft = state.currentDraft() != nullptr,
                                   .hasBooks = !state.myBooks().isEmpty()});
}

int HomeScreen::limitMinutes(int remainingSeconds)
{
    // Rounds up to whole minutes and keeps the result between 1 and 5: 61 seconds give 2, 600 give
    // 10 and so 5, and zero or less gives 1.
    return std::clamp((std::max(remainingSeconds, 0) + 59) / 60, 1, 5);
}

// Works in three layers: the variant sets mood, bubble and main button, feedback about saving may
// then replace the bubble and the main action, and the second button is chosen last.
HomePlan HomeScreen::planFor(const AppState &state, HomeVariant variant)
{
    using Action = HomePlan::Action;
    HomePlan plan;
    plan.variant = variant;
    const BookPtr draft = state.currentDraft();
    // Takes the draft by reference, which is fine only because the lambda never leaves this
    // function. The button gets both the book and its id, and a missing draft gives an empty id.
    const auto resume = [&draft] {
        return HomePlan::Button{.label = kHomeContinue,
                                .icon = KI::mic,
                                .action = Action::continueDraft,
                                .book = draft,
                                .bookId = draft ? draft->id : QString()};
    };
    switch (variant) {
    case HomeVariant::normal:
        plan.mood = Mood::wave;
        plan.bubble = QStringLiteral("今天想讲什么故事？");
        plan.main = {.label = kHomeNewStory, .icon = KI::mic, .action = Action::startNew};
        break;
    case HomeVariant::empty:
        plan.mood = Mood::wave;
        plan.bubble = QStringLiteral("选一张图，或说一句话，我们一起做本小绘本。");
        plan.main = {.label = kHomeMini, .icon = KI::book, .action = Action::startMini};
        break;
    case HomeVariant::draft:
        plan.mood = Mood::ask;
        plan.bubble = QStringLiteral("上次的故事还没讲完，要接着讲吗？");
        plan.main = resume();
        break;
    case HomeVariant::limit:
        plan.mood = Mood::ask;
        plan.bubble = QStringLiteral("今天还可以讲 ") + QString::number(limitMinutes(state.remainingSeconds()))
                      + QStringLiteral(" 分钟。");
        // This variant outranks the draft one, so a waiting draft has to be offered here.
        plan.main = draft ? resume()
                          : HomePlan::Button{.label = kHomeNewStory, .icon = KI::mic, .action = Action::startNew};
        break;
    case HomeVariant::offline:
        plan.mood = Mood::retry;
        // Being offline outranks the draft as well; without a draft the button leads to reading
        // instead.
        if (draft) {
            plan.bubble = QStringLiteral("草稿还在。我们可以先回到刚才那一页。");
            plan.main = resume();
        } else {
            plan.bubble = QStringLiteral("现在没有网络，可以先读下载好的书。");
            plan.main = {.label = QStringLiteral("读一本书"), .icon = KI::book, .action = Action::readOne};
        }
        break;
    case HomeVariant::rotate:
        plan.mood = Mood::ask;
        plan.bubble = QStringLiteral("把手机横过来，就可以讲故事。");
        plan.main = {.label = QStringLiteral("先读一本书"), .icon = KI::book, .action = Action::readOne};
        plan.rotatePill = true;
        break;
    }

    const std::optional<DraftSaveFeedback> feedback = state.draftSaveFeedback();
    // The message replaces the bubble in every variant, but the main button changes only for a
    // conflict whose book the state can still find. Its icon stays the variant's own.
    if (feedback) {
        plan.bubble = feedback->message;
        plan.feedback = true;
        if (feedback->isConflict) {
            if (BookPtr latest = state.bookById(feedback->bookId)) {
                plan.main.label = QStringLiteral("打开最新进度");
                plan.main.action = Action::openLatest;
                plan.main.book = latest;
                plan.main.bookId = latest->id;
            }
        }
    }

    // An open conflict takes the second button before any variant does. Otherwise offline and
    // rotate have none, and limit has one only beside a draft, since without a draft its main
    // button already starts a new story.
    if (feedback && state.hasDraftConflict(feedback->bookId)) {
        plan.secondary = HomePlan::Button{.label = QStringLiteral("保留我刚才编的"),
                                          .icon = KI::plus,
                                          .action = Action::keepMine,
                                          .bookId = feedback->bookId,
                                          .cream = true};
    } else if (variant == HomeVariant::draft || (variant == HomeVariant::limit && draft)) {
        plan.secondary = HomePlan::Button{.label = kHomeNewStory, .icon = KI::plus, .action = Action::startNew};
    } else if (variant == HomeVariant::empty) {
        plan.secondary = HomePlan::Button{.label = kHomeNewStory, .icon = KI::mic, .action = Action::startNew};
    } else if (variant == HomeVariant::normal) {
        plan.secondary = HomePlan::Button{.label = kHomeMini, .icon = KI::book, .action = Action::startMini};
    }
    return plan;
}

// Drafts come before finished books, and each group keeps the state's order. Finished A, draft B,
// finished C and draft D give B, D, A.
QList<BookPtr> HomeScreen::recentBooks(const AppState &state)
{
    QList<BookPtr> drafts;
    QList<BookPtr> finished;
    for (const BookPtr &book : state.myBooks())
        (book->life == BookLifecycle::draft ? drafts : finished).append(book);
    return (drafts + finished).mid(0, 3);
}

bool HomeScreen::canPickChild(const AppState &state)
{
    // A device bound to one child offers no choice, and neither does a single child. build() then
    // passes an empty callback, which also hides the chevron.
    return !state.boundChildId() && state.children().size() >= 2;
}

bool HomeScreen::showsListen(const AppState &state)
{
    return state.settings().listen.enabled && !state.demoMode();
}

// ---------------------------------------------------------------------------
// The screen

HomeScreen::HomeScreen(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("HomeScreen"));

    // No scrolling: a child does not scroll, so the guide block gives way to
    // keep everything else in the window (fit()).
    m_body = new QWidget;
    // The column holds the top bar, the middle and the shortcuts. Only the middle has stretch, so
    // it gets the height the other two leave.
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kHomeGap);

    m_topBar = new HomeTopBar;
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    m_childChoice = new ChildChoice({});
    top->addWidget(m_childChoice, 0, Qt::AlignVCenter);
    top->addStretch(1);
    m_themeButton = new ThemeButton({.onTap = [this] { TaskGuard::launch(this, chooseTheme()); }});
    top->addWidget(m_themeButton, 0, Qt::AlignVCenter);
    m_parentButton = new RoundButton(
        {.icon = KI::lock,
         .label = QStringLiteral("家长入口"),
         .onTap =
             [this] {
                 go(RouteLocation::build(Routes::gate, {{QStringLiteral("destination"), QStringLiteral("parent")}}));
             },
         .size = 52});
    top->addWidget(m_parentButton, 0, Qt::AlignVCenter);
    // The title stands in the middle of the bar, not of the room its
    // neighbours leave (HomeTopBar places it).
    m_title = new OutlinedTitle({.text = QStringLiteral("Pelloria"), .size = kHomeTitleSize}, m_topBar);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    // The cast relies on the bar having been created as a HomeTopBar above.
    static_cast<HomeTopBar *>(m_topBar)->setTitle(m_title, {m_childChoice}, {m_themeButton, m_parentButton});
    column->addWidget(m_topBar);

    m_middle = new QWidget;
    column->addWidget(m_middle, 1);

    m_shortcuts = new QWidget;
    auto *shortcuts = new QHBoxLayout(m_shortcuts);
    shortcuts->setContentsMargins(0, 0, 0, 0);
    shortcuts->setSpacing(10);
    m_shelf = new KidButton(
        {.label = QStringLiteral("书架"), .icon = KI::book, .kind = KidButtonKind::cream, .onTap = [this] {
             go(QString(Routes::shelf));
         }});
    m_collection = new KidButton(
        {.label = QStringLiteral("收集册"), .icon = KI::star, .kind = KidButtonKind::cream, .onTap = [this] {
             go(QString(Routes::collection));
         }});
    m_listen = new KidButton(
        {.label = QStringLiteral("听故事"), .icon = KI::sound, .kind = KidButtonKind::cream, .onTap = [this] {
             // The state is looked up at the tap, so a limit reached since the page was built
             // still sends the child to the rest page instead of the gate.
             AppState *state = appState();
             go(state && state->limitReached()
                    ? QString(Routes::rest)
                    : RouteLocation::build(Routes::gate, {{QStringLiteral("destination"), QStringLiteral("listen")}}));
         }});
    shortcuts->addStretch(1);
    shortcuts->addWidget(m_shelf);
    shortcuts->addWidget(m_collection);
    shortcuts->addWidget(m_listen);
    shortcuts->addStretch(1);
    column->addWidget(m_shortcuts);

    m_scene = new KidScene({.child = m_body, .bg = SceneBg::home, .maxTextScale = 1.3});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scene);

    if (AppState *state = appState()) {
        // With this screen as the context object the connection ends when the screen is destroyed.
        connect(state, &AppState::notified, this, [this] { requestBuild(); });
        // Fresh books from the server; a failure leaves the local ones.
        if (!state->demoMode())
            TaskGuard::launch(this, refreshQuietly(state));
    }
    requestBuild();
}

HomeScreen::~HomeScreen() = default;

AppState *HomeScreen::appState() const
{
    return RootScope::appStateOf(this);
}

void HomeScreen::go(const QString &location)
{
    if (Navigator *navigator = RootScope::navigatorOf(this))
        navigator->go(location);
}

bool HomeScreen::isCurrentRoute() const
{
    // The home screen lives only at its own location; once an action has
    // left for another one, the screen is on its way out.
    const Navigator *navigator = RootScope::navigatorOf(this);
    // Only the path is compared, so a query does not matter. Without a navigator the screen counts
    // as current. Actions ask this after a wait, so that a late result does not pull the child
    // away from another page.
    return !navigator || navigator->currentLocation().path() == kHomeLocation;
}

HomeVariant HomeScreen::variant() const
{
    const AppState *state = appState();
    if (!state)
        return HomeVariant::empty;
    return variantFor(*state, layoutOf(this), m_limitNoticeLatched);
}

// Deletes and recreates everything between the top bar and the shortcuts. The new widgets hold
// placeholder props, so build() has to fill them and run fit() afterwards.
void HomeScreen::arrange(DeviceLayout layout, StoryTheme theme)
{
    m_arrangedLayout = layout;
    m_arrangedTheme = theme;
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    auto *middle = new QWidget;
    // The layout hands back the item that held the old widget: ours to delete.
    delete column->replaceWidget(m_middle, middle);
    // The old mascot, bubble, buttons and recent panel go with it, so each member that pointed to
    // them has to be set again below. Replacing before deleting keeps the middle's place and
    // stretch in the column.
    delete m_middle.data();
    m_middle = middle;

    const bool landscapePhone = layout == DeviceLayout::phoneLandscape;
    // A landscape phone puts the guide and the books side by side; the other layouts stack them.
    auto *row = new QBoxLayout(landscapePhone ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHomeGap);

    auto *guide = new QWidget;
    guide->setMaximumWidth(kHomeGuideMaxWidth);
    m_guideBox = new QBoxLayout(layout == DeviceLayout::tablet ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom,
                                guide);
    m_guideBox->setContentsMargins(0, 0, 0, 0);
    m_guideBox->setSpacing(kHomeGap);
    // A new mascot per theme, so a new partner greets again.
    m_mascot = new Mascot({.mood = Mood::wave, .onTap = [this] { speakBubble(); }, .greet = true, .idle = false});
    // The stretch of 3 here and 4 for the texts is the share fit() counts on with its 4 / 7;
    // change them together.
    m_guideBox->addWidget(m_mascot, layout == DeviceLayout::tablet ? 3 : 0, Qt::AlignCenter);

    auto *texts = new QWidget;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(kHomeTextGap);
    m_bubble = new GuideBubble({.onTap = [this] { speakBubble(); }});
    m_bubble->setMaximumWidth(kHomeBubbleMaxWidth);
    textColumn->addWidget(m_bubble);
    m_main = new KidButton({.label = kHomeNewStory});
    textColumn->addWidget(m_main, 0, Qt::AlignLeft);
    m_secondary = new KidButton({.label = kHomeNewStory, .kind = KidButtonKind::quiet});
    textColumn->addWidget(m_secondary, 0, Qt::AlignLeft);
    if (layout != DeviceLayout::tablet) {
        for (QWidget *w :
             {static_cast<QWidget *>(m_bubble), static_cast<QWidget *>(m_main), static_cast<QWidget *>(m_secondary)})
            textColumn->setAlignment(w, Qt::AlignHCenter);
    }
    m_textColumn = textColumn;
    // The old pill was deleted with the old middle; build() adds one when the plan asks for it.
    m_rotatePill = nullptr;
    // The column fills the block's height and centres its parts itself, so
    // that its layout gives the bubble the height its width needs.
    textColumn->insertStretch(0, 1);
    textColumn->addStretch(1);
    m_guideBox->addWidget(texts, layout == DeviceLayout::tablet ? 4 : 0);
    row->addWidget(guide, 1, landscapePhone ? Qt::AlignVCenter : Qt::AlignHCenter);

    m_recent = new RecentPanel({});
    m_recent->setMaximumWidth(kHomeRecentMaxWidth);
    // Beside the guide the books may be taller than the window, so they get a scroll area. That is
    // why fit() leaves the covers at full height in this layout.
    if (landscapePhone) {
        auto *side = new QScrollArea;
        side->setFrameShape(QFrame::NoFrame);
        side->setWidgetResizable(true);
        side->setWidget(m_recent);
        applyScrollLook(side, ScrollLook::kid);
        row->addWidget(side, 1);
    } else {
        row->addWidget(m_recent, 0, Qt::AlignHCenter);
        m_recent->setSizePolicy(QSizePolicy::Expanding, m_recent->sizePolicy().verticalPolicy());
    }

    auto *shortcuts = static_cast<QHBoxLayout *>(m_shortcuts->layout());
    const bool phone = layout == DeviceLayout::phone;
    // The shortcuts outlive a change of layout, so the factor has to be set back to 0 as well as
    // to 1.
    for (KidButton *button : {m_shelf, m_collection, m_listen})
        shortcuts->setStretchFactor(button, phone ? 1 : 0);
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The window's size decides the layout and how far the guide block must shrink, so both are
    // worked out again.
    requestBuild();
}

void HomeScreen::build()
{
    AppState *state = appState();
    if (!state)
        return;
    if (state->limitNotice()) {
        m_limitNoticeLatched = true;
        // Consumed once it has been shown; the latch keeps the variant.
        QPointer<AppState> guard(state);
        // Queued, because clearing the notice here would change the state in the middle of the
        // build that reads it. The state may be gone by the time the call runs, hence the guard.
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard)
                    guard->clearLimitNotice();
            },
            Qt::QueuedConnection);
    }
    const DeviceLayout layout = layoutOf(this);
    const StoryTheme theme = state->storyTheme();
    // Has to come before the lines below, which write to the mascot, the buttons and the panel
    // that this may replace.
    if (m_arrangedLayout != layout || m_arrangedTheme != theme)
        arrange(layout, theme);

    const QMarginsF padding = m_scene->contentPadding();
    const QSizeF window = media().size;
    // Kept in a member because applyGuideScale(), textsHeight() and speakBubble() read it after
    // this point.
    m_plan = planFor(*state, variantFor(*state, layout, m_limitNoticeLatched));

    // Top bar.
    const Child *active = state->activeChild();
    // The chip gets a copy of the child, so it keeps no pointer into the state's own list.
    m_childChoice->setProps({.child = active ? std::optional<Child>(*active) : std::nullopt,
                             .onTap = canPickChild(*state) ? std::function<void()>([this] { setPickerOpen(true); })
                                                           : std::function<void()>()});
    m_themeButton->setVisible(active != nullptr);
    // The parent entry carries the attention mark while the state cannot be saved.
    RoundButton::Props parentEntry = m_parentButton->props();
    // The button gets new props only when the mark really changes; its label, icon and callback
    // come along from the present ones.
    if (parentEntry.attention != state->saveFailure().has_value()) {
        parentEntry.attention = state->saveFailure().has_value();
        m_parentButton->setProps(std::move(parentEntry));
    }
    // setProps() replaces the whole struct, so the callback from the constructor has to be given
    // again.
    m_themeButton->setProps({.theme = theme, .compact = layout == DeviceLayout::phone, .onTap = [this] {
                                 TaskGuard::launch(this, chooseTheme());
                             }});

    // Guide block (its size: fit()).
    Mascot::Props mascotProps = m_mascot->props();
    // Starts from the present props so that the size fit() gave the mascot survives until fit()
    // runs again.
    mascotProps.mood = m_plan.mood;
    mascotProps.onTap = [this] { speakBubble(); };
    mascotProps.greet = true;
    mascotProps.idle = false;
    m_mascot->setProps(mascotProps);

    // The tap captures this copy, not m_plan, so it runs the action the button was built with even
    // if the plan changes first.
    const HomePlan::Button main = m_plan.main;
    // The unscaled props. applyGuideScale() starts from them each time, so repeated scaling does
    // not add up. The button glows only when its icon is the microphone.
    m_mainBase = {.label = main.label,
                  .icon = main.icon,
                  .kind = KidButtonKind::primary,
                  .onTap = [this, main] { runAction(main); },
                  .glow = main.icon == KI::mic};
    // The pill exists only in the rotate variant (a hidden one would still
    // leave its painting behind).
    if (m_plan.rotatePill && !m_rotatePill) {
        m_rotatePill = new Chip2({.text = QStringLiteral("横屏后可开始创作"), .icon = KI::repeat});
        // Placed right below the main button. textsHeight() adds up the parts in this column and
        // must count the pill too.
        m_textColumn->insertWidget(m_textColumn->indexOf(m_main) + 1, m_rotatePill, 0,
                                   layout == DeviceLayout::tablet ? Qt::AlignLeft : Qt::AlignHCenter);
    } else if (!m_plan.rotatePill && m_rotatePill) {
        // Deleting the pill also takes it out of the layout and clears the guarded pointer, so a
        // later rotate plan makes a new one.
        delete m_rotatePill.data();
    }
    m_secondary->setVisible(m_plan.secondary.has_value());
    if (m_plan.secondary) {
        const HomePlan::Button second = *m_plan.secondary;
        m_secondaryBase = {.label = second.label,
                           .icon = second.icon,
                           .kind = second.cream ? KidButtonKind::cream : KidButtonKind::quiet,
                           .onTap = [this, second] { runAction(second); }};
    }

    // Recent books, as wide as the window lets them be.
    if (layout != DeviceLayout::phoneLandscape)
        m_recent->setMinimumWidth(
            std::min(kHomeRecentMaxWidth, int(window.width() - padding.left() - padding.right())));
    // Holds the covers at their full default height. fit() shrinks a copy, so a larger window gets
    // the large covers back.
    m_recentBase = {.books = recentBooks(*state),
                    .offline = m_plan.variant == HomeVariant::offline,
                    .empty = m_plan.variant == HomeVariant::empty,
                    .onOpen = [this](BookPtr book) { openRecent(std::move(book)); },
                    .theme = theme};

    // On phones the shortcuts share the width.
    const bool phone = layout == DeviceLayout::phone;
    // Only the width changes; label, icon and callback are kept by editing the present props.
    for (KidButton *shortcut : {m_shelf, m_collection, m_listen}) {
        KidButton::Props props = shortcut->props();
        props.fullWidth = phone;
        shortcut->setProps(props);
    }
    m_listen->setVisible(showsListen(*state));
    // The shortcuts stand on their ledges: room for them at the bottom.
    m_shelf->ensureBuilt();
    // The depth is read after ensureBuilt(), because props set above take effect only in a build.
    // The margin has to stand before fit(), which takes it off the height.
    m_body->layout()->setContentsMargins(0, 0, 0, qCeil(m_shelf->metrics().depth));
    const QSizeF content = window - QSizeF(padding.left() + padding.right(), padding.top() + padding.bottom());
    fit(layout, content);
    // The layouts have the last word: should they give the guide's column
    // less than it needs, fit once more into that much less room.
    m_body->layout()->activate();
    // Sizes say nothing reliable before the page is shown, so the check waits for that. If the
    // texts need 200 pixels and the layout gave them 188, the second pass fits into 12 less. It
    // runs once at most, not in a loop.
    if (m_body->isVisible()) {
        const QWidget *texts = m_textColumn->parentWidget();
        const int shortBy = texts->heightForWidth(texts->width()) - texts->height();
        if (shortBy > 0)
            fit(layout, content - QSizeF(0, shortBy));
    }
    // An open picker is refreshed last, from the same state the page was just built from.
    buildPicker();
}

void HomeScreen::applyGuideScale(qreal scale)
{
    // Smaller text and buttons for a smaller block; the buttons turn compact
    // once their text is clearly smaller.
    const auto scaled = [scale](KidButton::Props props) {
        // At 1 the base props go through untouched. At 0.95 only the font shrinks; at 0.8 the
        // button turns compact as well.
        if (scale < 1) {
            props.fontSize = kHomeButtonFont * scale;
            props.compact = scale < 0.9;
        }
        return props;
    };
    m_bubble->setProps({.text = m_plan.bubble, .onTap = [this] { speakBubble(); }, .scale = scale});
    m_main->setProps(scaled(m_mainBase));
    if (m_plan.secondary)
        m_secondary->setProps(scaled(m_secondaryBase));
    // The new props have to be built at once, because textsHeight() reads the size hints right
    // after this. The casts need all three parts to be Widgets.
    for (QWidget *part :
         {static_cast<QWidget *>(m_bubble), static_cast<QWidget *>(m_main), static_cast<QWidget *>(m_secondary)})
        static_cast<Widget *>(part)->ensureBuilt();
}

// Predicts the column's height without running its layout. A bubble of 80, a main button of 56 and
// a second one of 48 give 80 + 10 + 56 + 10 + 48 = 204.
qreal HomeScreen::textsHeight(qreal width) const
{
    const int w = int(width);
    qreal h = m_bubble->heightForWidth(std::min(w, kHomeBubbleMaxWidth));
    const auto add = [&h, w](QWidget *part) {
        const QSize hint = part->sizeHint();
        // A part whose height depends on its width is measured at its hinted width, but no wider
        // than the column.
        h += kHomeTextGap
             + (part->hasHeightForWidth() ? part->heightForWidth(std::min(w, hint.width())) : hint.height());
    };
    add(m_main);
    if (m_rotatePill)
        add(m_rotatePill);
    // The plan is asked, not the widget's visibility, which says nothing before the window is
    // shown.
    if (m_plan.secondary)
        add(m_secondary);
    return h;
}

void HomeScreen::fit(DeviceLayout layout, QSizeF content)
{
    // Everything but the guide block keeps its size: the top bar and the
    // shortcuts whole, the recent covers down to a smallest height. The
    // mascot gives way first, then the covers, then the bubble and buttons,
    // so that the block fits the height left without scrolling.
    const bool mascotBeside = layout == DeviceLayout::tablet;
    const bool recentBeside = layout == DeviceLayout::phoneLandscape;
    const QSizeF wanted = homeMascotSize(layout, content);
    // On a landscape phone the guide and the books share the width: 800 gives (800 - 12) / 2 = 394
    // for each.
    const qreal guideWidth = std::min<qreal>(kHomeGuideMaxWidth,
                                             recentBeside ? (content.width() - kHomeGap) / 2 : content.width());
    // The block takes that whole width (centred when the window is wider),
    // so the width of its column is known before the layouts run.
    m_guideBox->parentWidget()->setMinimumWidth(int(guideWidth));
    // The column of bubble and buttons: as wide as it stands now once laid
    // out, else its share of the guide block.
    const QWidget *textsBox = m_textColumn->parentWidget();
    // Without a laid out column the share comes from the stretch factors in arrange(): a guide
    // block of 850 beside the mascot gives (850 - 12) * 4 / 7, about 479.
    const qreal textsWidth = textsBox && textsBox->width() > 1 && textsBox->testAttribute(Qt::WA_WState_Visible)
                                 ? std::min<qreal>(textsBox->width(), guideWidth)
                                 : (mascotBeside ? (guideWidth - kHomeGap) * 4 / 7 : guideWidth);
    const QMargins bodyMargins = m_body->layout()->contentsMargins();
    // The height left for the middle once the margins, the bar, the shortcuts and the two gaps
    // between the three rows are taken off.
    const qreal middle = content.height() - bodyMargins.top() - bodyMargins.bottom() - m_topBar->sizeHint().height()
                         - m_shortcuts->sizeHint().height() - 2 * kHomeGap;
    const int recentWidth = std::min(kHomeRecentMaxWidth, int(content.width()));

    // Each call starts again from full covers and scale 1, so the page can grow as well as shrink.
    RecentPanel::Props recent = m_recentBase;
    qreal scale = 1;
    qreal room = 0;
    qreal texts = 0;
    // Each step applies the sizes, measures them and compares need with room. It stops when the
    // block fits or when covers and scale are both at their smallest; the step count bounds it in
    // any case.
    for (int step = 0; step < 16; ++step) {
        applyGuideScale(scale);
        texts = textsHeight(textsWidth);
        if (recentBeside) {
            room = middle;
        } else {
            // Built at once, since the height read below depends on the new cover height.
            m_recent->setProps(recent);
            m_recent->ensureBuilt();
            room = middle - kHomeGap - m_recent->heightForWidth(recentWidth);
        }
        // A few pixels to spare for rounding in the layouts.
        const qreal need = kHomeFitSlack
                           + (mascotBeside ? std::max(texts, kHomeMinMascotHeight)
                                           : texts + kHomeGap + kHomeMinMascotHeight);
        if (need <= room)
            break;
        // Smaller covers help only where covers show.
        const bool covers = !recentBeside && !m_recent->shownBooks().isEmpty();
        if (covers && recent.slotHeight > kHomeMinSlotHeight) {
            // Takes off what is missing, rounded up: 20 pixels short turns 150 into 130, while 60
            // short stops at 104 and leaves the rest to the scale.
            recent.slotHeight = std::max(kHomeMinSlotHeight, recent.slotHeight - qCeil(need - room));
            continue;
        }
        // Nothing is left to shrink, so the smallest sizes stand.
        if (scale <= kHomeMinGuideScale)
            break;
        // With a need of 400 and a room of 300 the scale goes from 1 to 0.75. The 0.97 makes each
        // step count even when the two are nearly equal, and a room of zero or less leads straight
        // to the smallest scale.
        scale = std::max(kHomeMinGuideScale, scale * std::min(0.97, room / need));
    }
    if (recentBeside)
        m_recent->setProps(recent);

    const qreal mascotRoom = mascotBeside ? room : room - kHomeGap - texts;
    // The mascot takes the height that is left, between its minimum and the size wanted. On a
    // phone that wants 168 by 156, a room of 100 gives 108 by 100. The wanted height must not be
    // below the minimum, or the clamp has no valid range.
    const qreal h = std::clamp(mascotRoom, kHomeMinMascotHeight, wanted.height());
    const QSize mascot = QSizeF(wanted.width() * h / wanted.height(), h).toSize();
    Mascot::Props mascotProps = m_mascot->props();
    mascotProps.width = mascot.width();
    mascotProps.height = mascot.height();
    m_mascot->setProps(mascotProps);
    m_mascot->setFixedSize(mascot);
}

// Makes new widgets on each call: the title, one button for each child and the way back. The
// caller passes them on to the modal.
QList<QWidget *> HomeScreen::pickerItems()
{
    QList<QWidget *> items;
    AppState *state = appState();
    if (!state)
        return items;
    items << new OutlinedTitle({.text = kHomePickerTitle, .size = T::Type::display, .maxLines = 2});
    const Child *active = state->activeChild();
    for (const Child &child : state->children()) {
        // The tap captures this copy, so it does not depend on the state's list of children
        // staying as it is.
        const QString id = child.id;
        items << new KidButton({.label = child.nickname,
                                .icon = active && active->id == id ? KI::tick : KI::person,
                                .kind = KidButtonKind::cream,
                                .onTap =
                                    [this, id] {
                                        // The choice travels through the dialog's result back to
                                        // runPicker(), which does the switching. The function is
                                        // empty once the picker has finished.
                                        if (m_closePicker)
                                            m_closePicker(id);
                                    },
                                .fullWidth = true});
    }
    items << new KidButton({.label = QStringLiteral("返回"),
                            .kind = KidButtonKind::quiet,
                            .onTap = [this] { setPickerOpen(false); },
                            .fullWidth = true});
    return items;
}

void HomeScreen::buildPicker()
{
    // While the picker is open it follows the children and the active one.
    AppState *state = appState();
    if (!m_picker || !state)
        return;
    // The active child's id, then id and nickname of each child, as in "a|a=Mo|b=Li": what the
    // buttons show.
    QStringList keyParts{state->activeChild() ? state->activeChild()->id : QString()};
    for (const Child &child : state->children())
        keyParts << child.id + QLatin1Char('=') + child.nickname;
    const QString key = keyParts.join(QLatin1Char('|'));
    // Other state notifications leave the buttons alone, so a focused or pressed one is not
    // replaced under the child's finger.
    if (key == m_pickerKey)
        return;
    m_pickerKey = key;
    m_picker->setProps({.children = pickerItems(), .scrim = false});
}

QCoro::Task<> HomeScreen::runPicker()
{
    // The screen may be destroyed while the dialog is open; after the wait nothing of it may be
    // touched before this is checked.
    QPointer<HomeScreen> self(this);
    const std::optional<QString> picked =
        co_await showModalDialog<QString>(this,
                                          [this](DialogHandle<QString> dialog) -> QWidget * {
                                              // The one way for the page to end the dialog: an id
                                              // closes it with a result, no id dismisses it.
                                              m_closePicker = [dialog](std::optional<QString> id) mutable {
                                                  if (id)
                                                      dialog.close(*id);
                                                  else
                                                      dialog.dismiss();
                                              };
                                              // A key left from an earlier opening could match the
                                              // present children and must not count for the new
                                              // modal.
                                              m_pickerKey.clear();
                                              m_picker = new KidModal({.children = pickerItems(), .scrim = false});
                                              buildPicker();
                                              return m_picker;
                                          },
                                          {.barrierColor = KidModal::scrimColor(),
                                           .maxWidth = KidModal::kMaxWidth,
                                           .animate = !reduceMotion(),
                                           .semanticLabel = kHomePickerTitle});
    if (!self)
        co_return;
    // Cleared however the dialog ended, also when it closed without setPickerOpen(), so that the
    // picker can be opened again.
    m_closePicker = nullptr;
    m_picker = nullptr;
    m_pickerOpen = false;
    if (picked)
        pickChild(*picked);
    else if (m_childChoice)
        m_childChoice->setFocus(Qt::PopupFocusReason);
}

void HomeScreen::setPickerOpen(bool open)
{
    // A second tap while the picker is open or opening changes nothing, so there is one dialog at
    // a time.
    if (open == m_pickerOpen)
        return;
    m_pickerOpen = open;
    // Closing only asks the dialog to end; runPicker() then wakes up and resets the rest.
    if (open)
        TaskGuard::launch(this, runPicker());
    else if (m_closePicker)
        m_closePicker(std::nullopt);
}

void HomeScreen::pickChild(const QString &childId)
{
    // Both narrators stop before the switch, so that nothing started for the previous child goes
    // on speaking.
    if (Services *services = RootScope::servicesOf(this)) {
        if (services->narrator())
            services->narrator()->stop();
        if (services->pageNarrator())
            services->pageNarrator()->stop();
    }
    if (AppState *state = appState())
        state->switchChild(childId);
    if (m_childChoice)
        m_childChoice->setFocus(Qt::PopupFocusReason);
}

void HomeScreen::speakBubble()
{
    Services *services = RootScope::servicesOf(this);
    if (!services || !services->narrator())
        return;
    // Reads the plan at the tap, so the guide says what the bubble shows now, feedback messages
    // included.
    TaskGuard::launch(this, services->narrator()->speak(m_plan.bubble));
}

// Actions that have to wait are started as guarded tasks; reading and opening the latest version
// leave at once unless the book is a draft.
void HomeScreen::runAction(const HomePlan::Button &button)
{
    using Action = HomePlan::Action;
    switch (button.action) {
    case Action::startNew:
        TaskGuard::launch(this, startNew(false));
        break;
    case Action::startMini:
        TaskGuard::launch(this, startNew(true));
        break;
    case Action::continueDraft:
        TaskGuard::launch(this, continueDraft(button.book));
        break;
    case Action::readOne:
        readOne();
        break;
    case Action::openLatest:
        openLatest(button.book);
        break;
    case Action::keepMine:
        TaskGuard::launch(this, keepMyDraft(button.bookId));
        break;
    }
}

void HomeScreen::openLatest(BookPtr book)
{
    if (!book)
        return;
    if (book->life == BookLifecycle::draft) {
        TaskGuard::launch(this, continueDraft(book));
        return;
    }
    // A finished book needs no more editing, so its feedback is cleared here before leaving; a
    // draft has gone to continueDraft() above.
    if (AppState *state = appState())
        state->clearDraftSaveFeedback(book->id);
    go(Routes::bookDone(book->id));
}

void HomeScreen::openRecent(BookPtr book)
{
    if (!book)
        return;
    if (book->life == BookLifecycle::draft)
        TaskGuard::launch(this, continueDraft(book));
    else
        go(Routes::bookRead(book->id) + QStringLiteral("?from=home"));
}

void HomeScreen::readOne()
{
    AppState *state = appState();
    // Without a state or a finished book the child lands on the shelf; otherwise the first
    // finished book in the state's order opens.
    const QList<BookPtr> finished = state ? state->finishedBooks() : QList<BookPtr>();
    if (finished.isEmpty())
        go(QString(Routes::shelf));
    else
        go(Routes::bookRead(finished.first()->id) + QStringLiteral("?from=home"));
}

QCoro::Task<> HomeScreen::refreshQuietly(QPointer<AppState> state)
{
    try {
        if (state)
            co_await state->refreshBooks();
    } catch (...) {
        // The books on this device stay; the next notification brings new ones.
    }
}

QCoro::Task<> HomeScreen::continueDraft(BookPtr book)
{
    // The location is worked out in its own statement because the next one moves the book away. A
    // missing book gives an empty location.
    const QString location = book ? homeStoryLocation(book->id, true) : QString();
    return openDraftFrom(this, kHomeLocation, m_busy, std::move(book), location);
}

QCoro::Task<> HomeScreen::startNew(bool isMini)
{
    AppState *state = appState();
    if (!state)
        co_return;
    if (!isCurrentRoute())
        co_return;
    // Asked before the busy flag, so a child whose time is up reaches the rest page even while
    // another action is running.
    if (state->limitReached()) {
        go(QString(Routes::rest));
        co_return;
    }
    // Keeps a second tap from starting a second draft while the first is still on its way.
    if (m_busy)
        co_return;
    QPointer<HomeScreen> self(this);
    BusyFlag busy(this, m_busy);
    BookPtr draft;
    try {
        draft = co_await state->startDraft(isMini);
    } catch (...) {
        // Whatever went wrong, the child hears the same thing.
        if (self)
            showKidToast(this, kHomeStartFailed);
        co_return;
    }
    // The screen may have been destroyed or left during the wait; the new draft then does not open
    // by itself.
    if (!self || !isCurrentRoute())
        co_return;
    // No draft without an exception counts as the same failure.
    if (!draft) {
        showKidToast(this, kHomeStartFailed);
        co_return;
    }
    go(homeStoryLocation(draft->id, false));
}

// The id is taken by value because the coroutine still needs it after its caller has returned.
QCoro::Task<> HomeScreen::keepMyDraft(QString bookId)
{
    AppState *state = appState();
    if (!state || m_busy || !isCurrentRoute())
        co_return;
    QPointer<HomeScreen> self(this);
    BusyFlag busy(this, m_busy);
    const BookPtr copy = co_await keepDraftCopy(this, state, bookId);
    // Without a copy the page stays as it is. With one, the shelf gets the copy's id in its query.
    if (!self || !copy || !isCurrentRoute())
        co_return;
    go(RouteLocation::build(Routes::shelf, {{QStringLiteral("copy"), copy->id}}));
}

QCoro::Task<> HomeScreen::chooseTheme()
{
    AppState *state = appState();
    if (!state)
        co_return;
    QPointer<HomeScreen> self(this);
    QPointer<AppState> stateGuard(state);
    const Child *active = state->activeChild();
    // The id is copied before the wait, because the child pointer may no longer be valid after it.
    const std::optional<QString> childId = active ? std::optional<QString>(active->id) : std::nullopt;
    const StoryTheme theme = state->storyTheme();
    const ArtStyle style = state->artStyle();
    const std::optional<ThemeChoice> choice = co_await showModalDialog<ThemeChoice>(
        this,
        [theme, style](DialogHandle<ThemeChoice> dialog) -> QWidget * {
            return new ThemePicker({.theme = theme, .style = style, .dialog = dialog});
        },
        {.maxWidth = ThemePicker::kMaxWidth,
         .animate = !reduceMotion(),
         .semanticLabel = QStringLiteral("选一个故事伙伴")});
    // The choice belongs to the child who opened the dialog. It is dropped when the screen or the
    // state is gone, when another child has become active, or when there was no child to begin
    // with.
    const auto sameChild = [&] {
        const Child *now = stateGuard ? stateGuard->activeChild() : nullptr;
        return self && stateGuard && childId && now && now->id == *childId;
    };
    if (!choice || !sameChild())
        co_return;
    // Only what changed is stored, the style first. Storing it waits as well, so the child is
    // checked again before the theme is set.
    if (choice->style != state->artStyle()) {
        co_await state->setArtStyle(choice->style);
        if (!sameChild())
            co_return;
    }
    // A new theme makes the next build() call arrange(), which brings in a new mascot.
    if (choice->theme != state->storyTheme())
        co_await state->setStoryTheme(choice->theme);
}
