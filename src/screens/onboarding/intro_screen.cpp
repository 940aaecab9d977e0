#include "screens/onboarding/intro_screen.h"

#include "base/detached_task.h"
#include "base/log.h"
#include "core/sfx.h"
#include "data/api.h"
#include "data/app_state.h"
#include "paint/box_decoration.h"
#include "screens/onboarding/onboarding_look.h"
#include "story/services.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/guide_bubble.h"
#include "widgets/indeterminate.h"
#include "widgets/kid_button.h"
#include "widgets/kid_header.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/story_theme_watch.h"
#include "widgets/text_block.h"
#include "widgets/wave_bars.h"

#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal kIntroMeterWidth = 300;
const QString kIntroListening = QStringLiteral("我在听，你说吧。");
const QString kIntroThinking = QStringLiteral("让我听听你说的是什么小动物…");
const QString kIntroDenied = QStringLiteral("我还听不到，请爸爸妈妈帮忙打开麦克风。");

// The trimmed "reply" text of the backend's answer; none when it gives no usable text.
std::optional<QString> introReplyText(const QJsonObject &answer)
{
    const QJsonValue reply = answer.value(QLatin1String("reply"));
    if (!reply.isString())
        return std::nullopt;
    const QString text = reply.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// WaveOnDark

WaveOnDark::WaveOnDark(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_bars(new WaveBars({.levels = m_props.levels, .height = kMeterHeight}, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void WaveOnDark::setProps(Props props)
{
    m_props = std::move(props);
    // The meter follows every level at once.
    m_bars->setProps({.levels = m_props.levels, .height = kMeterHeight});
}

QSize WaveOnDark::sizeHint() const
{
    return {int(kIntroMeterWidth), int(kMeterHeight + 2 * 14)};
}

void WaveOnDark::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_bars->setGeometry(rect().adjusted(18, 14, -18, -14));
}

void WaveOnDark::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    BoxDecoration{.color = OnboardingLook::kMeterPanel, .radius = OnboardingLook::kMeterPanelRadius}.paint(painter,
                                                                                                           QRectF(
                                                                                                               rect()));
}

// ---------------------------------------------------------------------------
// IntroScreen

IntroScreen::IntroScreen(QWidget *parent)
    : Widget(parent)
    , m_theme(new StoryThemeWatch(this))
{
    for (int i = 0; i < kLevelCount; ++i)
        m_levels << kRestingLevel;
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    m_services = RootScope::servicesOf(this);
    if (m_services)
        m_recorder = m_services->recorder();

    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    m_header = new KidHeader({.onBack = [this] { go(QString(Routes::onboardingChild)); }});
    stack->addWidget(m_header);
    stack->addStretch(1);
    m_mascot = new Mascot({.mood = Mood::wave,
                           .onTap = [this] { say(bubbleText()); },
                           .width = 260,
                           .height = 250,
                           .greet = true,
                           .idle = true});
    stack->addWidget(m_mascot, 0, Qt::AlignHCenter);
    m_bubble = new GuideBubble({.text = QString(), .onTap = [this] { say(bubbleText()); }});
    m_bubble->setMaximumWidth(560);
    stack->addWidget(m_bubble, 0, Qt::AlignHCenter);
    m_note = new TextBlock({.style = T::sans(T::Type::caption, {.weight = 600}), .alignment = Qt::AlignHCenter});
    stack->addWidget(m_note);
    m_meter = new WaveOnDark({.levels = m_levels});
    stack->addWidget(m_meter, 0, Qt::AlignHCenter);
    m_progress = new Indeterminate({.label = QStringLiteral("正在听")});
    stack->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_action = new KidButton({.label = QStringLiteral("试着说一句")});
    stack->addWidget(m_action, 0, Qt::AlignHCenter);
    m_skip = new KidButton(
        {.label = QStringLiteral("跳过"), .kind = KidButtonKind::quiet, .onTap = [this] { done(); }, .compact = true});
    stack->addWidget(m_skip, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    m_scene = new KidScene({.child = column, .bg = SceneBg::nightWash, .maxTextScale = 1.3}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scene);
    requestBuild();
}

IntroScreen::~IntroScreen()
{
    m_autoStop.cancel();
    endSubscription();
    if (m_services && m_services->narrator())
        m_services->narrator()->stop();
    if (m_step == Step::listening && !m_stopping && m_recorder)
        detachedTask(stopAndDiscardTake(m_recorder), "ending the intro take");
}

QString IntroScreen::helloLine(const QString &partner)
{
    return QStringLiteral("你好，我是") + partner + QStringLiteral("。你喜欢什么小动物？");
}

QString IntroScreen::defaultReply(bool speech)
{
    return speech ? QStringLiteral("听起来真有意思！我们去把它画进故事里吧。")
                  : QStringLiteral("我准备好啦！我们一起去讲故事吧。");
}

Mood IntroScreen::moodOf(Step step)
{
    switch (step) {
    case Step::hello:
        return Mood::wave;
    case Step::listening:
        return Mood::listen;
    case Step::thinking:
        return Mood::think;
    case Step::reply:
        return Mood::cheer;
    case Step::denied:
        break;
    }
    return Mood::retry;
}

QString IntroScreen::partner() const
{
    return m_theme->theme().partner();
}

AppState *IntroScreen::appState() const
{
    return RootScope::appStateOf(this);
}

QString IntroScreen::bubbleText() const
{
    switch (m_step) {
    case Step::hello:
        return helloLine(partner());
    case Step::listening:
        return kIntroListening;
    case Step::thinking:
        return kIntroThinking;
    case Step::reply:
        return m_reply;
    case Step::denied:
        break;
    }
    return kIntroDenied;
}

void IntroScreen::addLevel(qreal level)
{
    m_levels.removeFirst();
    m_levels.append(std::clamp(level, kMinLevel, 1.0));
    m_meter->setProps({.levels = m_levels});
}

void IntroScreen::build()
{
    const DeviceLayout layout = layoutOf(this);
    const bool phone = layout == DeviceLayout::phone;
    const QString name = partner();
    m_header->setProps({.onBack = [this] { go(QString(Routes::onboardingChild)); },
                        .title = QStringLiteral("和") + name + QStringLiteral("见面")});
    const Mood mood = moodOf(m_step);
    m_mascot->setProps({.mood = mood,
                        .onTap = [this] { say(bubbleText()); },
                        .width = phone ? 200.0 : 260.0,
                        .height = layout == DeviceLayout::phoneLandscape ? 110.0
                                  : phone                                ? 190.0
                                                                         : 250.0,
                        .greet = mood == Mood::wave,
                        .idle = true});
    m_bubble->setProps({.text = bubbleText(), .onTap = [this] { say(bubbleText()); }, .speaking = m_speaking});
    m_note->setText(name + QStringLiteral("是 AI 故事向导，非真人。"));

    m_meter->setVisible(m_step == Step::listening);
    m_progress->setVisible(m_step == Step::thinking);
    m_skip->setVisible(m_step != Step::thinking && m_step != Step::reply);
    switch (m_step) {
    case Step::hello:
        m_action->setProps({.label = QStringLiteral("试着说一句"),
                            .icon = KI::mic,
                            .onTap = m_starting ? std::function<void()>() : std::function<void()>([this] {
                                TaskGuard::launch(this, tryListening());
                            }),
                            .glow = true});
        break;
    case Step::listening:
        m_action->setProps({.label = QStringLiteral("结束录音"),
                            .icon = KI::stop,
                            .onTap = m_stopping ? std::function<void()>()
                                                : std::function<void()>([this] { TaskGuard::launch(this, stop()); })});
        break;
    case Step::thinking:
        break;
    case Step::reply:
        m_action->setProps({.label = QStringLiteral("去讲故事"), .icon = KI::arrow, .onTap = [this] { done(); }});
        break;
    case Step::denied:
        m_action->setProps({.label = QStringLiteral("请家长帮忙"), .icon = KI::lock, .onTap = [this] {
                                go(QString(Routes::gate) + QStringLiteral("?destination=mic-settings"));
                            }});
        break;
    }
    m_action->setVisible(m_step != Step::thinking);
}

void IntroScreen::afterFirstShow()
{
    say(helloLine(partner()));
}

void IntroScreen::setStep(Step step)
{
    m_step = step;
    requestBuild();
}

void IntroScreen::say(const QString &text)
{
    TaskGuard::launch(this, sayNow(text));
}

QCoro::Task<> IntroScreen::sayNow(QString text)
{
    QPointer<IntroScreen> self(this);
    QPointer<NarratorPort> narrator = m_services ? m_services->narrator() : nullptr;
    if (!narrator)
        co_return;
    m_speaking = true;
    requestBuild();
    auto speaking = narrator->speak(text);
    co_await std::move(speaking);
    if (!self)
        co_return;
    m_speaking = false;
    requestBuild();
}

void IntroScreen::endSubscription()
{
    if (m_levelSubscription)
        disconnect(m_levelSubscription);
    m_levelSubscription = {};
}

QCoro::Task<> IntroScreen::tryListening()
{
    QPointer<IntroScreen> self(this);
    AppState *state = appState();
    QPointer<RecorderPort> recorder = m_recorder;
    if (m_step != Step::hello || m_starting)
        co_return;
    m_starting = true;
    requestBuild();
    bool granted = false;
    if (state && state->voice() && recorder) {
        try {
            auto asking = recorder->ensurePermission();
            granted = co_await std::move(asking);
        } catch (const std::exception &error) {
            qCWarning(lcScreens).noquote() << "microphone permission check failed:" << error.what();
        }
        if (!self)
            co_return;
    }
    bool started = false;
    if (granted && recorder) {
        if (m_services && m_services->narrator())
            m_services->narrator()->stop();
        Sfx::micOn();
        // A microphone that cannot be opened is, for the child, one that is
        // not allowed: the guide asks for a parent.
        try {
            auto starting = recorder->start();
            co_await std::move(starting);
            started = true;
        } catch (const std::exception &error) {
            qCWarning(lcScreens).noquote() << "microphone did not start:" << error.what();
        }
        if (!self) {
            if (started)
                detachedTask(stopAndDiscardTake(recorder), "ending the intro take");
            co_return;
        }
    }
    m_starting = false;
    if (!started) {
        setStep(Step::denied);
        say(kIntroDenied);
        co_return;
    }
    m_levelSubscription = connect(recorder, &RecorderPort::levels, this, [this](double level) { addLevel(level); });
    setStep(Step::listening);
    m_autoStop = Clock::instance().singleShot(kMaxTakeMs, this, [this] { TaskGuard::launch(this, stop()); });
}

QCoro::Task<> IntroScreen::stop()
{
    QPointer<IntroScreen> self(this);
    QPointer<RecorderPort> recorder = m_recorder;
    if (m_step != Step::listening || m_stopping || !recorder)
        co_return;
    m_stopping = true;
    requestBuild();
    m_autoStop.cancel();
    endSubscription();
    Sfx::micOff();
    RecordingResult take;
    try {
        auto stopping = recorder->stop();
        take = co_await std::move(stopping);
    } catch (const std::exception &error) {
        qCWarning(lcScreens).noquote() << "microphone did not stop cleanly:" << error.what();
    }
    if (!self) {
        if (recorder)
            recorder->discard(take);
        co_return;
    }
    QString reply = defaultReply(take.hasSpeech);
    AppState *state = appState();
    QPointer<Api> api = state ? state->api() : nullptr;
    if (api && take.hasSpeech && take.path) {
        setStep(Step::thinking);
        try {
            auto asking = api->introReply(*take.path);
            const QJsonObject answer = co_await std::move(asking);
            if (const auto text = introReplyText(answer))
                reply = *text;
        } catch (const std::exception &error) {
            // The guide answers with its own line instead.
            qCDebug(lcScreens).noquote() << "intro reply failed:" << error.what();
        }
    }
    if (recorder)
        recorder->discard(take);
    if (!self)
        co_return;
    m_stopping = false;
    m_reply = reply;
    setStep(Step::reply);
    say(reply);
}

void IntroScreen::done()
{
    if (AppState *state = appState()) {
        state->setIntro(true);
        state->changed();
    }
    go(QString(Routes::childHome));
}

void IntroScreen::go(const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(location);
}
