/*
 * Presents one audio-story session as a view over a ListenController. The constructor creates the
 * controller and then the widget tree once. After that, each changed signal asks for a rebuild, in
 * which build reads the controller afresh, syncs the stage and the dock, and places the stage by
 * hand. Taps travel the other way, as calls on the controller, and come back as another changed
 * signal. Leaving goes through exit, which releases the controller before it navigates home.
 */
#include "screens/child/listen_screen.h"

#include "story/services.h"
#include "theme/tokens.h"
#include "ui/app_lifecycle.h"
#include "ui/flow_layout.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/resize_area.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "widgets/kid_button.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "widgets/story_caption.h"
#include "widgets/story_dock.h"
#include "widgets/story_dock_status.h"
#include "widgets/story_illustration.h"
#include "widgets/story_stage.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kListenBack = QStringLiteral("回故事屋");
const QString kListenMaking = QStringLiteral("正在制作这一章…");

// Both syncPicture, which tells the mascot its size, and placeStage, which sets its geometry, take
// the size from here, so the drawing and the box around it agree.
QSizeF listenGuideSize(bool compact)
{
    return compact ? QSizeF(120, 110) : QSizeF(160, 148);
}

}  // namespace

// ================================================================= set-up

ListenScreen::ListenScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("ListenScreen"));
    // Other voices fall silent while the stories are told.
    if (Services *services = RootScope::servicesOf(this)) {
        services->narrator()->stop();
        services->pageNarrator()->stop();
    }
    // The controller has to exist before makeStage runs, because makeStage fills the two action
    // buttons from mainProps and endProps, which read it.
    m_controller = new ListenController(RootScope::appStateOf(this), m_props.session,
                                        ListenController::platformPlayer(), this);
    m_lifecycle = new AppLifecycleWatch(this, [this](AppLifecycle state) { m_controller->lifecycleChanged(state); });
    connect(m_controller, &ListenController::changed, this, [this] { requestBuild(); });
    connect(m_controller, &ListenController::restNeeded, this, [this] { navigate(QString(Routes::rest)); });
    makeStage();
    requestBuild();
}

// Cuts the connections first, so that nothing the controller emits while the screen is being torn
// down can run a lambda on a half-destroyed object.
ListenScreen::~ListenScreen()
{
    m_controller->disconnect(this);
}

// Stores the props and rebuilds. The controller keeps the session it was constructed with.
void ListenScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// True for a phone held either way; the dock texts, the button sizes and the guide's size all
// branch on it.
bool ListenScreen::compact() const
{
    const DeviceLayout layout = layoutOf(this);
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

// Release comes first and does not depend on navigation: the session is given back even when
// navigate finds no navigator and does nothing.
void ListenScreen::exit()
{
    m_controller->release();
    navigate(QString(Routes::childHome));
}

void ListenScreen::navigate(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}

// ================================================================= the screen

RoundButton *ListenScreen::backButton() const
{
    return m_back;
}

KidButton *ListenScreen::mainButton() const
{
    return m_main;
}

// isHidden looks at the button's own flag and not at its parents, so a button that build has shown
// counts as shown even while the window itself is not yet on screen. The other accessors that can
// return null use the same test.
KidButton *ListenScreen::endButton() const
{
    return m_end && !m_end->isHidden() ? m_end : nullptr;
}

// The chips have no visibility of their own to ask about; they are shown or hidden through the box
// that holds them.
QList<KidButton *> ListenScreen::choiceButtons() const
{
    return m_choicesBox && !m_choicesBox->isHidden() ? m_choiceButtons : QList<KidButton *>();
}

StoryCaption *ListenScreen::caption() const
{
    return m_caption && !m_caption->isHidden() ? m_caption : nullptr;
}

TextBlock *ListenScreen::statusText() const
{
    return m_status && !m_status->isHidden() ? m_status : nullptr;
}

TextBlock *ListenScreen::makingText() const
{
    return m_making && !m_making->isHidden() ? m_making : nullptr;
}

StoryDockStatus *ListenScreen::dockStatus() const
{
    return m_dockStatus;
}

Mascot *ListenScreen::guide() const
{
    return m_mascot && !m_mascot->isHidden() ? m_mascot : nullptr;
}

TextBlock *ListenScreen::guideLine() const
{
    return m_mascotLine && !m_mascotLine->isHidden() ? m_mascotLine : nullptr;
}

// Null whenever the guide stands on the stage, because syncPicture deletes the picture and the
// QPointer clears itself.
StoryIllustration *ListenScreen::illustration() const
{
    return m_picture;
}

// Runs once, from the constructor. Later changes go through setProps and setVisible on these same
// widgets; only the picture and the branch chips are created and deleted as the story goes on.
void ListenScreen::makeStage()
{
    auto *area = new ResizeArea;
    // The children of the stage area are placed by hand and not by a layout, so every resize of
    // the area has to place them again, even when no rebuild follows.
    area->onResize = [this] { placeStage(); };
    m_stageArea = area;
    m_mascot = new Mascot({.mood = Mood::ask, .idle = true}, m_stageArea);
    m_mascotLine = new TextBlock({}, m_stageArea);

    m_back = new RoundButton({.icon = KI::back, .label = kListenBack, .onTap = [this] { exit(); }, .size = 48});
    KeyboardNavigation::markBackControl(m_back);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The texts start empty; the build requested by the constructor fills them and decides which
    // of them are visible.
    m_status = new TextBlock({});
    m_making = new TextBlock({});
    m_caption = new StoryCaption({});
    m_choicesBox = new QWidget;
    auto *flow = new FlowLayout(m_choicesBox);
    flow->setSpacing(10);
    flow->setRunSpacing(10);
    column->addWidget(m_status);
    column->addWidget(m_making);
    column->addWidget(m_caption);
    column->addWidget(m_choicesBox);

    m_actions = new QWidget;
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_main = new KidButton(mainProps());
    m_end = new KidButton(endProps());
    row->addWidget(m_main);
    row->addWidget(m_end);

    m_dockStatus = new StoryDockStatus({.showAi = true});
    m_dock = new StoryDock({.back = m_back, .content = m_content, .actions = m_actions, .status = m_dockStatus});
    m_stage = new StoryStage({.stage = m_stageArea, .dock = m_dock}, this);
}

// placeStage has to come last. It measures the guide's line, whose text syncPicture has just set,
// and it gives a geometry to a picture that may have been created a moment ago.
void ListenScreen::build()
{
    m_stage->setGeometry(rect());
    syncPicture();
    syncDock();
    placeStage();
}

// The stage shows either the chapter's picture or the guide with its line. With an image the
// method hides the guide and returns early; without one it deletes the picture and brings the
// guide back.
void ListenScreen::syncPicture()
{
    const ListenController *listen = m_controller;
    const bool isCompact = compact();
    if (const std::optional<QString> &image = listen->image()) {
        if (!m_picture) {
            // The picture is made when the first image arrives. It needs an explicit show, since
            // Qt leaves a child hidden when it is added to a parent that is already visible.
            m_picture = new StoryIllustration({.url = *image, .motion = false}, m_stageArea);
            m_picture->show();
        }
        m_picture->setProps({.url = *image, .motion = false});
        m_mascot->hide();
        m_mascotLine->hide();
        return;
    }
    // Deleting it empties the QPointer, so placeStage skips it and the next image creates a new
    // widget.
    if (m_picture)
        delete m_picture.data();
    // Loading is tested before finished, so the guide looks thoughtful whenever something is being
    // loaded; asking is the mood for everything else.
    Mood mood = Mood::ask;
    if (listen->loading())
        mood = Mood::think;
    else if (listen->finished())
        mood = Mood::rest;
    const QString partner = listen->partner();
    const QSizeF size = listenGuideSize(isCompact);
    m_mascot->setProps(
        {.mood = mood, .width = size.width(), .height = size.height(), .greet = false, .idle = true, .label = partner});
    m_mascotLine->setProps(
        {.text = listen->loading() ? partner + QStringLiteral("正在翻开故事书…") : listen->statusLine(),
         .style = T::fun(isCompact ? T::Type::lead : T::Type::titleLarge),
         .alignment = Qt::AlignHCenter,
         .maxLines = 3,
         .liveRegion = true});
    m_mascot->show();
    m_mascotLine->show();
}

void ListenScreen::syncDock()
{
    const ListenController *listen = m_controller;
    const bool showCaption = listen->captionShown();
    syncStatus();
    m_caption->setVisible(showCaption);
    // The text is dereferenced without a check of its own, so captionShown must be true only while
    // the controller holds a text.
    if (showCaption)
        m_caption->setProps({.text = *listen->text(), .highlighted = listen->spokenChars()});
    syncChoices();

    m_main->setProps(mainProps());
    m_end->setProps(endProps());
    // Offered only in the middle of a story. On compact layouts it is left out, and the round back
    // button, which calls the same exit, does its work.
    m_end->setVisible(listen->started() && !listen->finished() && !compact());

    m_dockStatus->setProps({.pageLabel = listen->pageLabel(), .showAi = true});
    // Showing or hiding lines changes the height the content wants, so its old size hint has to be
    // dropped before the dock is synced.
    m_content->updateGeometry();
    m_dock->setProps({.back = m_back, .content = m_content, .actions = m_actions, .status = m_dockStatus});
}

// The status line, or on compact layouts the making line in its place.
void ListenScreen::syncStatus()
{
    const ListenController *listen = m_controller;
    const bool making = listen->making();
    if (compact()) {
        // Compact layouts have room for one line. With a caption and nothing being made the line
        // is hidden; with a chapter being made it shows the making text even above a caption; with
        // neither, it shows the status line.
        const bool statusShown = making || !listen->captionShown();
        m_status->setVisible(statusShown);
        m_status->setProps({.text = making ? kListenMaking : listen->statusLine(),
                            .style = T::fun(T::Type::subtitle),
                            .alignment = Qt::AlignHCenter,
                            .maxLines = 4,
                            .liveRegion = true});
        // The separate making line may still be visible from a build in a larger layout, so it is
        // hidden here explicitly.
        m_making->hide();
        return;
    }
    m_status->show();
    m_status->setProps({.text = listen->statusLine(),
                        .style = T::fun(T::Type::headline),
                        .alignment = Qt::AlignHCenter,
                        .maxLines = 2,
                        .liveRegion = true});
    m_making->setVisible(making);
    m_making->setProps({.text = kListenMaking, .style = T::sans(T::Type::body), .alignment = Qt::AlignHCenter});
}

// The order of the tests is the priority of the states, and pause is what remains when none of
// them holds. A retry message is tested before started: a session that failed before its first
// chapter offers 再试一次 and not 开始听, though both call resume.
KidButton::Props ListenScreen::mainProps()
{
    ListenController *listen = m_controller;
    KidButton::Props main{.label = QStringLiteral("暂停"), .icon = KI::pause, .onTap = [listen] { listen->pause(); }};
    if (listen->finished() && listen->canReplay())
        main = {.label = QStringLiteral("再听这一篇"), .icon = KI::repeat, .onTap = [listen] { listen->replay(); }};
    else if (listen->finished())
        main = {.label = kListenBack, .icon = KI::back, .onTap = [this] { exit(); }};
    else if (listen->retryMessage())
        main = {.label = QStringLiteral("再试一次"), .icon = KI::play, .onTap = [listen] { listen->resume(); }};
    else if (!listen->started())
        main = {.label = QStringLiteral("开始听"), .icon = KI::play, .onTap = [listen] { listen->resume(); }};
    else if (listen->halted())
        main = {.label = QStringLiteral("继续听"), .icon = KI::play, .onTap = [listen] { listen->resume(); }};
    // Set after the chain, because each branch replaces the whole props object and would lose an
    // earlier value.
    main.compact = compact();
    return main;
}

KidButton::Props ListenScreen::endProps()
{
    return {.label = QStringLiteral("结束"),
            .icon = KI::stop,
            .kind = KidButtonKind::quiet,
            .onTap = [this] { exit(); },
            .compact = compact()};
}

// Compares the wanted labels with those last built and recreates the chips only when they differ.
// Builds that come for other reasons thus leave the chips alone, along with any press in progress
// on them. When the choices are not to be shown the wanted list is empty, so the old chips are
// deleted as well as hidden.
void ListenScreen::syncChoices()
{
    ListenController *listen = m_controller;
    const bool shown = !listen->choices().isEmpty() && !listen->finished() && !listen->replaying();
    const QStringList wanted = shown ? listen->choices() : QStringList();
    if (wanted != m_shownChoices) {
        qDeleteAll(m_choiceButtons);
        // qDeleteAll frees the buttons but leaves their pointers in the list, so it has to be
        // emptied before new ones go in.
        m_choiceButtons.clear();
        for (const QString &choice : wanted) {
            auto *chip = new KidButton({.label = choice,
                                        .kind = KidButtonKind::cream,
                                        .onTap = [listen, choice] { listen->pickBranch(choice); },
                                        .compact = true},
                                       m_choicesBox);
            m_choicesBox->layout()->addWidget(chip);
            m_choiceButtons << chip;
        }
        m_shownChoices = wanted;
    }
    m_choicesBox->setVisible(shown);
}

void ListenScreen::placeStage()
{
    if (!m_stageArea)
        return;
    const QRect area = m_stageArea->rect();
    if (m_picture)
        m_picture->setGeometry(area);
    const QSizeF size = listenGuideSize(compact());
    const int lineWidth = std::min(area.width() - 32, 520);
    // An area 32 wide or narrower makes lineWidth zero or negative, so the height is measured for
    // a width of at least 1.
    const int lineHeight = m_mascotLine->heightForWidth(std::max(1, lineWidth));
    const int gap = 12;
    const int block = int(size.height()) + gap + lineHeight;
    // When the block is taller than the area it starts at the top edge, so the mascot's head stays
    // in view.
    const int top = std::max(0, (area.height() - block) / 2);
    m_mascot->setGeometry(QRectF((area.width() - size.width()) / 2, top, size.width(), size.height()).toRect());
    m_mascotLine->setGeometry((area.width() - lineWidth) / 2, top + int(size.height()) + gap, lineWidth, lineHeight);
}

// The stage follows the window at once, without waiting for a build; the stage area then places
// its own children through onResize.
void ListenScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (m_stage)
        m_stage->setGeometry(rect());
}
