#include "screens/child/listen_screen.h"

#include "core/ambient_bgm.h"
#include "core/audio_cache.h"
#include "ui/layout.h"
#include "core/media_cache.h"
#include "data/api.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "platform/audio_player.h"
#include "base/detached_task.h"
#include "platform/platform.h"
#include "platform/plugin_registry.h"
#include "story/services.h"
#include "theme/tokens.h"
#include "ui/app_lifecycle.h"
#include "ui/flow_layout.h"
#include "ui/keyboard_navigation.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/resize_area.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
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
#include <QJsonArray>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kListenBack = QStringLiteral("回故事屋");
const QString kListenMaking = QStringLiteral("正在制作这一章…");
const QString kListenAllHeard = QStringLiteral("这一轮听完啦");
const QString kListenNotMade = QStringLiteral("这章没准备好，下次再听吧");
const QString kListenNotReady = QStringLiteral("这一章还没准备好，点一下再试。");
const QString kListenOver = QStringLiteral("这轮故事已经结束啦");
const QString kListenOffline = QStringLiteral("网络断开了，连上后再听这一章。");
const QString kListenAudioBroke = QStringLiteral("音频中断了，点一下接着听。");
const QString kListenSwitchedOff = QStringLiteral("这轮听故事结束啦");

QSizeF listenGuideSize(bool compact)
{
    return compact ? QSizeF(120, 110) : QSizeF(160, 148);
}

QJsonObject listenChoiceBody(const std::optional<QString> &choice)
{
    QJsonObject body;
    if (choice && !choice->isEmpty())
        body.insert(QStringLiteral("choice"), *choice);
    return body;
}

// Warms the audio cache with a chapter's narration; the result is not needed.
QCoro::Task<> listenWarmAudio(QString url)
{
    auto fetching = AudioCache::fetch(std::move(url));
    (void)co_await std::move(fetching);
}

int listenCodePoints(const QString &text)
{
    return int(text.toUcs4().size());
}

}  // namespace

// ================================================================= set-up

ListenScreen::ListenScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_lifecycle(new AppLifecycleWatch(this, [this](AppLifecycle state) { onLifecycle(state); }))
{
    setObjectName(QStringLiteral("ListenScreen"));
    m_app = RootScope::appStateOf(this);
    if (Services *services = RootScope::servicesOf(this)) {
        services->narrator()->stop();
        services->pageNarrator()->stop();
    }
    detachedTask(AmbientBgm::start(m_props.session.partnerTheme), "listen music");
    if (m_app) {
        if (const Child *child = m_app->activeChild())
            m_childId = child->id;
        connect(m_app, &AppState::notified, this, [this] { requestBuild(); });
    }
    m_usageCheck = Clock::instance().repeating(kLimitCheckMs, this, [this] { checkLimits(); });
    if (PluginRegistry::instance().audioPlayers()) {
        m_player = Platform::audioPlayers().create();
        connect(m_player.get(), &AudioPlayer::positionChanged, this, &ListenScreen::onPosition);
        connect(m_player.get(), &AudioPlayer::completed, this, &ListenScreen::onCompleted);
        connect(m_player.get(), &AudioPlayer::failed, this, &ListenScreen::onPlaybackFailed);
    }
    makeStage();
    requestBuild();
}

ListenScreen::~ListenScreen()
{
    m_usageCheck.cancel();
    if (m_player)
        m_player->disconnect(this);
    detachedTask(AmbientBgm::setDucking(false), "listen music");
    detachedTask(AmbientBgm::stop(), "listen music");
    release();
    m_player.reset();
}

void ListenScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// ================================================================= derived values

int ListenScreen::total() const
{
    return std::max(1, m_props.session.stories) * std::max(1, m_props.session.chapters);
}

int ListenScreen::chapter() const
{
    return ((m_seq - 1) % std::max(1, m_props.session.chapters)) + 1;
}

int ListenScreen::story() const
{
    return ((m_seq - 1) / std::max(1, m_props.session.chapters)) + 1;
}

bool ListenScreen::canReplay() const
{
    AppState *state = app();
    if (!m_lastStoryEndSeq || m_finishMessage || !state)
        return false;
    const Child *child = state->activeChild();
    return !state->limitReached() && state->settings().listen.enabled && child && child->id == m_childId;
}

bool ListenScreen::compact() const
{
    const DeviceLayout layout = layoutOf(this);
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

QString ListenScreen::partner() const
{
    AppState *state = app();
    return state ? state->storyTheme().partner() : StoryTheme::bedtime.partner();
}

bool ListenScreen::captionsOn() const
{
    AppState *state = app();
    if (!state)
        return false;
    const Child *child = state->activeChild();
    return state->settings().text || (child && child->age == AgeBucket::older);
}

bool ListenScreen::captionShown() const
{
    return captionsOn() && m_text && !m_finished && !m_retryMessage;
}

QString ListenScreen::statusLine() const
{
    if (m_finished)
        return m_finishMessage.value_or(kListenAllHeard);
    if (m_retryMessage)
        return *m_retryMessage;
    if (m_title)
        return *m_title;
    return partner() + (m_started ? QStringLiteral("在准备故事") : QStringLiteral("讲故事给你听"));
}

QString ListenScreen::pageLabel() const
{
    if (!m_started || m_finished)
        return {};
    return QString::number(story()) + QStringLiteral(" · ") + QString::number(chapter()) + QStringLiteral(" / ")
           + QString::number(std::max(1, m_props.session.chapters));
}

qint64 ListenScreen::currentPosition() const
{
    // A player that broke down may already report 0: the last position it
    // reported is where the child stopped hearing.
    const qint64 now = m_player ? m_player->positionMs() : 0;
    return now > 0 ? now : m_lastPosition;
}

std::optional<ListenScreen::Chapter> ListenScreen::parseChapter(const QJsonObject &reply)
{
    const QJsonValue text = reply.value(QLatin1String("text"));
    const QJsonValue audio = reply.value(QLatin1String("audioUrl"));
    if (!text.isString() || !audio.isString() || audio.toString().isEmpty())
        return std::nullopt;
    Chapter chapter;
    chapter.title = reply.value(QLatin1String("title")).toString();
    chapter.text = text.toString();
    chapter.audio = audio.toString();
    const QJsonValue image = reply.value(QLatin1String("imageUrl"));
    if (image.isString() && !image.toString().isEmpty())
        chapter.image = image.toString();
    for (const QJsonValue &timing : reply.value(QLatin1String("characterTimings")).toArray())
        chapter.timings << timing.toInt();
    for (const QJsonValue &choice : reply.value(QLatin1String("nextChoices")).toArray()) {
        if (choice.isString() && !choice.toString().isEmpty())
            chapter.choices << choice.toString();
    }
    return chapter;
}

// ================================================================= controls

void ListenScreen::resume()
{
    checkLimits();
    if (m_released || m_finished)
        return;
    m_started = true;
    m_halted = false;
    m_retryMessage.reset();
    requestBuild();
    if (m_advancing)
        return;
    if (m_completionSeen)
        startAdvance();
    else if (!m_loading)
        m_audioUrl ? startPlay() : startLoad();
}

void ListenScreen::pause()
{
    if (!m_started || m_finished || m_released || m_halted)
        return;
    m_halted = true;
    requestBuild();
    // The position stays; the music stays ducked.
    if (m_player)
        m_player->pause();
}

void ListenScreen::pickBranch(const QString &choice)
{
    if (m_finished || m_released || m_replaying || !m_choices.contains(choice))
        return;
    m_pendingChoice = choice;
    m_choices.clear();
    requestBuild();
    startPrefetch(choice);
}

void ListenScreen::replay()
{
    if (!m_finished || !canReplay() || m_released || m_advancing)
        return;
    TaskGuard::launch(this, runReplay());
}

void ListenScreen::exit()
{
    release();
    navigate(QString(Routes::childHome));
}

void ListenScreen::navigate(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}

void ListenScreen::onLifecycle(AppLifecycle state)
{
    if (state != AppLifecycle::resumed)
        pause();  // coming back resumes nothing by itself
}

void ListenScreen::startLoad()
{
    TaskGuard::launch(this, loadChapter());
}

void ListenScreen::startPlay()
{
    TaskGuard::launch(this, play());
}

void ListenScreen::startPrefetch(std::optional<QString> choice)
{
    TaskGuard::launch(this, prefetchNext(std::move(choice)));
}

void ListenScreen::startAdvance()
{
    TaskGuard::launch(this, advance());
}

// ================================================================= chapters

QCoro::Task<> ListenScreen::loadChapter()
{
    if (m_loading || m_halted || m_finished || m_released)
        co_return;
    const int target = m_seq;
    if (const auto cached = m_chapterCache.constFind(target); cached != m_chapterCache.constEnd()) {
        const Chapter chapter = *cached;
        showChapter(chapter);
        // Shown again after a failure: a branch already picked stays picked.
        if (m_pendingChoice || m_chapterCache.contains(target + 1))
            m_choices.clear();
        if (!m_halted)
            startPlay();
        if (chapter.choices.isEmpty())
            startPrefetch();
        co_return;
    }

    QPointer<ListenScreen> self(this);
    m_loading = true;
    requestBuild();
    // Every poll of this load carries the child's pick. It goes back to
    // waiting when the chapter does not arrive, so that "再试一次" asks for
    // the same branch again.
    const std::optional<QString> choice = std::exchange(m_pendingChoice, std::nullopt);
    const QJsonObject body = listenChoiceBody(choice);
    const qint64 began = Clock::instance().monotonicMs();
    const QString sessionId = m_props.session.id;
    bool delivered = false;
    try {
        while (!m_released && !m_finished && !m_halted && target == m_seq) {
            Api *api = m_app ? m_app->api() : nullptr;
            if (!api)
                throw ApiError::networkUnavailable();
            auto asking = api->listenChapter(sessionId, target, body);
            const QJsonValue reply = co_await std::move(asking);
            if (!self)
                co_return;
            // A reply for a chapter the screen has moved past is dropped.
            if (m_released || m_finished || target != m_seq)
                break;
            const QJsonObject answer = reply.toObject();
            const QString stage = answer.value(QLatin1String("stage")).toString();
            if (stage == QLatin1String("ready")) {
                const std::optional<Chapter> chapter = parseChapter(answer);
                if (!chapter) {
                    retry(kListenNotReady);
                    break;
                }
                delivered = true;
                m_chapterCache.insert(target, *chapter);
                showChapter(*chapter);
                if (!m_halted)
                    startPlay();
                if (chapter->choices.isEmpty())
                    startPrefetch();
                break;
            }
            if (stage == QLatin1String("failed")) {
                finish(kListenNotMade);
                break;
            }
            if (Clock::instance().monotonicMs() - began > kLoadWindowMs) {
                retry(kListenNotReady);
                break;
            }
            co_await Clock::instance().delay(kPollMs);
            if (!self)
                co_return;
        }
    } catch (const ApiError &error) {
        if (!self)
            co_return;
        if (!m_released && !m_finished && target == m_seq) {
            const int status = error.status();
            if (status >= 1 && status <= 499) {
                const QString code = error.code().value_or(QString());
                finish(code == QLatin1String("listen_empty") || code == QLatin1String("listen_removed")
                           ? error.message()
                           : kListenOver);
            } else if (status == ApiError::kRefusedStatus) {
                // The session id cannot be asked for: asking again cannot help.
                finish(kListenOver);
            } else {
                retry(kListenOffline);
            }
        }
    } catch (...) {
        if (self && !m_released) {
            m_loading = false;
            requestBuild();
        }
        throw;
    }
    if (!self)
        co_return;
    if (!delivered && choice && !m_pendingChoice && target == m_seq && !m_finished && !m_released)
        m_pendingChoice = choice;
    if (!m_released) {
        m_loading = false;
        requestBuild();
    }
}

QCoro::Task<> ListenScreen::prefetchNext(std::optional<QString> choice)
{
    // The chapter is noted when the fetch starts: a reply is kept for that
    // chapter whatever the screen shows by the time it comes.
    const int target = m_seq + 1;
    if (m_released || m_finished || m_replaying || target > total() || m_chapterCache.contains(target)
        || m_prefetchSeq == target)
        co_return;
    QPointer<ListenScreen> self(this);
    m_prefetchSeq = target;
    const QJsonObject body = listenChoiceBody(choice);
    const qint64 began = Clock::instance().monotonicMs();
    const QString sessionId = m_props.session.id;
    try {
        while (!m_released && !m_finished && !m_chapterCache.contains(target)) {
            Api *api = m_app ? m_app->api() : nullptr;
            if (!api)
                break;
            auto asking = api->listenChapter(sessionId, target, body);
            const QJsonValue reply = co_await std::move(asking);
            if (!self)
                co_return;
            if (m_released || m_finished)
                break;
            const QJsonObject answer = reply.toObject();
            const QString stage = answer.value(QLatin1String("stage")).toString();
            if (stage == QLatin1String("ready")) {
                if (const std::optional<Chapter> chapter = parseChapter(answer)) {
                    if (!m_chapterCache.contains(target))
                        m_chapterCache.insert(target, *chapter);
                    if (chapter->image)
                        detachedTask(MediaCache::prefetch({*chapter->image}), "listen picture");
                    detachedTask(listenWarmAudio(chapter->audio), "listen audio");
                }
                break;
            }
            if (stage == QLatin1String("failed"))
                break;
            if (Clock::instance().monotonicMs() - began > kPrefetchWindowMs)
                break;
            co_await Clock::instance().delay(kPrefetchPollMs);
            if (!self)
                co_return;
        }
    } catch (...) {
        // The foreground request fetches the chapter when it is due.
    }
    if (self && m_prefetchSeq == target)
        m_prefetchSeq.reset();
}

void ListenScreen::showChapter(const Chapter &chapter)
{
    m_title = chapter.title;
    m_text = chapter.text;
    m_audioUrl = chapter.audio;
    m_timings = chapter.timings;
    m_choices = chapter.choices;
    if (chapter.image)
        m_image = chapter.image;
    m_spokenChars = 0;
    requestBuild();
}

// ================================================================= playback

QCoro::Task<> ListenScreen::play()
{
    if (m_released || m_finished || m_halted || m_audioLoading)
        co_return;
    QPointer<ListenScreen> self(this);
    try {
        if (!m_audioLoaded) {
            if (!m_audioUrl || m_audioUrl->isEmpty())
                throw std::runtime_error("the chapter has no audio");
            if (!m_player)
                throw std::runtime_error("no audio player");
            const QString url = *m_audioUrl;
            const int noted = m_seq;
            const std::optional<QString> file = AudioCache::lookup(url);
            if (!file)
                detachedTask(listenWarmAudio(url), "listen audio");
            m_audioLoading = true;
            try {
                auto loading = m_player->load(file.value_or(url));
                co_await std::move(loading);
            } catch (...) {
                if (self)
                    m_audioLoading = false;
                throw;
            }
            if (!self)
                co_return;
            m_audioLoading = false;
            // Stopped, or moved on to another chapter, while the audio loaded.
            if (m_released || m_finished || m_seq != noted || m_audioUrl != url)
                co_return;
            m_player->setSpeed(kSpeed);
            if (m_savedPosition > 0)
                m_player->seek(m_savedPosition);
            m_lastPosition = m_savedPosition;
            m_audioLoaded = true;
        }
        if (!m_halted) {
            m_playing = true;
            detachedTask(AmbientBgm::setDucking(true), "listen music");
            m_player->play();
            requestBuild();
        }
    } catch (...) {
        if (self)
            retry(kListenAudioBroke, true);
    }
}

void ListenScreen::onPosition(qint64 ms)
{
    if (!m_audioLoaded)
        return;
    m_lastPosition = ms;
    if (!m_text || m_finished)
        return;
    const int length = listenCodePoints(*m_text);
    int spoken = length;
    if (!m_timings.isEmpty())
        spoken = int(std::count_if(m_timings.cbegin(), m_timings.cend(), [ms](int t) { return t <= ms; }));
    spoken = std::clamp(spoken, 0, length);
    if (spoken != m_spokenChars) {
        m_spokenChars = spoken;
        requestBuild();
    }
}

void ListenScreen::onCompleted()
{
    if (!m_playing || m_completionSeen || m_finished)
        return;
    m_completionSeen = true;
    detachedTask(AmbientBgm::setDucking(false), "listen music");
    if (!m_halted)
        startAdvance();
}

void ListenScreen::onPlaybackFailed()
{
    if (m_audioLoaded && !m_completionSeen)
        retry(kListenAudioBroke, true);
}

QCoro::Task<> ListenScreen::advance()
{
    if (m_released || m_finished)
        co_return;
    const int chapters = std::max(1, m_props.session.chapters);
    const bool storyEnds = chapter() == chapters;
    if (!m_replaying && storyEnds)
        m_lastStoryEndSeq = m_seq;
    if (m_replaying && m_lastStoryEndSeq == m_seq) {
        finish();
        co_return;
    }
    if (m_seq >= total()) {
        finish();
        co_return;
    }
    m_advancing = true;
    m_playing = false;
    m_audioLoaded = false;
    m_audioUrl.reset();
    m_savedPosition = 0;
    m_lastPosition = 0;
    checkLimits();
    if (m_released || m_finished) {
        m_advancing = false;
        co_return;
    }
    if (storyEnds) {
        m_title.reset();
        m_image.reset();
    }
    ++m_seq;
    m_text.reset();
    m_choices.clear();
    requestBuild();
    if (m_player)
        m_player->stop();
    m_completionSeen = false;
    m_advancing = false;
    if (m_replaying || m_chapterCache.contains(m_seq)) {
        // The branch picked for this chapter went with the request that made it.
        if (!m_replaying)
            m_pendingChoice.reset();
        const Chapter next = m_chapterCache.value(m_seq);
        showChapter(next);
        QPointer<ListenScreen> self(this);
        auto playing = play();
        co_await std::move(playing);
        if (self && !m_replaying && next.choices.isEmpty())
            startPrefetch();
    } else {
        auto loading = loadChapter();
        co_await std::move(loading);
    }
}

QCoro::Task<> ListenScreen::runReplay()
{
    m_advancing = true;
    m_playing = false;
    m_audioLoaded = false;
    m_completionSeen = false;
    m_savedPosition = 0;
    m_lastPosition = 0;
    if (m_player)
        m_player->stop();
    m_advancing = false;
    if (m_released || !canReplay())
        co_return;
    const int chapters = std::max(1, m_props.session.chapters);
    m_replaying = true;
    m_finished = false;
    m_halted = false;
    m_seq = *m_lastStoryEndSeq - chapters + 1;
    m_image.reset();
    showChapter(m_chapterCache.value(m_seq));
    auto playing = play();
    co_await std::move(playing);
}

// ================================================================= halts and ends

void ListenScreen::retry(const QString &message, bool audio)
{
    if (m_released || m_finished)
        return;
    if (audio) {
        if (m_audioLoaded)
            m_savedPosition = currentPosition();
        m_audioLoaded = false;
        m_playing = false;
        if (!m_replaying)
            m_audioUrl.reset();
    }
    m_retryMessage = message;
    m_halted = true;
    requestBuild();
    if (m_player)
        m_player->pause();
}

void ListenScreen::finish(std::optional<QString> message)
{
    if (m_finished || m_released)
        return;
    m_finished = true;
    m_finishMessage = std::move(message);
    m_retryMessage.reset();
    requestBuild();
    if (m_player)
        m_player->stop();
    if (!m_replaying && m_app)
        detachedTask(m_app->closeListenSession(m_props.session, false), "stopping the listen session");
}

void ListenScreen::checkLimits()
{
    if (m_released || !m_app)
        return;
    if (m_app->limitReached()) {
        release();
        navigate(QString(Routes::rest));
        return;
    }
    const Child *child = m_app->activeChild();
    if (!m_app->settings().listen.enabled || !child || child->id != m_childId)
        finish(kListenSwitchedOff);
}

void ListenScreen::release()
{
    if (m_released)
        return;
    m_released = true;
    m_usageCheck.cancel();
    if (m_player)
        m_player->stop();
    if (m_app)
        detachedTask(m_app->closeListenSession(m_props.session), "stopping the listen session");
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

KidButton *ListenScreen::endButton() const
{
    return m_end && !m_end->isHidden() ? m_end : nullptr;
}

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

StoryIllustration *ListenScreen::illustration() const
{
    return m_picture;
}

void ListenScreen::makeStage()
{
    auto *area = new ResizeArea;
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

void ListenScreen::build()
{
    m_stage->setGeometry(rect());
    syncPicture();
    syncDock();
    placeStage();
}

void ListenScreen::syncPicture()
{
    const bool isCompact = compact();
    if (m_image) {
        if (!m_picture) {
            m_picture = new StoryIllustration({.url = *m_image, .motion = false}, m_stageArea);
            m_picture->show();
        }
        m_picture->setProps({.url = *m_image, .motion = false});
        m_mascot->hide();
        m_mascotLine->hide();
        return;
    }
    if (m_picture)
        delete m_picture.data();
    Mood mood = Mood::ask;
    if (m_loading)
        mood = Mood::think;
    else if (m_finished)
        mood = Mood::rest;
    const QSizeF size = listenGuideSize(isCompact);
    m_mascot->setProps({.mood = mood, .width = size.width(), .height = size.height(), .greet = false, .idle = true,
                        .label = partner()});
    m_mascotLine->setProps({.text = m_loading ? partner() + QStringLiteral("正在翻开故事书…") : statusLine(),
                            .style = T::fun(isCompact ? 17 : 21),
                            .alignment = Qt::AlignHCenter,
                            .maxLines = 3,
                            .liveRegion = true});
    m_mascot->show();
    m_mascotLine->show();
}

void ListenScreen::syncDock()
{
    const bool isCompact = compact();
    const bool showCaption = captionShown();
    const bool making = m_loading && !m_audioUrl && !m_finished;

    // The status line, or on compact layouts the making line in its place.
    if (isCompact) {
        const bool statusShown = making || !showCaption;
        m_status->setVisible(statusShown);
        m_status->setProps({.text = making ? kListenMaking : statusLine(),
                            .style = T::fun(18),
                            .alignment = Qt::AlignHCenter,
                            .maxLines = 4,
                            .liveRegion = true});
        m_making->hide();
    } else {
        m_status->show();
        m_status->setProps({.text = statusLine(),
                            .style = T::fun(22),
                            .alignment = Qt::AlignHCenter,
                            .maxLines = 2,
                            .liveRegion = true});
        m_making->setVisible(making);
        m_making->setProps({.text = kListenMaking, .style = T::sans(15), .alignment = Qt::AlignHCenter});
    }

    m_caption->setVisible(showCaption);
    if (showCaption)
        m_caption->setProps({.text = *m_text, .highlighted = m_spokenChars});
    syncChoices();

    m_main->setProps(mainProps());
    m_end->setProps(endProps());
    m_end->setVisible(m_started && !m_finished && !isCompact);

    m_dockStatus->setProps({.pageLabel = pageLabel(), .showAi = true});
    m_content->updateGeometry();
    m_dock->setProps({.back = m_back, .content = m_content, .actions = m_actions, .status = m_dockStatus});
}

KidButton::Props ListenScreen::mainProps()
{
    KidButton::Props main{.label = QStringLiteral("暂停"), .icon = KI::pause, .onTap = [this] { pause(); }};
    if (m_finished && canReplay())
        main = {.label = QStringLiteral("再听这一篇"), .icon = KI::repeat, .onTap = [this] { replay(); }};
    else if (m_finished)
        main = {.label = kListenBack, .icon = KI::back, .onTap = [this] { exit(); }};
    else if (m_retryMessage)
        main = {.label = QStringLiteral("再试一次"), .icon = KI::play, .onTap = [this] { resume(); }};
    else if (!m_started)
        main = {.label = QStringLiteral("开始听"), .icon = KI::play, .onTap = [this] { resume(); }};
    else if (m_halted)
        main = {.label = QStringLiteral("继续听"), .icon = KI::play, .onTap = [this] { resume(); }};
    main.compact = compact();
    return main;
}

KidButton::Props ListenScreen::endProps()
{
    return {.label = QStringLiteral("结束"), .icon = KI::stop, .kind = KidButtonKind::quiet,
            .onTap = [this] { exit(); }, .compact = compact()};
}

void ListenScreen::syncChoices()
{
    const bool shown = !m_choices.isEmpty() && !m_finished && !m_replaying;
    const QStringList wanted = shown ? m_choices : QStringList();
    if (wanted != m_shownChoices) {
        qDeleteAll(m_choiceButtons);
        m_choiceButtons.clear();
        for (const QString &choice : wanted) {
            auto *chip = new KidButton({.label = choice,
                                        .kind = KidButtonKind::cream,
                                        .onTap = [this, choice] { pickBranch(choice); },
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
    const int lineHeight = m_mascotLine->heightForWidth(std::max(1, lineWidth));
    const int gap = 12;
    const int block = int(size.height()) + gap + lineHeight;
    const int top = std::max(0, (area.height() - block) / 2);
    m_mascot->setGeometry(QRectF((area.width() - size.width()) / 2, top, size.width(), size.height()).toRect());
    m_mascotLine->setGeometry((area.width() - lineWidth) / 2, top + int(size.height()) + gap, lineWidth, lineHeight);
}

void ListenScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (m_stage)
        m_stage->setGeometry(rect());
}
