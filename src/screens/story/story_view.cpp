/*
 * Turns the story controller's state into the widgets on screen. build() first settles the mode,
 * then the widget in the stage's main area, then the dock's caption, prompt, actions and page
 * label. The frozen mode branches off into buildFrozen(), which swaps the dock's parts for one
 * line of text and lays a cover and a mascot over the stage. The main widget, the conflict scene,
 * the cover and the mascot are kept between builds and given new props, so a rebuild replaces them
 * only when the kind or mode changes. Cover and mascot have no layout: placeFrozen() positions
 * them after a frozen build and on resize.
 */
#include "screens/story/story_view.h"

#include "data/app_state.h"
#include "screens/story/art_sheet.h"
#include "screens/story/binding_scene.h"
#include "screens/story/draft_conflict_scene.h"
#include "screens/story/drawing_wait_stage.h"
#include "screens/story/story_dock_actions.h"
#include "screens/story/story_labels.h"
#include "screens/story/story_sheet.h"
#include "story/story_controller.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "widgets/book_cover_turn.h"
#include "widgets/indeterminate.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "widgets/story_actions.h"
#include "widgets/story_prompt_line.h"
#include "widgets/story_stage.h"
#include "widgets/text_block.h"

#include <QVBoxLayout>

namespace {

// The live back label. buildFrozen() puts kStoryShelfBackLabel in its place, and the next live
// build sets this one again.
const QString kStoryBackLabel = QStringLiteral("返回，自动保存草稿");
const QString kStoryWaveAsset = QStringLiteral("assets/images/mascot-wave.png");
const QString kStoryShelfBackLabel = QStringLiteral("返回书架");

// Both phone orientations count as compact. Code that cares about portrait alone has to test
// DeviceLayout::phone itself, as the stacked actions do.
bool viewCompact(DeviceLayout layout)
{
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

// The page on the stage for the controller's phase.
std::optional<StoryPage> viewStagePage(const StorySessionController &c)
{
    // An empty result is meaningful: build() then shows the panel or the binding instead of a
    // picture.
    const QList<StoryPage> &pages = c.draft()->pages;
    const StoryPhase phase = c.phase();
    if (phase == StoryPhase::review) {
        // An index outside the page list gives no page, so review falls back to the panel instead
        // of reading past the end.
        if (c.reviewIndex() >= 0 && c.reviewIndex() < pages.size())
            return pages[c.reviewIndex()];
        return std::nullopt;
    }
    // When the controller has no current page, the last page of the draft stands in, so a
    // three-page draft still shows page 3.
    std::optional<StoryPage> page = c.currentPage();
    if (!page && !pages.isEmpty())
        page = pages.last();
    switch (phase) {
    case StoryPhase::revealed:
    case StoryPhase::redrawPrompt:
    case StoryPhase::moderating:
    case StoryPhase::drawing:
        return page;
    // While the story seeds are offered the page is withheld, which lets the panel take the stage
    // even though the draft may already have pages.
    case StoryPhase::ready:
        return c.showStorySeeds() ? std::nullopt : page;
    // The remaining phases hide the page even if one exists. Completing depends on this, because
    // build() checks for a page before it chooses the binding scene.
    default:
        return std::nullopt;
    }
}

}  // namespace

StoryView::StoryView(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // The parts are created without a parent. The layout adopts the ones added to it, and the rest
    // are handed to the dock and the stage through their props.
    m_back = new RoundButton({.icon = KI::back, .label = kStoryBackLabel, .size = 48});
    KeyboardNavigation::markBackControl(m_back);
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_caption = new StoryCaption({});
    m_progress = new Indeterminate({.label = QStringLiteral("正在整理故事")});
    m_prompt = new StoryPromptLine({});
    m_frozenText = new TextBlock({});
    m_frozenText->hide();
    column->addWidget(m_frozenText);
    column->addWidget(m_caption);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addWidget(m_prompt);
    m_actions = new StoryDockActions({.controller = m_props.controller});
    m_status = new StoryDockStatus({});
    m_dock = new StoryDock({.back = m_back, .content = m_content, .actions = m_actions, .status = m_status});
    // The stage starts with no main widget, since the right kind depends on the phase. The first
    // build() supplies it.
    m_stage = new StoryStage({.stage = nullptr, .dock = m_dock}, this);
    requestBuild();
}

StoryView::~StoryView() = default;

void StoryView::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Returns a new widget without a parent, for build() to hand to m_stage at once. The props given
// here are only a start: build() sends the full set right afterwards and on each later pass.
QWidget *StoryView::makeMain(MainKind kind)
{
    StorySessionController *c = m_props.controller;
    switch (kind) {
    case MainKind::sheet:
        return new StorySheet({.controller = c});
    case MainKind::page:
        return new ArtSheet({});
    case MainKind::drawing:
        return new DrawingWaitStage({.onMascotTap = [c] { c->replayPrompt(); }});
    case MainKind::binding:
        return new BindingScene({.motion = m_props.bindingMotion});
    }
    return nullptr;
}

// Closing wins over saving when both flags are set. With neither set the opening text is returned,
// even in live mode, so the text alone does not tell the mode.
QString StoryView::frozenText() const
{
    if (m_props.closingCover)
        return QStringLiteral("正在合上绘本");
    if (m_props.savingBack)
        return QStringLiteral("正在保存草稿");
    return QStringLiteral("正在翻开绘本");
}

void StoryView::build()
{
    StorySessionController *c = m_props.controller;
    // Without a controller the widgets stay as they were, and so does m_mode.
    if (!c)
        return;
    const DeviceLayout layout = layoutOf(this);
    const bool compact = viewCompact(layout);

    // The conflict scene takes the whole body, unless a cover moves.
    const bool coverMoving = m_props.coverAnimation != nullptr;
    // A moving cover outranks a conflict, and a conflict outranks saving. A draft in conflict with
    // savingBack set and no cover therefore shows the conflict scene, and the same draft with a
    // cover moving stays frozen until the animation is gone.
    m_mode = !coverMoving && storyDraftInConflict(*c) ? Mode::conflict
             : coverMoving || m_props.savingBack      ? Mode::frozen
                                                      : Mode::live;
    if (m_mode == Mode::conflict) {
        const bool hasCopy = c->app() && c->app()->hasDraftConflict(c->draft()->id);
        DraftConflictScene::Props scene{.controller = c,
                                        .hasCopy = hasCopy,
                                        .keepingCopy = m_props.keepingCopy,
                                        .onBack = m_props.onBack,
                                        .onOpenLatest = m_props.onOpenLatest,
                                        .onKeepMine = m_props.onKeepMine};
        if (!m_conflict) {
            // No layout holds the scene, so its first geometry is set by hand and resizeEvent()
            // keeps it in step.
            m_conflict = new DraftConflictScene(std::move(scene), this);
            m_conflict->setGeometry(rect());
            m_conflict->show();
        } else {
            m_conflict->setProps(std::move(scene));
        }
        // The stage is only hidden, so m_main and m_kind survive and the same widget comes back
        // when the conflict ends.
        m_stage->hide();
        // Both are QPointers: deleting a null one does nothing, and a deleted one clears itself,
        // so the next frozen build makes a new widget.
        delete m_coverTurn.data();
        delete m_cornerMascot.data();
        return;
    }
    if (m_conflict)
        m_conflict->deleteLater();
    // deleteLater() leaves the scene alive until control returns to the event loop. Clearing the
    // pointer now keeps a conflict that returns before then from reusing a widget about to go.
    m_conflict = nullptr;
    m_stage->show();
    const StoryPhase phase = c->phase();
    const BookPtr &draft = c->draft();
    const std::optional<StoryPage> page = viewStagePage(*c);

    // The main area.
    MainKind kind = MainKind::sheet;
    // The drawing phases are tested before the page, because viewStagePage() returns a page for
    // them too. There it serves only as the background of the wait.
    if (phase == StoryPhase::moderating || phase == StoryPhase::drawing)
        kind = MainKind::drawing;
    else if (page)
        kind = MainKind::page;
    else if (phase == StoryPhase::completing)
        kind = MainKind::binding;
    // The widget is replaced only when the kind changes, so its inner state lasts through the many
    // rebuilds of one phase. m_madeMain forces the first creation, as m_kind already starts out as
    // sheet.
    if (!m_madeMain || kind != m_kind) {
        m_madeMain = true;
        m_kind = kind;
        m_main = makeMain(kind);
        m_stage->setProps({.stage = m_main, .dock = m_dock});
    }
    // The casts test the widget itself, and a null or different one simply skips the block.
    if (auto *sheet = qobject_cast<StorySheet *>(m_main.data()))
        sheet->setProps({.controller = c});
    if (auto *sheet = qobject_cast<ArtSheet *>(m_main.data())) {
        // Only a newly revealed page with no cover moving passes the reveal count. A restored
        // reveal, another phase or a moving cover passes -1.
        const bool fresh = phase == StoryPhase::revealed && !c->revealRestored() && !m_props.coverAnimation;
        sheet->setProps(
            {.imageUrl = page ? page->illustration : QString(), .revealNumber = fresh ? c->revealCount() : -1});
    }
    if (auto *wait = qobject_cast<DrawingWaitStage *>(m_main.data())) {
        QString note;
        // A redraw shows its own note, or the page's text if there is none. A first drawing shows
        // the pending text, first from the controller and then from the draft.
        if (c->redrawing())
            note = c->redrawNote().value_or(page ? page->text : QString());
        else
            note = c->pendingText().value_or(draft->pending.value_or(QString()));
        wait->setProps({.note = note,
                        .slow = c->drawSlow(),
                        .redraw = c->redrawing(),
                        .backgroundUrl = page ? std::optional<QString>(page->illustration) : std::nullopt,
                        .onMascotTap = [c] { c->replayPrompt(); }});
    }
    if (auto *binding = qobject_cast<BindingScene *>(m_main.data())) {
        QString title = draft->pendingTitle.value_or(QString());
        // Without a pending title, the book stored in the app is preferred to the draft, and the
        // draft's title is used only when no such book is found.
        if (title.isEmpty()) {
            const BookPtr stored = c->app()->bookById(draft->id);
            title = stored ? stored->title : draft->title;
        }
        const Child *child = c->app()->activeChild();
        binding->setProps({.motion = m_props.bindingMotion,
                           .title = title,
                           .coverAsset = draft->coverAsset(),
                           .nickname = child ? child->nickname : QString()});
    }

    // The dock.
    const bool showsPage = page
                           && (phase == StoryPhase::revealed || phase == StoryPhase::redrawPrompt
                               || phase == StoryPhase::review);
    // A phone drops the prompt line for a fresh reveal and gives its room to the caption. In
    // review a phone does the reverse, keeping the prompt without a caption, while larger layouts
    // show both.
    const bool promptLine = !(compact && phase == StoryPhase::revealed && page && !c->revealRestored());
    if (c->namingStarted())
        m_pageLabel = QStringLiteral("共 ") + QString::number(draft->pages.size()) + QStringLiteral(" 页");
    else {
        // reviewIndex() counts from zero and the label from one: index 0 reads "第 1 页", or "第 1 /
        // 2 页" in a mini book.
        const int n = phase == StoryPhase::review ? c->reviewIndex() + 1 : c->pageNumber();
        m_pageLabel = draft->isMini ? QStringLiteral("第 %1 / 2 页").arg(n) : QStringLiteral("第 %1 页").arg(n);
    }
    m_back->setProps({.icon = KI::back, .label = kStoryBackLabel, .onTap = m_props.onBack, .size = 48});
    // The freeze comes after the main area is updated, so the frozen stage holds the current
    // picture, and after the live back props, which buildFrozen() overrides.
    if (m_mode == Mode::frozen) {
        buildFrozen(compact);
        return;
    }
    // Undoes the input block that buildFrozen() may have put on this same widget.
    if (m_main) {
        m_main->setEnabled(true);
        m_main->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    // The frozen line doubles as the sign that the last build was frozen. isVisibleTo() ignores
    // whether the view itself is shown, so this also works while the screen is hidden.
    if (m_frozenText->isVisibleTo(this)) {
        // Back from the frozen stage: the dock gets its parts again.
        m_frozenText->hide();
        m_actions->show();
        m_status->show();
        m_stage->setProps({.stage = m_main, .dock = m_dock});
    }
    delete m_coverTurn.data();
    delete m_cornerMascot.data();

    // showsPage is true only when page holds a value, which is what allows page->text to be read
    // below.
    const bool caption = showsPage && (!compact || !promptLine);
    m_caption->setVisible(caption);
    if (caption)
        m_caption->setProps({.text = page->text, .highlighted = 0});
    m_progress->setVisible(phase == StoryPhase::completing && !compact);

    m_prompt->setVisible(promptLine);
    if (promptLine) {
        const StoryTheme theme = c->app()->storyTheme();
        // While a take is starting the line gets no tap handler, so a tap cannot replay the prompt
        // then.
        const bool starting = c->startingTake();
        m_prompt->setProps({
            .text = starting ? QStringLiteral("听完就可以说") : c->prompt(),
            .iconAsset = theme.partnerAsset().value_or(kStoryWaveAsset),
            .iconSize = compact ? 25.0 : 34.0,
            .maxLines = compact ? 2 : 0,
            .onTap = starting ? std::function<void()>() : std::function<void()>([c] { c->replayPrompt(); }),
        });
    }
    // When the prompt line is hidden its tap to replay goes with it, so the actions offer replay
    // in their menu.
    m_actions->setProps({.controller = c, .replayInMenu = !promptLine});
    m_status->setProps({.pageLabel = m_pageLabel, .showAi = page.has_value()});
    // Only a portrait phone stacks the actions, and only around naming. Landscape phones are
    // compact too but keep them side by side.
    const bool stacked = layout == DeviceLayout::phone && (showNamingAction(*c) || phase == StoryPhase::namingVoice);
    m_dock->setProps(
        {.back = m_back, .content = m_content, .actions = m_actions, .status = m_status, .stackActions = stacked});
    // The visible parts may have changed, so the enclosing layout has to ask for the size hint
    // again.
    m_content->updateGeometry();

    // Reading order: the stage's controls, then back, the prompt line, the actions.
    QWidget::setTabOrder(m_back, m_prompt);
}

// Called by build() once the main widget is current. Whatever it hides or disables has to be
// restored on the live path there.
void StoryView::buildFrozen(bool compact)
{
    StorySessionController *c = m_props.controller;
    const BookPtr &draft = c->draft();
    // The stage shows as it is, but takes no input.
    if (m_main) {
        m_main->setEnabled(false);
        m_main->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    // While the draft is being saved the back button has no handler, so a second tap cannot start
    // leaving again.
    m_back->setProps({.icon = KI::back,
                      .label = kStoryShelfBackLabel,
                      .onTap = m_props.savingBack ? std::function<void()>() : m_props.onBack,
                      .size = 48});
    m_caption->hide();
    m_progress->hide();
    m_prompt->hide();
    m_actions->hide();
    m_status->hide();
    const QString text = frozenText();
    m_frozenText->setProps({.text = text,
                            .style = T::fun(compact ? T::Type::body : T::Type::subtitle, {.height = 1.3}),
                            .alignment = Qt::AlignCenter});
    Semantics::set(m_frozenText, {.role = QAccessible::StaticText, .label = text, .liveRegion = true});
    m_frozenText->show();
    m_dock->setProps({.back = m_back, .content = m_content, .actions = m_actions, .status = m_status});
    m_content->updateGeometry();
    // The dock changed its parts: the stage places it anew.
    m_stage->setProps({.stage = m_main, .dock = m_dock});

    if (m_props.coverAnimation) {
        QString title = draft->pendingTitle.value_or(QString());
        // The cover needs some title: the pending one, then the draft's, then a stock phrase that
        // depends on whether the draft was copied from another.
        if (title.isEmpty())
            title = draft->title;
        if (title.isEmpty())
            title = draft->copiedFromDraftId ? QStringLiteral("我刚才编的") : QStringLiteral("没讲完的故事");
        const Child *child = c->app() ? c->app()->activeChild() : nullptr;
        BookCoverTurn::Props turn{.animation = m_props.coverAnimation,
                                  .hingeKey = QStringLiteral("draft-cover-hinge"),
                                  .heroId = draft->id,
                                  .title = title,
                                  .coverUrl = draft->coverAsset(),
                                  .author = child ? child->nickname : QString()};
        if (!m_coverTurn) {
            m_coverTurn = new BookCoverTurn(std::move(turn), this);
            m_coverTurn->show();
        } else {
            m_coverTurn->setProps(std::move(turn));
        }
        // The cover stands where its flight lands from the first frame on.
        m_coverTurn->ensureBuilt();
    } else {
        delete m_coverTurn.data();
    }
    const QSizeF mascot = compact ? QSizeF(78, 70) : QSizeF(132, 119);
    // The mascot ignores the mouse, so it never catches a tap meant for what lies beneath it.
    if (!m_cornerMascot) {
        m_cornerMascot = new Mascot({}, this);
        m_cornerMascot->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cornerMascot->show();
    }
    m_cornerMascot->setProps({.mood = Mood::ask, .width = mascot.width(), .height = mascot.height(), .greet = true});
    placeFrozen();
}

// Needs the stage at its current size. In live mode both pointers are null and nothing is moved.
void StoryView::placeFrozen()
{
    // The dock's rectangle is read next, so a pending stage build has to run first.
    m_stage->ensureBuilt();
    // Rounding down keeps the cover off the dock: a top of 611.6 gives an area 611 high. If the
    // dock has no top yet, the area is the full height.
    const int dockTop = int(std::floor(m_stage->dockRect().top()));
    const QRect area(0, 0, width(), dockTop > 0 ? dockTop : height());
    if (m_coverTurn) {
        m_coverTurn->setGeometry(area);
        m_coverTurn->raise();
    }
    if (m_cornerMascot) {
        const QSize size = m_cornerMascot->sizeHint();
        const QSize box = size.isValid() && !size.isEmpty() ? size : QSize(132, 119);
        // QRect's right() and bottom() lie one short of the size. In an area of 1024 by 600, a box
        // of 132 by 119 lands at x = 1023 - 132 - 12 = 879 and y = 599 - 119 - 8 = 472.
        m_cornerMascot->setGeometry(
            QRect(area.right() - box.width() - 12, area.bottom() - box.height() - 8, box.width(), box.height()));
        // Raised after the cover, so the mascot stays in front of it.
        m_cornerMascot->raise();
    }
}

void StoryView::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    // The stage is resized even while hidden behind the conflict scene, so it has the right size
    // when it returns.
    m_stage->setGeometry(rect());
    if (m_conflict)
        m_conflict->setGeometry(rect());
    placeFrozen();
}
