/*
 * Shows a picture book that can be paged through, listened to and replayed, with a cover that
 * opens and closes around the reading. ReaderController holds the page, the playback and the cover
 * phase; the screen reads them and sends taps back as calls. Its changed signal leads to a full
 * build of dock and stage, while stageChanged syncs the stage alone. The dock has two forms, the
 * reading controls and an EndingDock, and syncDock swaps them as the controller enters or leaves
 * its end phase. Opening the cover waits for the first show, and a book that cannot be found
 * closes the controller and leaves.
 */
#include "screens/child/reader_screen.h"

#include "data/app_state.h"
#include "screens/child/reader_turn.h"
#include "story/services.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/app_lifecycle.h"
#include "ui/input_settle.h"
#include "ui/keyboard_navigation.h"
#include "ui/kid_toast.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/page_entrance.h"
#include "ui/paged_view.h"
#include "ui/resize_area.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/book_cover_turn.h"
#include "widgets/kid_button.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "widgets/story_caption.h"
#include "widgets/story_dock.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_dock_status.h"
#include "widgets/story_illustration.h"
#include "widgets/story_stage.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdlib>
#include <optional>

namespace {

// Both syncGuide and placeStage take the mascot's size from here, so its props and its geometry
// agree. The guide is larger at the end of a book than during reading.
QSizeF readerGuideSize(bool phone, bool end)
{
    if (end)
        return phone ? QSizeF(101, 90) : QSizeF(151, 132);
    return phone ? QSizeF(74, 67) : QSizeF(122, 112);
}

}  // namespace

// ================================================================= EndingDock

EndingDock::EndingDock(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    m_line = new TextBlock({}, this);
    // The buttons start without callbacks; build supplies them from the props each time.
    m_replay = new KidButton({.label = QStringLiteral("再听一遍"), .icon = KI::repeat}, this);
    m_leave = new KidButton({.label = m_props.leaveLabel, .icon = KI::book, .kind = KidButtonKind::cream}, this);
    // Once the story is over, leaving is the way back (Escape too).
    KeyboardNavigation::markBackControl(m_leave);
    // Qt layouts ask for heightForWidth only when the size policy says so. Without this flag a
    // farewell line that wraps would not make the dock taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

void EndingDock::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Phases other than closing and reopening get the farewell, which is the line that stands while
// the buttons are on offer.
QString EndingDock::lineFor(ReaderController::CoverPhase phase)
{
    switch (phase) {
    case ReaderController::CoverPhase::closing:
        return QStringLiteral("正在合上绘本");
    case ReaderController::CoverPhase::reopening:
        return QStringLiteral("正在翻开");
    default:
        return ReaderController::kFarewell;
    }
}

void EndingDock::build()
{
    const bool phone = layoutOf(this) == DeviceLayout::phone || layoutOf(this) == DeviceLayout::phoneLandscape;
    m_line->setProps({.text = lineFor(m_props.phase),
                      .style = T::fun(phone ? T::Type::lead : T::Type::headlineLarge, {.color = T::kSun}),
                      .alignment = Qt::AlignHCenter,
                      .liveRegion = true});
    // Both buttons appear only when the cover has come to rest, so neither replay nor leave can be
    // tapped while it is closing or reopening.
    const bool finished = m_props.phase == ReaderController::CoverPhase::finished;
    m_replay->setProps({.label = QStringLiteral("再听一遍"),
                        .icon = KI::repeat,
                        .onTap = m_props.onReplay,
                        .minHeight = 54,
                        .fullWidth = true,
                        .compact = phone});
    m_leave->setProps({.label = m_props.leaveLabel,
                       .icon = KI::book,
                       .kind = KidButtonKind::cream,
                       .onTap = m_props.onLeave,
                       .minHeight = 54,
                       .fullWidth = true,
                       .compact = phone});
    m_replay->setVisible(finished);
    m_leave->setVisible(finished);
    updateGeometry();
    // A change of text may leave the dock's size as it was, and then no resize event comes; the
    // children are therefore placed here as well.
    arrange(width(), true);
}

int EndingDock::arrange(int width, bool apply) const
{
    const bool phone = layoutOf(this) == DeviceLayout::phone || layoutOf(this) == DeviceLayout::phoneLandscape;
    const int lineH = m_line->heightForWidth(width);
    const int space = phone ? 54 : 64;
    if (apply) {
        m_line->setGeometry(0, 0, width, lineH);
        const int rowW = std::min(width, 430);
        const int gap = phone ? 8 : 14;
        const int each = (rowW - gap) / 2;
        // Both buttons get the height of the taller one, so a label that wraps in one of them
        // keeps the pair level.
        const int buttonH = std::max({m_replay->heightForWidth(each), m_leave->heightForWidth(each), 54});
        const int left = (width - rowW) / 2;
        const int top = lineH + 6 + std::max(0, (space - buttonH) / 2);
        m_replay->setGeometry(left, top, each, buttonH);
        m_leave->setGeometry(left + each + gap, top, each, buttonH);
    }
    return lineH + 6 + space;
}

// 430 is also the widest the button row gets in arrange, so the preferred width just fits it.
QSize EndingDock::sizeHint() const
{
    return {430, heightForWidth(430)};
}

int EndingDock::heightForWidth(int width) const
{
    return arrange(width, false);
}

void EndingDock::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    arrange(width(), true);
}

// =============================================================== ReaderScreen

ReaderScreen::ReaderScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    Services *services = RootScope::servicesOf(this);
    // The story starts with the closed cover only when the child came to listen, and came from the
    // finish page or the shelf. Other entries begin directly on a page.
    const bool withCover = m_props.listen
                           && (m_props.from == QLatin1String("finish") || m_props.from == QLatin1String("shelf"));
    // Without services the controller is given null narrators.
    m_controller = new ReaderController(RootScope::appStateOf(this), m_props.bookId, withCover,
                                        services ? services->narrator() : nullptr,
                                        services ? services->pageNarrator() : nullptr, this);
    m_lifecycle = new AppLifecycleWatch(this, [this](AppLifecycle state) { m_controller->lifecycleChanged(state); });
    m_controller->setLifecycle(m_lifecycle->latest());
    m_scene = new KidScene({.child = nullptr, .bg = SceneBg::nightWash}, this);
    connect(m_controller, &ReaderController::changed, this, [this] { requestBuild(); });
    // The controller moves the view here, and a swipe moves the controller through pageChanged in
    // makeStage; the two signals keep both sides on the same page. m_pages stays null when no book
    // was found.
    connect(m_controller, &ReaderController::pageJumped, this, [this](int index) {
        if (m_pages)
            m_pages->jumpToPage(index);
    });
    // A change that concerns only the stage skips the dock, whose widgets keep their props.
    connect(m_controller, &ReaderController::stageChanged, this, [this] { syncStage(); });
    connect(m_controller, &ReaderController::narrationFailed, this, [this] { showNarrationFailed(); });
    connect(m_controller, &ReaderController::offlineCopied, this, [this](bool ok) { showOfflineCopied(ok); });
    // Each frame of the cover's motion only repaints the cover; a full build for every frame would
    // sync all the pages and buttons for nothing.
    connect(m_controller->coverMotion(), &AnimationController::valueChanged, this, [this] {
        if (m_cover)
            m_cover->markNeedsPaint();
    });
    // makeStage reads the book's pages, so it needs a book. Without one m_stage stays null, build
    // shows just the night scene, and afterFirstShow leaves.
    if (m_controller->bookFound())
        makeStage();
    requestBuild();
    if (m_controller->coverPhase() == CoverPhase::opening) {
        // The cover stands where the shelf's cover flies to from the first frame on.
        ensureBuilt();
        if (m_cover)
            m_cover->ensureBuilt();
    }
}

// The cover's motion is a separate sender and needs its own disconnect. Both are cut before close,
// so that whatever close emits no longer reaches a screen that is being destroyed.
ReaderScreen::~ReaderScreen()
{
    m_controller->coverMotion()->disconnect(this);
    m_controller->disconnect(this);
    m_controller->close();
}

// New props take effect in what is read from them later, such as the labels and the places to go
// back to. The controller keeps the book id it was constructed with.
void ReaderScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// The controls as shown now.
RoundButton *ReaderScreen::backButton() const
{
    return m_back;
}

KidButton *ReaderScreen::mainButton() const
{
    return m_main;
}

// The phone dock is built without page buttons; there the menu offers the page turns.
RoundButton *ReaderScreen::previousButton() const
{
    return m_previous;
}

RoundButton *ReaderScreen::nextButton() const
{
    return m_next;
}

StoryDockMenu *ReaderScreen::menu() const
{
    return m_menu;
}

StoryCaption *ReaderScreen::caption() const
{
    return m_caption;
}

EndingDock *ReaderScreen::endingDock() const
{
    return m_ending;
}

ReaderPageTurn *ReaderScreen::pageTurn() const
{
    return m_turn;
}

BookCoverTurn *ReaderScreen::cover() const
{
    return m_cover;
}

Mascot *ReaderScreen::guide() const
{
    return m_mascot;
}

bool ReaderScreen::phone() const
{
    const DeviceLayout layout = layoutOf(this);
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

// Without an app state the bedtime theme lends its partner, so labels that contain the name are
// still complete.
QString ReaderScreen::partnerName() const
{
    AppState *app = RootScope::appStateOf(this);
    return app ? app->storyTheme().partner() : StoryTheme::bedtime.partner();
}

// Where the back button leads, and where the screen goes when the book is missing. It returns to
// where the child came from, with the shelf as the answer for any other origin.
QString ReaderScreen::backTo() const
{
    if (m_props.from == QLatin1String("parent"))
        return Routes::work(m_props.bookId);
    if (m_props.from == QLatin1String("home") || m_props.from == QLatin1String("finish"))
        return QString(Routes::childHome);
    return QString(Routes::shelf);
}

// Where the ending's leave button leads. It differs from backTo for home and finish: after a whole
// story these too go to the shelf, with the book's id passed along.
QString ReaderScreen::leaveLocation() const
{
    if (m_props.from == QLatin1String("parent"))
        return Routes::work(m_props.bookId);
    return RouteLocation::build(QString(Routes::shelf), {{QStringLiteral("book"), m_props.bookId}});
}

QString ReaderScreen::leaveLabel() const
{
    return m_props.from == QLatin1String("parent") ? QStringLiteral("返回作品") : QStringLiteral("回书架");
}

void ReaderScreen::navigate(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}

void ReaderScreen::exitFinished()
{
    navigate(leaveLocation());
}

// Both afterFirstShow and build can find the book missing. Closing the controller before
// navigating makes the test above true from then on, so the screen leaves once.
void ReaderScreen::leaveForMissingBook()
{
    if (m_controller->closed())
        return;
    m_controller->close();
    navigate(backTo());
}

// ---- start

void ReaderScreen::afterFirstShow()
{
    // The app may have changed state between construction and the first show, so the controller is
    // given the latest state again before anything starts.
    m_controller->setLifecycle(m_lifecycle->latest());
    if (!m_controller->bookFound()) {
        // Nothing to read: the book is gone (deleted, a wrong id) or empty.
        leaveForMissingBook();
        return;
    }
    // From here on build may leave by itself when the book vanishes. Until then the flag holds it
    // back, and the check above handles a missing book at the first show.
    m_started = true;
    if (m_controller->coverPhase() == CoverPhase::opening)
        waitForEntrance();
}

// Chooses when the cover starts to turn: at once if there is no opening to wait for or motion is
// reduced, otherwise after the page's entrance.
void ReaderScreen::waitForEntrance()
{
    if (!m_controller->opening() || reduceMotion()) {
        startOpening();
        return;
    }
    // The page fades in first (and the shelf's cover flies in meanwhile);
    // the cover turns once it stands still.
    QPointer<ReaderScreen> self(this);
    // The callback can come after the screen has been deleted, so it reaches the screen through
    // the guarded pointer.
    PageEntrance::whenEntered(this, [self] {
        if (self)
            self->startOpening();
    });
}

// Checks again, because the entrance takes time and meanwhile the book may have gone or the reader
// may have been closed.
void ReaderScreen::startOpening()
{
    if (!m_controller->bookFound() || m_controller->closed())
        return;
    m_controller->openAndPlay();
}

// The controller adapts to the motion setting first, so that anything the base class sets off
// reads a state that already fits it.
void ReaderScreen::mediaChanged()
{
    m_controller->motionSettingChanged();
    Widget::mediaChanged();
}

// ---- what the reader says in toasts

void ReaderScreen::showNarrationFailed()
{
    // The toast's retry may be tapped after the screen and its controller are gone, so the
    // callback holds a guarded pointer and then does nothing.
    QPointer<ReaderController> reader(m_controller);
    showKidToast(this, QStringLiteral("这一页没有读出来"), QStringLiteral("再试一次"), [reader] {
        if (reader)
            reader->play();
    });
}

void ReaderScreen::showOfflineCopied(bool ok)
{
    showKidToast(this, ok ? QStringLiteral("已存到本机，断网也能听啦") : QStringLiteral("部分音频暂未下载完成"));
}

void ReaderScreen::toggleAutoplay()
{
    m_controller->toggleAutoplay();
    // The toast reads autoplay after the toggle, so it names the new state. It is limited to
    // tablets, where the control is an icon button; the phone menu spells out the state in its
    // label.
    const DeviceLayout layout = layoutOf(this);
    if (layout == DeviceLayout::tablet || layout == DeviceLayout::tabletPortrait)
        showKidToast(this,
                     m_controller->autoplay() ? QStringLiteral("已打开自动翻页") : QStringLiteral("已关闭自动翻页"));
}

// ---- the screen

void ReaderScreen::makeStage()
{
    auto *area = new ResizeArea;
    area->onResize = [this] { placeStage(); };
    m_stageArea = area;
    m_pages = new PagedView(m_stageArea);
    const BookPtr b = m_controller->book();
    // Pages are added in book order, so a widget's position in the view equals its index in the
    // book. syncPages and syncTurn look pages up by that index.
    for (int i = 0; i < b->pages.size(); ++i)
        m_pages->addPage(new StoryIllustration(pageProps(*b, i)));
    connect(m_pages, &PagedView::pageChanged, m_controller, &ReaderController::onPageChanged);
    // The dock is left empty here; the first build makes the one that fits the phase.
    m_stage = new StoryStage({.stage = m_stageArea, .dock = nullptr}, this);
}

// Builds the reading controls for the current kind of layout and hands them to the stage. The
// widgets get plain starting props; syncDock gives them their callbacks and state right after.
void ReaderScreen::makeReaderDock()
{
    // Forgetting the ending dock makes syncDock build a new one when the story next reaches its
    // end; makeEndingDock does the same with the reading dock.
    m_ending = nullptr;
    m_back = new RoundButton({.icon = KI::back, .label = QStringLiteral("返回"), .size = 48});
    auto *content = new QWidget;
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_title = new TextBlock({});
    m_caption = new StoryCaption({});
    column->addWidget(m_title);
    column->addWidget(m_caption);
    m_actions = new QWidget;
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Remembers which kind of layout this dock was built for. syncDock compares it with the
    // current one and builds the dock anew when they differ, since the set of buttons is not the
    // same.
    m_dockPhone = phone();
    if (!m_dockPhone) {
        m_previous = new RoundButton({.icon = KI::back, .label = QStringLiteral("上一页"), .size = 48});
        row->addWidget(m_previous);
    }
    m_main = new KidButton({.label = QStringLiteral("播放"), .icon = KI::play});
    row->addWidget(m_main);
    if (!m_dockPhone) {
        m_next = new RoundButton({.icon = KI::chevron, .label = QStringLiteral("下一页"), .size = 48});
        m_autoplayButton = new RoundButton({.icon = KI::repeat, .label = QStringLiteral("自动翻页"), .size = 48});
        m_captionsButton = new RoundButton({.icon = KI::text, .label = QStringLiteral("开关文字"), .size = 48});
        row->addWidget(m_next);
        row->addWidget(m_autoplayButton);
        row->addWidget(m_captionsButton);
    }
    m_menu = new StoryDockMenu({});
    row->addWidget(m_menu);
    m_status = new StoryDockStatus({});
    m_dock = new StoryDock({.back = m_back, .content = content, .actions = m_actions, .status = m_status});
    KeyboardNavigation::markBackControl(m_back);
    // Swaps the dock under the same stage area, so the pages and the cover are not rebuilt.
    m_stage->setProps({.stage = m_stageArea, .dock = m_dock});
}

void ReaderScreen::makeEndingDock()
{
    m_dock = nullptr;
    m_ending = new EndingDock({.leaveLabel = leaveLabel()});
    m_stage->setProps({.stage = m_stageArea, .dock = m_ending});
}

void ReaderScreen::build()
{
    m_scene->setGeometry(rect());
    // No stage means that no book was found at construction; the night scene fills the screen
    // until it is left.
    if (!m_stage) {
        m_scene->show();
        return;
    }
    const BookPtr b = m_controller->book();
    if (!b || b->pages.isEmpty()) {
        // The book went away while shown.
        if (m_started)
            leaveForMissingBook();
        return;
    }
    m_scene->hide();
    m_stage->setGeometry(rect());
    // The dock and the stage read the same controller state within one build, so the buttons and
    // the page on show match.
    syncDock(*b);
    syncStage();
}

void ReaderScreen::syncDock(const Book &book)
{
    ReaderController *reader = m_controller;
    // From the end phase on the reading controls are not synced at all; the ending dock has its
    // own line and buttons.
    if (reader->endPhase()) {
        if (!m_ending)
            makeEndingDock();
        m_ending->setProps({.phase = reader->coverPhase(),
                            .leaveLabel = leaveLabel(),
                            .onReplay = [reader] { reader->replay(); },
                            .onLeave = [this] { exitFinished(); }});
        return;
    }
    // Builds the dock at the first build, on return from the ending, and when the layout changes
    // between phone and larger screens.
    if (!m_dock || m_dockPhone != phone())
        makeReaderDock();
    const int index = reader->pageIndex();
    const int count = int(book.pages.size());
    const bool isLocked = reader->locked();
    // A page turned by a tap holds the reader while it turns and settles: a
    // child's run of quick taps on the page buttons turns one page.
    const auto turnTo = [this, reader](int page) {
        reader->go(page);
        // The controller may refuse a turn, and then nothing is held. After an accepted one the
        // hold covers the animation time if a page is turning, and adds nothing when the page
        // changed without a turn.
        if (reader->pageIndex() == page)
            InputSettle::hold(this, reader->turningFrom() ? ReaderController::kPageTurnMs : 0);
    };
    // An empty function stands for a turn that is not possible: the round button gets no action
    // and the phone menu leaves the entry out. In a book of 12 pages index 0 has no previous and
    // index 11 has no next, and a locked reader has neither.
    const std::function<void()> previous = isLocked || index == 0 ? std::function<void()>()
                                                                  : [turnTo, index] { turnTo(index - 1); };
    const std::function<void()> next = isLocked || index >= count - 1 ? std::function<void()>()
                                                                      : [turnTo, index] { turnTo(index + 1); };

    m_back->setProps(
        {.icon = KI::back, .label = QStringLiteral("返回"), .onTap = [this] { navigate(backTo()); }, .size = 48});
    syncDockText(book);
    syncDockButtons(previous, next);
    m_menu->setProps({.items = menuItems(previous, next)});
    // On phones the menu is hidden while the cover is in play; on larger layouts it stays in the
    // row throughout.
    m_menu->setVisible(!m_dockPhone || reader->coverPhase() == CoverPhase::reading);
    m_content->updateGeometry();
    m_dock->setProps({.back = m_back, .content = m_content, .actions = m_actions, .status = m_status});
}

// The title, the caption of the page on show and its number.
void ReaderScreen::syncDockText(const Book &book)
{
    const bool isPhone = phone();
    const bool opening = m_controller->opening();
    const bool captions = m_controller->captionsShown();
    // The caption and the page number both follow shownPage and not pageIndex, so during a turn
    // they cannot disagree with each other. The value indexes the pages directly and has to lie
    // within the book.
    const int shown = m_controller->shownPage();
    // A phone has room for the title or the caption, so the title appears there only while the
    // book opens or the captions are off. Larger layouts keep the title in every case.
    const bool showTitle = opening || !captions || !isPhone;
    m_title->setVisible(showTitle);
    m_title->setProps({.text = book.title,
                       .style = T::fun(isPhone ? T::Type::subtitle : T::Type::headline, {.color = T::kSun}),
                       .alignment = Qt::AlignHCenter,
                       .maxLines = isPhone ? 2 : 1});
    const bool showCaption = captions && !opening;
    m_caption->setVisible(showCaption);
    if (showCaption)
        m_caption->setProps({.text = book.pages.at(shown).text, .highlighted = m_controller->highlighted()});
    // Indexes start at 0 and the label at 1: the first page of 12 reads "1 / 12".
    m_status->setProps(
        {.pageLabel = QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(book.pages.size()),
         .showAi = true});
}

// The main button, and on tablets the page and toggle buttons beside it.
void ReaderScreen::syncDockButtons(const std::function<void()> &previous, const std::function<void()> &next)
{
    ReaderController *reader = m_controller;
    // The starting value is a play button without an action, and that is what remains when the
    // reader is locked but neither opening nor playing.
    KidButton::Props main{.label = QStringLiteral("播放"), .icon = KI::play};
    // Tested before playing, so that while the cover opens the button says so and cannot be
    // tapped.
    if (reader->opening()) {
        main.label = QStringLiteral("正在翻开");
        main.icon = KI::book;
    } else if (reader->playing()) {
        main.label = QStringLiteral("暂停");
        main.icon = KI::pause;
        main.onTap = [reader] { reader->pause(); };
    } else if (!reader->locked()) {
        main.onTap = [reader] { reader->play(); };
    }
    // Uses the layout recorded when the dock was built and not a fresh query, so the sizes fit the
    // buttons that are really there.
    if (m_dockPhone) {
        main.minHeight = 56;
        main.minWidth = 132;
        main.compact = layoutOf(this) == DeviceLayout::phoneLandscape;
    }
    m_main->setProps(main);
    // The four side buttons are created together in makeReaderDock, so this one test stands for
    // all of them.
    if (m_previous) {
        m_previous->setProps({.icon = KI::back, .label = QStringLiteral("上一页"), .onTap = previous, .size = 48});
        m_next->setProps({.icon = KI::chevron, .label = QStringLiteral("下一页"), .onTap = next, .size = 48});
        m_autoplayButton->setProps({.icon = KI::repeat,
                                    .label = QStringLiteral("自动翻页"),
                                    .onTap = [this] { toggleAutoplay(); },
                                    .size = 48,
                                    .selected = reader->autoplay()});
        m_captionsButton->setProps({.icon = KI::text,
                                    .label = QStringLiteral("开关文字"),
                                    .onTap = [reader] { reader->toggleCaptions(); },
                                    .size = 48,
                                    .selected = reader->captionsShown()});
    }
}

// Builds the menu from the current state each time. On phones it also carries the page turns,
// autoplay and captions, which have their own buttons on larger layouts.
QList<StoryDockMenu::Item> ReaderScreen::menuItems(const std::function<void()> &previous,
                                                   const std::function<void()> &next)
{
    ReaderController *reader = m_controller;
    AppState *app = RootScope::appStateOf(this);
    const bool signedIn = app && app->api();
    const QString backToPartner = QStringLiteral("切换回") + partnerName() + QStringLiteral("朗读");
    QList<StoryDockMenu::Item> items;
    if (m_dockPhone) {
        if (previous)
            items.append({QStringLiteral("上一页"), previous});
        if (next)
            items.append({QStringLiteral("下一页"), next});
    }
    // Only the label depends on the track now playing. The tap passes the child's track in both
    // cases, so what a tap does when that track is already chosen is up to the controller; the
    // parents' entry below works alike.
    if (reader->hasChildRecording())
        items.append({reader->voiceTrack() == VoiceTrack::child ? backToPartner : QStringLiteral("听听我讲的原声"),
                      [reader] { reader->setVoiceTrack(VoiceTrack::child); }});
    if (reader->hasParentVoice())
        items.append({reader->voiceTrack() == VoiceTrack::parent ? backToPartner : QStringLiteral("听爸爸妈妈配音"),
                      [reader] { reader->setVoiceTrack(VoiceTrack::parent); }});
    // The value is captured with the item, so a tap does what its label said even if the setting
    // has changed since. The app state is looked up again at the tap, as it may be gone by then.
    const bool music = app && app->bgmEnabled();
    items.append({music ? QStringLiteral("关闭睡前轻音乐") : QStringLiteral("开启睡前轻音乐"), [this, music] {
                      if (AppState *state = RootScope::appStateOf(this))
                          TaskGuard::launch(this, state->setBgmEnabled(!music));
                  }});
    // Needs an app state with an API. On a phone the entry disappears once the book is offline, to
    // keep the menu short; elsewhere it stays, relabelled, so the copy can be checked again.
    if (signedIn && (!m_dockPhone || !reader->offlineReady())) {
        QString label = QStringLiteral("存到本机离线听");
        // A running download is tested before readiness, so checking a book that is already
        // offline shows the progress label.
        if (reader->downloading())
            label = QStringLiteral("正在缓存离线包…");
        else if (reader->offlineReady())
            label = QStringLiteral("已可离线阅读（重新校验）");
        items.append({label, [reader] { reader->downloadOffline(); }});
    }
    if (m_dockPhone) {
        const bool captions = reader->captionsShown();
        items.append({reader->autoplay() ? QStringLiteral("关闭自动翻页") : QStringLiteral("开启自动翻页"),
                      [this] { toggleAutoplay(); }});
        items.append({captions ? QStringLiteral("隐藏字幕") : QStringLiteral("显示字幕"),
                      [reader] { reader->toggleCaptions(); }});
    }
    return items;
}

// The order of these steps matters. The turn borrows page widgets that have to be up to date, and
// the turn, the cover and the guide each raise themselves, which leaves the guide on top.
// placeStage comes last because widgets created on the way have no geometry yet.
void ReaderScreen::syncStage()
{
    const BookPtr b = m_controller->book();
    // stageChanged can arrive when there is no book or no page view, so both are checked here and
    // not only in build.
    if (!b || !m_pages)
        return;
    syncPages(*b);
    syncTurn();
    syncCover(*b);
    syncGuide();
    placeStage();
}

// A page's picture: moving slowly on the page being read. Only the page on
// show and its neighbours (where a turn or a swipe goes next) hold their
// pictures, decoded off the UI thread ahead of the turn; a book of many
// pages holds three.
StoryIllustration::Props ReaderScreen::pageProps(const Book &book, int page) const
{
    const int index = m_controller->pageIndex();
    const std::optional<int> from = m_controller->turningFrom();
    // During a turn the neighbours of both pages count. Turning from 4 to 5 keeps 3, 4, 5 and 6,
    // and a jump from 2 to 9 keeps 1 to 3 and 8 to 10, so the page turning away does not lose its
    // picture halfway.
    const bool near = std::abs(page - index) <= 1 || (from && std::abs(page - *from) <= 1);
    return {.url = book.pages.at(page).illustration,
            .motion = page == index && m_controller->playing() && !m_controller->locked(),
            .holdPicture = near,
            .decodeInBackground = true};
}

void ReaderScreen::syncPages(const Book &book)
{
    const int index = m_controller->pageIndex();
    m_pages->setDragEnabled(!m_controller->locked());
    // Brings the view to the controller's page, except during a drag, where a jump would pull the
    // page from under the child's finger.
    if (m_pages->currentPage() != index && !m_pages->isDragging())
        m_pages->jumpToPage(index);
    // All pages are synced and not just the current one, because a page that is no longer near has
    // to be told to let go of its picture.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (auto *page = qobject_cast<StoryIllustration *>(m_pages->page(i)))
            page->setProps(pageProps(book, i));
    }
}

// The page being left, turning away.
void ReaderScreen::syncTurn()
{
    const std::optional<int> from = m_controller->turningFrom();
    // With reduced motion no turn is drawn, and the page view simply shows the new page.
    if (from && !reduceMotion()) {
        if (!m_turn)
            m_turn = new ReaderPageTurn({}, m_stageArea);
        // The turn works with the page widgets of the view itself. Forward follows from the
        // indexes: from 4 to 5 is forward, from 5 to 4 is not.
        m_turn->setProps({.animation = m_controller->pageMotion(),
                          .leaving = m_pages->page(*from),
                          .arriving = m_pages->page(m_controller->pageIndex()),
                          .forward = *from < m_controller->pageIndex()});
        m_turn->show();
        m_turn->raise();
    } else if (m_turn) {
        // Deleted as soon as the turn is over, so that the pages beneath can be seen and dragged;
        // the QPointer becomes null and the next turn makes a new widget.
        delete m_turn.data();
    }
}

// The cover, in every phase but reading.
void ReaderScreen::syncCover(const Book &book)
{
    const bool still = reduceMotion();
    const CoverPhase phase = m_controller->coverPhase();
    // Reduced motion leaves out only the opening cover. At the end the cover is still shown, since
    // it is the picture that goes with the farewell.
    const bool showCover = phase != CoverPhase::reading && !(still && m_controller->opening());
    if (!showCover) {
        if (m_cover)
            delete m_cover.data();
        return;
    }
    if (!m_cover)
        m_cover = new BookCoverTurn({}, m_stageArea);
    // The active child's nickname is given as the author; without an app state or an active child
    // it stays empty.
    AppState *app = RootScope::appStateOf(this);
    const Child *child = app ? app->activeChild() : nullptr;
    // The cover carries the book's id as hero only in the phases at either end, where it can be
    // matched with a cover on another screen. While closing or reopening, or with reduced motion,
    // it has none.
    const bool hero = !still && (phase == CoverPhase::opening || phase == CoverPhase::finished);
    m_cover->setProps({.animation = m_controller->coverMotion(),
                       .hingeKey = QStringLiteral("reader-cover-hinge"),
                       .heroId = hero ? std::optional<QString>(book.id) : std::nullopt,
                       .title = book.title,
                       .coverUrl = book.coverAsset(),
                       .author = child ? child->nickname : QString()});
    m_cover->show();
    m_cover->raise();
}

// The guide at the bottom right: listening while a page is read, cheering
// at the end, where a new one greets.
void ReaderScreen::syncGuide()
{
    ReaderController *reader = m_controller;
    const bool end = reader->endPhase();
    // Reaching the end, or going back to reading from it, replaces the mascot. Within one phase
    // the same widget is kept, so a rebuild does not start the greeting over.
    if (!m_mascot || m_mascotForEnd != end) {
        delete m_mascot.data();
        m_mascot = new Mascot({.greet = end}, m_stageArea);
        m_mascotForEnd = end;
        m_mascot->show();
    }
    Mood mood = reader->playing() ? Mood::listen : Mood::ask;
    if (end)
        mood = Mood::cheer;
    const QSizeF size = readerGuideSize(phone(), end);
    // Tapping the guide does what the matching button does: replay at the finish, otherwise pause
    // or play. Finished is tested before the lock, so replay is offered even if the reader counts
    // as locked then. In the remaining locked states the function stays empty and the guide takes
    // no taps.
    std::function<void()> tap;
    if (reader->coverPhase() == CoverPhase::finished)
        tap = [reader] { reader->replay(); };
    else if (!reader->locked())
        tap = reader->playing() ? std::function<void()>([reader] { reader->pause(); })
                                : std::function<void()>([reader] { reader->play(); });
    m_mascot->setProps({.mood = mood,
                        .onTap = tap,
                        .width = size.width(),
                        .height = size.height(),
                        .greet = end,
                        .label = partnerName()});
    // Raised on every sync, because the turn and the cover have just put themselves on top.
    m_mascot->raise();
}

// Pages, turn and cover fill the whole area, and the guide stands in the bottom right corner. On a
// tablet area of 1000 by 700, while reading, its box of 122 by 112 goes to x = 1000 - 24 - 122 =
// 854 and y = 700 - 18 - 112 = 570.
void ReaderScreen::placeStage()
{
    // Widgets that are absent in the current phase are skipped below, so this can run at any time,
    // including from the area's own resize.
    if (!m_stageArea)
        return;
    const QRect area = m_stageArea->rect();
    if (m_pages)
        m_pages->setGeometry(area);
    if (m_turn)
        m_turn->setGeometry(area);
    if (m_cover)
        m_cover->setGeometry(area);
    if (m_mascot) {
        const bool isPhone = phone();
        const QSizeF size = readerGuideSize(isPhone, m_controller->endPhase());
        const qreal right = isPhone ? 12 : 24;
        const qreal bottom = isPhone ? 9 : 18;
        m_mascot->setGeometry(QRectF(area.width() - right - size.width(), area.height() - bottom - size.height(),
                                     size.width(), size.height())
                                  .toRect());
    }
}

// The scene and the stage follow the window at once, before any build; resizing the stage area
// then brings placeStage in through onResize.
void ReaderScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_scene->setGeometry(rect());
    if (m_stage)
        m_stage->setGeometry(rect());
}
