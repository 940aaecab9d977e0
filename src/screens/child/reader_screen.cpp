#include "screens/child/reader_screen.h"

#include "base/log.h"
#include "core/ambient_bgm.h"
#include "core/audio_cache.h"
#include "ui/layout.h"
#include "core/media_cache.h"
#include "core/sfx.h"
#include "data/app_state.h"
#include "base/clock.h"
#include "base/detached_task.h"
#include "base/one_shot.h"
#include "screens/child/reader_turn.h"
#include "story/services.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/app_lifecycle.h"
#include "ui/keyboard_navigation.h"
#include "ui/kid_toast.h"
#include "ui/navigator.h"
#include "ui/page_entrance.h"
#include "ui/paged_view.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/resize_area.h"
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

namespace {

const QString kReaderFarewell = QStringLiteral("故事讲完啦！");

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
    m_replay = new KidButton({.label = QStringLiteral("再听一遍"), .icon = KI::repeat}, this);
    m_leave = new KidButton({.label = m_props.leaveLabel, .icon = KI::book, .kind = KidButtonKind::cream}, this);
    // Once the story is over, leaving is the way back (Escape too).
    KeyboardNavigation::markBackControl(m_leave);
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

QString EndingDock::lineFor(ReaderScreen::CoverPhase phase)
{
    switch (phase) {
    case ReaderScreen::CoverPhase::closing:
        return QStringLiteral("正在合上绘本");
    case ReaderScreen::CoverPhase::reopening:
        return QStringLiteral("正在翻开");
    default:
        return kReaderFarewell;
    }
}

void EndingDock::build()
{
    const bool phone = layoutOf(this) == DeviceLayout::phone || layoutOf(this) == DeviceLayout::phoneLandscape;
    m_line->setProps({.text = lineFor(m_props.phase),
                      .style = T::fun(phone ? 17 : 23, {.color = T::kSun}),
                      .alignment = Qt::AlignHCenter,
                      .liveRegion = true});
    const bool finished = m_props.phase == ReaderScreen::CoverPhase::finished;
    m_replay->setProps({.label = QStringLiteral("再听一遍"), .icon = KI::repeat, .onTap = m_props.onReplay,
                        .minHeight = 54, .fullWidth = true, .compact = phone});
    m_leave->setProps({.label = m_props.leaveLabel, .icon = KI::book, .kind = KidButtonKind::cream,
                       .onTap = m_props.onLeave, .minHeight = 54, .fullWidth = true, .compact = phone});
    m_replay->setVisible(finished);
    m_leave->setVisible(finished);
    updateGeometry();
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
        const int buttonH = std::max({m_replay->heightForWidth(each), m_leave->heightForWidth(each), 54});
        const int left = (width - rowW) / 2;
        const int top = lineH + 6 + std::max(0, (space - buttonH) / 2);
        m_replay->setGeometry(left, top, each, buttonH);
        m_leave->setGeometry(left + each + gap, top, each, buttonH);
    }
    return lineH + 6 + space;
}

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
    , m_lifecycle(new AppLifecycleWatch(this, [this](AppLifecycle state) { onLifecycle(state); }))
    , m_coverMotion(new AnimationController(this, kCoverMs))
    , m_pageMotion(new AnimationController(this, kPageTurnMs))
{
    m_services = RootScope::servicesOf(this);
    if (m_services)
        m_services->narrator()->stop();
    m_scene = new KidScene({.child = nullptr, .bg = SceneBg::nightWash}, this);
    AppState *app = RootScope::appStateOf(this);
    if (app)
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    const std::shared_ptr<Book> found = book();
    if (found && !found->pages.isEmpty()) {
        makeStage();
        // The music of the book's world, or the child's.
        QString theme = found->partnerTheme.value_or(QString());
        if (!StoryTheme::fromName(theme) && app)
            theme = app->storyTheme().name();
        detachedTask(AmbientBgm::start(theme), "reader music");
        QStringList pictures{found->coverAsset()};
        for (const StoryPage &page : found->pages)
            pictures << page.illustration;
        detachedTask(MediaCache::prefetch(pictures), "reader pictures");
        TaskGuard::launch(this, checkOffline());
        if (m_props.listen && (m_props.from == QLatin1String("finish") || m_props.from == QLatin1String("shelf")))
            m_coverPhase = CoverPhase::opening;
    }
    connect(m_coverMotion, &AnimationController::valueChanged, this, [this] {
        if (m_cover)
            m_cover->markNeedsPaint();
    });
    requestBuild();
    if (m_coverPhase == CoverPhase::opening) {
        // The cover stands where the shelf's cover flies to from the first frame on.
        ensureBuilt();
        if (m_cover)
            m_cover->ensureBuilt();
    }
}

ReaderScreen::~ReaderScreen()
{
    ++m_generation;
    if (m_services) {
        m_services->pageNarrator()->stop();
        if (m_coverPhase == CoverPhase::farewell)
            m_services->narrator()->stop();
    }
    if (m_stage)
        detachedTask(AmbientBgm::stop(), "reader music");
}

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

std::shared_ptr<Book> ReaderScreen::book() const
{
    AppState *app = RootScope::appStateOf(this);
    return app ? app->bookById(m_props.bookId) : nullptr;
}

bool ReaderScreen::bookFound() const
{
    const std::shared_ptr<Book> b = book();
    return b && !b->pages.isEmpty();
}

int ReaderScreen::pageCount() const
{
    const std::shared_ptr<Book> b = book();
    return b ? int(b->pages.size()) : 0;
}

bool ReaderScreen::locked() const
{
    return m_coverPhase != CoverPhase::reading || m_turningFrom.has_value();
}

bool ReaderScreen::endPhase() const
{
    return m_coverPhase == CoverPhase::reopening || m_coverPhase == CoverPhase::closing
           || m_coverPhase == CoverPhase::farewell || m_coverPhase == CoverPhase::finished;
}

bool ReaderScreen::phone() const
{
    const DeviceLayout layout = layoutOf(this);
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

QString ReaderScreen::partnerName() const
{
    AppState *app = RootScope::appStateOf(this);
    return app ? app->storyTheme().partner() : StoryTheme::bedtime.partner();
}

bool ReaderScreen::captionsShown() const
{
    if (m_captionsOverride)
        return *m_captionsOverride;
    AppState *app = RootScope::appStateOf(this);
    const Child *child = app ? app->activeChild() : nullptr;
    if (child && child->age == AgeBucket::younger)
        return app->settings().text;
    return true;
}

QString ReaderScreen::backTo() const
{
    if (m_props.from == QLatin1String("parent"))
        return Routes::work(m_props.bookId);
    if (m_props.from == QLatin1String("home") || m_props.from == QLatin1String("finish"))
        return QString(Routes::childHome);
    return QString(Routes::shelf);
}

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

void ReaderScreen::leaveForMissingBook()
{
    if (m_leaving)
        return;
    m_leaving = true;
    ++m_generation;
    if (m_services)
        m_services->pageNarrator()->stop();
    navigate(backTo());
}

void ReaderScreen::setPhase(CoverPhase phase)
{
    if (m_coverPhase == phase)
        return;
    m_coverPhase = phase;
    requestBuild();
}

// ---- start

void ReaderScreen::afterFirstShow()
{
    if (!bookFound()) {
        // Nothing to read: the book is gone (deleted, a wrong id) or empty.
        leaveForMissingBook();
        return;
    }
    m_started = true;
    if (m_coverPhase == CoverPhase::opening)
        waitForEntrance();
}

void ReaderScreen::waitForEntrance()
{
    const bool opening = m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening;
    if (!opening || reduceMotion()) {
        startOpening();
        return;
    }
    // The page fades in first (and the shelf's cover flies in meanwhile);
    // the cover turns once it stands still.
    QPointer<ReaderScreen> self(this);
    PageEntrance::whenEntered(this, [self] {
        if (self)
            self->startOpening();
    });
}

void ReaderScreen::startOpening()
{
    if (!bookFound() || m_leaving)
        return;
    TaskGuard::launch(this, openAndPlay());
}

QCoro::Task<> ReaderScreen::checkOffline()
{
    const std::shared_ptr<Book> b = book();
    if (!b)
        co_return;
    m_offlineReady = AudioCache::isBookCachedOffline(*b);
    requestBuild();
}

QCoro::Task<bool> ReaderScreen::runMotion(AnimationController *motion, bool forwards)
{
    if (motion->wouldJump() || reduceMotion()) {
        motion->setValue(forwards ? 1.0 : 0.0);
        co_return true;
    }
    const Completion done;
    auto cancelled = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(motion, &AnimationController::ended, this,
                          [this, done, cancelled, connection](AnimationController::End end) {
                              QObject::disconnect(*connection);
                              if (end == AnimationController::End::cancelled && !m_skipMotion)
                                  *cancelled = true;
                              Completion(done).complete();
                          });
    if (forwards)
        motion->forward(0.0);
    else
        motion->reverse(1.0);
    co_await done;
    co_return !*cancelled;
}

QCoro::Task<> ReaderScreen::openAndPlay()
{
    QPointer<ReaderScreen> self(this);
    const int noted = m_generation;
    const bool opening = m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening;
    if (opening && !reduceMotion()) {
        auto opening = runMotion(m_coverMotion, true);
        const bool ran = co_await std::move(opening);
        if (!self || !ran)
            co_return;
    }
    if (m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening)
        setPhase(CoverPhase::reading);
    if (isCurrent(noted) && m_lifecycle->inForeground())
        play();
}

// ---- narration

void ReaderScreen::play()
{
    if (m_coverPhase != CoverPhase::reading || m_turningFrom || m_pageIndex >= pageCount() || m_leaving)
        return;
    TaskGuard::launch(this, playPage());
}

QCoro::Task<> ReaderScreen::playPage()
{
    QPointer<ReaderScreen> self(this);
    const int noted = ++m_generation;
    const std::shared_ptr<Book> b = book();
    if (!b || !m_services)
        co_return;
    m_services->narrator()->stop();
    m_playing = true;
    m_highlighted = 0;
    requestBuild();

    const StoryPage page = b->pages.at(m_pageIndex);
    std::optional<QString> url = page.narr;
    QList<int> timings = page.tim;
    std::optional<double> speed = kPartnerSpeed;
    if (m_voiceTrack == VoiceTrack::parent && page.parentNarr) {
        url = page.parentNarr;
        timings = {};
        speed = 1.0;
    } else if (m_voiceTrack == VoiceTrack::child && page.recUrl) {
        url = page.recUrl;
        timings = {};
        speed = 1.0;
    }

    NarratorPort *voice = m_services->pageNarrator();
    // A narration that never ends must not hold the reader: it is stopped
    // after a generous time for its text.
    auto timedOut = std::make_shared<bool>(false);
    ClockTimer watchdog = Clock::instance().singleShot(
        kNarrationGraceMs + kNarrationMsPerCharacter * int(page.text.size()), this, [this, noted, voice, timedOut] {
            if (isCurrent(noted)) {
                *timedOut = true;
                voice->stop();
            }
        });
    NarratorPort::PlayOptions options;
    options.speed = speed;
    options.onProgress = [self, noted](int spoken) {
        if (self && self->isCurrent(noted) && spoken != self->m_highlighted) {
            self->m_highlighted = spoken;
            self->requestBuild();
        }
    };
    bool failed = false;
    try {
        auto narrating = voice->play(url, page.text, timings, options);
        co_await std::move(narrating);
    } catch (const std::exception &error) {
        qCWarning(lcScreens).noquote() << "page narration failed:" << error.what();
        failed = true;
    } catch (...) {
        failed = true;
    }
    watchdog.cancel();
    if (!self || !isCurrent(noted))
        co_return;
    if (failed || *timedOut) {
        // Nothing moves on by itself over a page that was not heard.
        m_playing = false;
        requestBuild();
        showKidToast(this, QStringLiteral("这一页没有读出来"), QStringLiteral("再试一次"), [self] {
            if (self)
                self->play();
        });
        co_return;
    }
    if (m_pageIndex >= pageCount() - 1) {
        auto ending = complete();
        co_await std::move(ending);
        co_return;
    }
    if (m_autoplay) {
        auto turning = moveTo(m_pageIndex + 1, true);
        co_await std::move(turning);
        co_return;
    }
    m_playing = false;
    requestBuild();
}

void ReaderScreen::pause()
{
    ++m_generation;
    if (m_services)
        m_services->pageNarrator()->stop();
    m_playing = false;
    requestBuild();
}

void ReaderScreen::go(int index, bool keepPlaying)
{
    if (m_coverPhase != CoverPhase::reading || m_turningFrom || index < 0 || index >= pageCount())
        return;
    TaskGuard::launch(this, moveTo(index, keepPlaying));
}

QCoro::Task<> ReaderScreen::moveTo(int index, bool keepPlaying)
{
    if (m_coverPhase != CoverPhase::reading || m_turningFrom || index < 0 || index >= pageCount())
        co_return;
    QPointer<ReaderScreen> self(this);
    const int noted = ++m_generation;
    if (m_services)
        m_services->pageNarrator()->stop();
    const bool animated = !reduceMotion() && std::abs(index - m_pageIndex) == 1;
    m_turningFrom = animated ? std::optional<int>(m_pageIndex) : std::nullopt;
    m_pageIndex = index;
    m_highlighted = 0;
    m_playing = keepPlaying;
    m_pages->jumpToPage(index);
    requestBuild();
    if (animated) {
        Sfx::pageTurn();
        m_pageMotion->setValue(0.0);
        syncStage();
        auto turning = runMotion(m_pageMotion, true);
        const bool ran = co_await std::move(turning);
        if (!self || !ran)
            co_return;
        m_turningFrom.reset();
        requestBuild();
    }
    if (keepPlaying && isCurrent(noted))
        play();
}

void ReaderScreen::onPageChanged(int index)
{
    if (index == m_pageIndex || m_turningFrom || m_coverPhase != CoverPhase::reading)
        return;
    ++m_generation;
    if (m_services)
        m_services->pageNarrator()->stop();
    m_pageIndex = index;
    m_highlighted = 0;
    m_playing = false;
    requestBuild();
}

QCoro::Task<> ReaderScreen::complete()
{
    QPointer<ReaderScreen> self(this);
    m_playing = false;
    setPhase(CoverPhase::closing);
    m_coverMotion->setValue(1.0);
    syncStage();
    if (!reduceMotion()) {
        auto closing = runMotion(m_coverMotion, false);
        const bool ran = co_await std::move(closing);
        if (!self || !ran)
            co_return;
    }
    m_coverMotion->setValue(0.0);
    setPhase(CoverPhase::farewell);
    if (m_lifecycle->inForeground() && m_services) {
        try {
            auto farewell = m_services->narrator()->speak(kReaderFarewell);
            co_await std::move(farewell);
        } catch (...) {
            // The farewell is a nicety: the end comes all the same.
        }
        if (!self)
            co_return;
    }
    if (m_coverPhase == CoverPhase::farewell)
        setPhase(CoverPhase::finished);
}

void ReaderScreen::replay()
{
    if (m_coverPhase != CoverPhase::finished)
        return;
    ++m_generation;
    m_coverMotion->setValue(0.0);
    setPhase(CoverPhase::reopening);
    m_autoplay = true;
    m_pageIndex = 0;
    m_highlighted = 0;
    m_pages->jumpToPage(0);
    TaskGuard::launch(this, openAndPlay());
}

void ReaderScreen::onLifecycle(AppLifecycle state)
{
    if (state == AppLifecycle::resumed)
        return;  // coming back resumes nothing by itself
    if (m_playing)
        pause();
    if (m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening)
        ++m_generation;
    if (m_coverPhase == CoverPhase::farewell && m_services)
        m_services->narrator()->stop();
}

void ReaderScreen::mediaChanged()
{
    if (reduceMotion()) {
        // Running motions stop where they are; their steps go on as if done.
        m_skipMotion = true;
        m_coverMotion->stop();
        m_pageMotion->stop();
        m_skipMotion = false;
    }
    Widget::mediaChanged();
}

// ---- toggles and the offline copy

void ReaderScreen::toggleAutoplay()
{
    m_autoplay = !m_autoplay;
    const DeviceLayout layout = layoutOf(this);
    if (layout == DeviceLayout::tablet || layout == DeviceLayout::tabletPortrait)
        showKidToast(this, m_autoplay ? QStringLiteral("已打开自动翻页") : QStringLiteral("已关闭自动翻页"));
    requestBuild();
}

void ReaderScreen::toggleCaptions()
{
    m_captionsOverride = !captionsShown();
    requestBuild();
}

void ReaderScreen::setVoiceTrack(VoiceTrack track)
{
    m_voiceTrack = m_voiceTrack == track ? VoiceTrack::partner : track;
    requestBuild();
    if (m_playing)
        play();
}

void ReaderScreen::downloadOffline()
{
    if (m_downloading)
        return;
    TaskGuard::launch(this, runOfflineCopy());
}

QCoro::Task<> ReaderScreen::runOfflineCopy()
{
    const std::shared_ptr<Book> b = book();
    if (!b)
        co_return;
    QPointer<ReaderScreen> self(this);
    m_downloading = true;
    requestBuild();
    auto copying = AudioCache::cacheBookOffline(*b);
    const bool ok = co_await std::move(copying);
    if (!self)
        co_return;
    m_downloading = false;
    m_offlineReady = ok;
    requestBuild();
    showKidToast(this, ok ? QStringLiteral("已存到本机，断网也能听啦") : QStringLiteral("部分音频暂未下载完成"));
}

// ---- the screen

void ReaderScreen::makeStage()
{
    auto *area = new ResizeArea;
    area->onResize = [this] { placeStage(); };
    m_stageArea = area;
    m_pages = new PagedView(m_stageArea);
    const std::shared_ptr<Book> b = book();
    for (const StoryPage &page : b->pages)
        m_pages->addPage(new StoryIllustration({.url = page.illustration, .motion = false}));
    connect(m_pages, &PagedView::pageChanged, this, [this](int index) { onPageChanged(index); });
    m_stage = new StoryStage({.stage = m_stageArea, .dock = nullptr}, this);
}

void ReaderScreen::makeReaderDock()
{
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
    if (!m_stage) {
        m_scene->show();
        return;
    }
    const std::shared_ptr<Book> b = book();
    if (!b || b->pages.isEmpty()) {
        // The book went away while shown.
        if (m_started)
            leaveForMissingBook();
        return;
    }
    m_scene->hide();
    m_stage->setGeometry(rect());
    if (m_pageIndex >= b->pages.size())
        m_pageIndex = int(b->pages.size()) - 1;
    syncDock();
    syncStage();
}

void ReaderScreen::syncDock()
{
    const std::shared_ptr<Book> b = book();
    if (endPhase()) {
        if (!m_ending)
            makeEndingDock();
        m_ending->setProps({.phase = m_coverPhase,
                            .leaveLabel = leaveLabel(),
                            .onReplay = [this] { replay(); },
                            .onLeave = [this] { exitFinished(); }});
        return;
    }
    if (!m_dock || m_dockPhone != phone())
        makeReaderDock();
    const bool isPhone = phone();
    const bool opening = m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening;
    const bool captions = captionsShown();
    const int shown = m_turningFrom.value_or(m_pageIndex);
    const int count = int(b->pages.size());
    const bool isLocked = locked();

    m_back->setProps({.icon = KI::back, .label = QStringLiteral("返回"), .onTap = [this] { navigate(backTo()); }, .size = 48});
    const bool showTitle = opening || !captions || !isPhone;
    m_title->setVisible(showTitle);
    m_title->setProps({.text = b->title,
                       .style = T::fun(isPhone ? 18 : 22, {.color = T::kSun}),
                       .alignment = Qt::AlignHCenter,
                       .maxLines = isPhone ? 2 : 1});
    const bool showCaption = captions && !opening;
    m_caption->setVisible(showCaption);
    if (showCaption)
        m_caption->setProps({.text = b->pages.at(shown).text, .highlighted = m_highlighted});
    m_status->setProps({.pageLabel = QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(count),
                        .showAi = true});

    const std::function<void()> previous =
        isLocked || m_pageIndex == 0 ? std::function<void()>() : [this] { go(m_pageIndex - 1); };
    const std::function<void()> next =
        isLocked || m_pageIndex >= count - 1 ? std::function<void()>() : [this] { go(m_pageIndex + 1); };
    KidButton::Props main{.label = QStringLiteral("播放"), .icon = KI::play};
    if (opening) {
        main.label = QStringLiteral("正在翻开");
        main.icon = KI::book;
    } else if (m_playing) {
        main.label = QStringLiteral("暂停");
        main.icon = KI::pause;
        main.onTap = [this] { pause(); };
    } else if (!isLocked) {
        main.onTap = [this] { play(); };
    }
    if (m_dockPhone) {
        main.minHeight = 56;
        main.minWidth = 132;
        main.compact = layoutOf(this) == DeviceLayout::phoneLandscape;
    }
    m_main->setProps(main);
    if (m_previous) {
        m_previous->setProps({.icon = KI::back, .label = QStringLiteral("上一页"), .onTap = previous, .size = 48});
        m_next->setProps({.icon = KI::chevron, .label = QStringLiteral("下一页"), .onTap = next, .size = 48});
        m_autoplayButton->setProps({.icon = KI::repeat, .label = QStringLiteral("自动翻页"),
                                    .onTap = [this] { toggleAutoplay(); }, .size = 48, .selected = m_autoplay});
        m_captionsButton->setProps({.icon = KI::text, .label = QStringLiteral("开关文字"),
                                    .onTap = [this] { toggleCaptions(); }, .size = 48, .selected = captions});
    }

    // The menu.
    AppState *app = RootScope::appStateOf(this);
    const bool signedIn = app && app->api();
    bool anyRecording = false;
    bool anyVoiceOver = false;
    for (const StoryPage &page : b->pages) {
        anyRecording = anyRecording || page.recUrl.has_value();
        anyVoiceOver = anyVoiceOver || page.parentNarr.has_value();
    }
    const QString backToPartner = QStringLiteral("切换回") + partnerName() + QStringLiteral("朗读");
    QList<StoryDockMenu::Item> items;
    if (m_dockPhone) {
        if (previous)
            items.append({QStringLiteral("上一页"), previous});
        if (next)
            items.append({QStringLiteral("下一页"), next});
    }
    if (anyRecording)
        items.append({m_voiceTrack == VoiceTrack::child ? backToPartner : QStringLiteral("听听我讲的原声"),
                      [this] { setVoiceTrack(VoiceTrack::child); }});
    if (anyVoiceOver)
        items.append({m_voiceTrack == VoiceTrack::parent ? backToPartner : QStringLiteral("听爸爸妈妈配音"),
                      [this] { setVoiceTrack(VoiceTrack::parent); }});
    const bool music = app && app->bgmEnabled();
    items.append({music ? QStringLiteral("关闭睡前轻音乐") : QStringLiteral("开启睡前轻音乐"), [this, music] {
                      if (AppState *state = RootScope::appStateOf(this))
                          TaskGuard::launch(this, state->setBgmEnabled(!music));
                  }});
    if (signedIn && (!m_dockPhone || !m_offlineReady)) {
        QString label = QStringLiteral("存到本机离线听");
        if (m_downloading)
            label = QStringLiteral("正在缓存离线包…");
        else if (m_offlineReady)
            label = QStringLiteral("已可离线阅读（重新校验）");
        items.append({label, [this] { downloadOffline(); }});
    }
    if (m_dockPhone) {
        items.append({m_autoplay ? QStringLiteral("关闭自动翻页") : QStringLiteral("开启自动翻页"), [this] { toggleAutoplay(); }});
        items.append({captions ? QStringLiteral("隐藏字幕") : QStringLiteral("显示字幕"), [this] { toggleCaptions(); }});
    }
    m_menu->setProps({.items = items});
    m_menu->setVisible(!m_dockPhone || m_coverPhase == CoverPhase::reading);
    m_content->updateGeometry();
    m_dock->setProps({.back = m_back, .content = m_content, .actions = m_actions, .status = m_status});
}

void ReaderScreen::syncStage()
{
    const std::shared_ptr<Book> b = book();
    if (!b)
        return;
    const bool isPhone = phone();
    const bool still = reduceMotion();
    m_pages->setDragEnabled(!locked());
    if (m_pages->currentPage() != m_pageIndex && !m_pages->isDragging())
        m_pages->jumpToPage(m_pageIndex);
    for (int i = 0; i < m_pages->count(); ++i) {
        if (auto *page = qobject_cast<StoryIllustration *>(m_pages->page(i)))
            page->setProps({.url = b->pages.at(i).illustration, .motion = i == m_pageIndex && m_playing && !locked()});
    }

    // The page being left, turning away.
    if (m_turningFrom && !still) {
        if (!m_turn)
            m_turn = new ReaderPageTurn({}, m_stageArea);
        m_turn->setProps({.animation = m_pageMotion,
                          .picture = b->pages.at(*m_turningFrom).illustration,
                          .forward = *m_turningFrom < m_pageIndex});
        m_turn->show();
        m_turn->raise();
    } else if (m_turn) {
        delete m_turn.data();
    }

    // The cover, in every phase but reading.
    const bool opening = m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening;
    const bool showCover = m_coverPhase != CoverPhase::reading && !(still && opening);
    if (showCover) {
        if (!m_cover)
            m_cover = new BookCoverTurn({}, m_stageArea);
        AppState *app = RootScope::appStateOf(this);
        const Child *child = app ? app->activeChild() : nullptr;
        const bool hero = !still && (m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::finished);
        m_cover->setProps({.animation = m_coverMotion,
                           .hingeKey = QStringLiteral("reader-cover-hinge"),
                           .heroId = hero ? std::optional<QString>(b->id) : std::nullopt,
                           .title = b->title,
                           .coverUrl = b->coverAsset(),
                           .author = child ? child->nickname : QString()});
        m_cover->show();
        m_cover->raise();
    } else if (m_cover) {
        delete m_cover.data();
    }

    // The guide.
    const bool end = endPhase();
    if (!m_mascot || m_mascotForEnd != end) {
        delete m_mascot.data();
        m_mascot = new Mascot({.greet = end}, m_stageArea);
        m_mascotForEnd = end;
        m_mascot->show();
    }
    Mood mood = m_playing ? Mood::listen : Mood::ask;
    if (end)
        mood = Mood::cheer;
    const QSizeF size = readerGuideSize(isPhone, end);
    std::function<void()> tap;
    if (m_coverPhase == CoverPhase::finished)
        tap = [this] { replay(); };
    else if (!locked())
        tap = m_playing ? std::function<void()>([this] { pause(); }) : std::function<void()>([this] { play(); });
    m_mascot->setProps({.mood = mood, .onTap = tap, .width = size.width(), .height = size.height(), .greet = end,
                        .label = partnerName()});
    m_mascot->raise();
    placeStage();
}

void ReaderScreen::placeStage()
{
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
        const QSizeF size = readerGuideSize(isPhone, endPhase());
        const qreal right = isPhone ? 12 : 24;
        const qreal bottom = isPhone ? 9 : 18;
        m_mascot->setGeometry(QRectF(area.width() - right - size.width(), area.height() - bottom - size.height(),
                                     size.width(), size.height())
                                  .toRect());
    }
}

void ReaderScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_scene->setGeometry(rect());
    if (m_stage)
        m_stage->setGeometry(rect());
}
