/*
 * Drives a five-step conversation from m_step: setStep() asks for a rebuild, build() sets the
 * parts from the step and the busy flags, and place() fits them into the column. Listening and
 * stopping are coroutines that the screen may not outlive, so they hold a guarded pointer to it
 * and test that after a wait before touching members. m_starting and m_stopping keep a second tap
 * or the timer from entering the same work twice. A started take has to be ended and discarded,
 * and the destructor, tryListening() or stop() does so, depending on how far things have got.
 */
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

#include <QEvent>
#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr qreal kIntroMeterWidth = 300;
constexpr qreal kIntroGap = 14;
constexpr qreal kIntroBubbleMaxWidth = 560;
// The smallest the guide and its bubble are drawn, of their standard sizes.
constexpr qreal kIntroMinGuideScale = 0.3;
constexpr qreal kIntroMinBubbleScale = 0.7;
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
    // A reply of nothing but spaces is empty after trimming and counts as no reply, so stop()
    // keeps its default line.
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
    // The hint is 300 by 88: the 60 of the bars and 14 above and below. The same 14 is taken off
    // in resizeEvent(), which leaves the bars their full height.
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
    // The list starts full, with 25 resting levels. addLevel() relies on this: it drops the first
    // entry without looking whether there is one.
    for (int i = 0; i < kLevelCount; ++i)
        m_levels << kRestingLevel;
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    m_services = RootScope::servicesOf(this);
    if (m_services)
        m_recorder = m_services->recorder();

    // The column is laid out by place(): the guide block gives way to the
    // controls, so that nothing in it is ever drawn over another part.
    m_column = new QWidget;
    // No layout manages the column, so its Resize and LayoutRequest events are watched to know
    // when place() has to run.
    m_column->installEventFilter(this);
    m_header = new KidHeader({.onBack = [this] { go(QString(Routes::onboardingChild)); }}, m_column);
    const QSizeF guide = mascotSize();
    m_mascot = new Mascot({.mood = Mood::wave,
                           .onTap = [this] { say(bubbleText()); },
                           .width = guide.width(),
                           .height = guide.height(),
                           .greet = true,
                           .idle = true},
                          m_column);
    m_bubble = new GuideBubble({.text = QString(), .onTap = [this] { say(bubbleText()); }}, m_column);
    m_note = new TextBlock({.style = T::sans(T::Type::caption, {.weight = 600}), .alignment = Qt::AlignHCenter},
                           m_column);
    m_meter = new WaveOnDark({.levels = m_levels}, m_column);
    m_progress = new Indeterminate({.label = QStringLiteral("正在听")}, m_column);
    m_action = new KidButton({.label = QStringLiteral("试着说一句")}, m_column);
    m_skip = new KidButton(
        {.label = QStringLiteral("跳过"), .kind = KidButtonKind::quiet, .onTap = [this] { done(); }, .compact = true},
        m_column);

    m_scene = new KidScene({.child = m_column, .bg = SceneBg::nightWash, .maxTextScale = 1.3}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scene);
    requestBuild();
}

IntroScreen::~IntroScreen()
{
    // The timer and the level signal go first, so that neither can call into a screen that is
    // being torn down.
    m_autoStop.cancel();
    endSubscription();
    if (m_services && m_services->narrator())
        m_services->narrator()->stop();
    // A take is still open only in the listening step. When m_stopping is set, stop() is already
    // waiting for the recorder and discards the take itself, so ending it here too would be a
    // second stop.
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
    // The bubble shows this text and a tap on the bubble or the guide speaks it, so what is read
    // and what is heard stay the same in each step. The denied step leaves the switch and takes
    // the line at the end.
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
    // The levels form a sliding window: the oldest goes out as the newest comes in, so the count
    // stays at 25. A level of 0.02 is raised to 0.08 and one of 1.4 is cut to 1.
    m_levels.removeFirst();
    m_levels.append(std::clamp(level, kMinLevel, 1.0));
    m_meter->setProps({.levels = m_levels});
}

void IntroScreen::build()
{
    const QString name = partner();
    m_header->setProps({.onBack = [this] { go(QString(Routes::onboardingChild)); },
                        .title = QStringLiteral("和") + name + QStringLiteral("见面")});
    const Mood mood = moodOf(m_step);
    // The scale is the one place() chose last, so a rebuild does not bring the guide back to full
    // size for a moment.
    const QSizeF guide = mascotSize() * m_guideScale;
    m_mascot->setProps({.mood = mood,
                        .onTap = [this] { say(bubbleText()); },
                        .width = guide.width(),
                        .height = guide.height(),
                        .greet = mood == Mood::wave,
                        .idle = true});
    m_bubble->setProps(
        {.text = bubbleText(), .onTap = [this] { say(bubbleText()); }, .speaking = m_speaking, .scale = m_bubbleScale});
    m_note->setText(name + QStringLiteral("是 AI 故事向导，非真人。"));

    const QList<QWidget *> controls = controlsOf(m_step);
    // These four parts live as long as the screen. A step change shows or hides them instead of
    // making new ones, and controlsOf() decides which are seen.
    for (QWidget *control : {static_cast<QWidget *>(m_meter), static_cast<QWidget *>(m_progress),
                             static_cast<QWidget *>(m_action), static_cast<QWidget *>(m_skip)})
        control->setVisible(controls.contains(control));
    switch (m_step) {
    case Step::hello:
        // While tryListening() waits for the permission or the microphone, the button has an empty
        // handler and a tap does nothing.
        m_action->setProps({.label = QStringLiteral("试着说一句"),
                            .icon = KI::mic,
                            .onTap = m_starting ? std::function<void()>() : std::function<void()>([this] {
                                TaskGuard::launch(this, tryListening());
                            }),
                            .glow = true});
        break;
    case Step::listening:
        // Once stop() has begun the handler is empty, as above, until the step changes.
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
    // The step and the texts set above can change heights and the set of visible controls, so the
    // layout comes last.
    place();
}

QList<QWidget *> IntroScreen::controlsOf(Step step) const
{
    // The order within each list is the order on screen: place() stacks the parts in it and counts
    // what comes before m_action.
    switch (step) {
    case Step::hello:
    case Step::denied:
        return {m_action, m_skip};
    case Step::listening:
        return {m_meter, m_action, m_skip};
    case Step::thinking:
        return {m_progress};
    case Step::reply:
        break;
    }
    return {m_action};
}

QSizeF IntroScreen::mascotSize() const
{
    // A phone gets 200 by 190, a phone on its side 260 by 110, and other layouts 260 by 250. These
    // are the sizes at scale 1, from which place() shrinks the guide.
    const DeviceLayout layout = layoutOf(this);
    const bool phone = layout == DeviceLayout::phone;
    return {phone ? 200.0 : 260.0, layout == DeviceLayout::phoneLandscape ? 110.0 : phone ? 190.0 : 250.0};
}

bool IntroScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A new size of the column, or of a part in it (a longer line in the
    // bubble), lays the column out again.
    if (watched == m_column && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return Widget::eventFilter(watched, event);
}

void IntroScreen::place()
{
    const qreal width = m_column->width();
    const qreal height = m_column->height();
    // An empty column has nothing to divide. The Resize event that gives it a size brings the
    // layout back here.
    if (width <= 0 || height <= 0)
        return;
    // The buttons are measured below, so a build they still have pending is run first and their
    // new labels count.
    for (KidButton *button : {m_action, m_skip})
        button->ensureBuilt();
    const auto sizeOf = [](QWidget *part, qreal room) {
        if (auto *button = qobject_cast<KidButton *>(part)) {
            // A button wider than the room is cut to it, and its height is then asked for at that
            // narrower width.
            const qreal w = std::min<qreal>(button->sizeHint().width(), room);
            return QSizeF(w, button->heightForWidth(int(w)));
        }
        // The meter and the progress bar have fixed sizes.
        return QSizeF(part->sizeHint().expandedTo(part->minimumSize()));
    };
    const auto bandHeight = [&](const QList<QWidget *> &parts) {
        // Gaps stand between parts only: three parts have two gaps. The max() keeps an empty list
        // at 0 instead of minus one gap.
        qreal h = 0;
        for (QWidget *part : parts)
            h += sizeOf(part, width).height();
        return h + std::max<qreal>(0, parts.size() - 1) * kIntroGap;
    };
    // The action button keeps its place as the steps change, so that
    // "结束录音" becomes "去讲故事" where it was: what stands above it in
    // one step (the meter) leaves its room empty in the others.
    constexpr std::array kIntroSteps{Step::hello, Step::listening, Step::thinking, Step::reply, Step::denied};
    const auto aboveAction = [&](const QList<QWidget *> &parts) {
        // In the listening step the meter stands above the button and gives 88 + 14 = 102. With
        // the button first the index is 0, and in the thinking step, which has no button, it is
        // -1; both give 0.
        const qsizetype at = parts.indexOf(m_action);
        return at > 0 ? bandHeight(parts.first(at)) + kIntroGap : 0;
    };
    qreal lead = 0;
    for (Step step : kIntroSteps)
        lead = std::max(lead, aboveAction(controlsOf(step)));
    // With a lead of 102 the listening step starts at 0 and the others at 102. The progress bar of
    // the thinking step therefore stands where the button was.
    const auto bandTop = [&](const QList<QWidget *> &parts) { return lead - aboveAction(parts); };
    // Room for the tallest set of controls, whatever the step: the guide
    // keeps its size and place as the steps change.
    qreal band = 0;
    // Hello and listening come out equal here: 102 of empty room, or the meter and its gap,
    // followed by the same two buttons.
    for (Step step : kIntroSteps)
        band = std::max(band, bandTop(controlsOf(step)) + bandHeight(controlsOf(step)));
    const qreal header = m_header->sizeHint().height();

    // The guide block: the guide with room for its hop and bob, the bubble,
    // the note. The guide gives way first, then the bubble; the note keeps
    // its size, so that it can always be read.
    const QSizeF guide = mascotSize();
    // The room for motion is worked out from the full height of the guide, not the scaled one, so
    // it stays constant while the scales below are being searched.
    const QMarginsF reach = Mascot::motionReach(m_theme->theme(), guide.height());
    // The height of the whole block for a trial pair of scales. A guide scale of 0 gives the
    // height of everything but the guide, which the scale formula below uses.
    const auto blockHeight = [&](qreal blockWidth, qreal guideScale, qreal bubbleScale) {
        return reach.top() + guide.height() * guideScale + reach.bottom() + kIntroGap
               + m_bubble->heightForWidthAt(int(std::min(blockWidth, kIntroBubbleMaxWidth)), bubbleScale) + kIntroGap
               + m_note->heightForWidth(int(blockWidth));
    };
    // The block stands above the controls; where even its smallest size
    // leaves them too little room (a low, wide window), beside them.
    qreal room = height - header - band - 2 * kIntroGap;
    const bool beside = blockHeight(width, kIntroMinGuideScale, kIntroMinBubbleScale) > room;
    const qreal blockWidth = beside ? (width - kIntroGap) / 2 : width;
    if (beside)
        room = height - header - kIntroGap;
    // The guide gets what the rest leaves with the bubble at full size. With a room of 300, a rest
    // of 200 and a guide 250 high the scale is 100 / 250 = 0.4; with a rest of 240 it would be
    // 0.24 and is raised to 0.3.
    qreal guideScale = std::clamp((room - blockHeight(blockWidth, 0, 1)) / guide.height(), kIntroMinGuideScale, 1.0);
    qreal bubbleScale = 1;
    // This runs only when the guide is at its smallest and the block is still too high. The bubble
    // shrinks in steps of 0.05 and stops at 0.7, so the loop ends even if the block never fits.
    while (blockHeight(blockWidth, guideScale, bubbleScale) > room && bubbleScale > kIntroMinBubbleScale)
        bubbleScale = std::max(kIntroMinBubbleScale, bubbleScale - 0.05);
    // New sizes of the guide or the bubble can send the column a LayoutRequest, which calls
    // place() again. That pass finds the same scales and skips this part, so the layout settles.
    if (guideScale != m_guideScale || bubbleScale != m_bubbleScale) {
        m_guideScale = guideScale;
        m_bubbleScale = bubbleScale;
        const QSizeF scaled = guide * guideScale;
        // The current props are copied and only the size is replaced, so the mood, the tap handler
        // and the greeting set by build() remain.
        Mascot::Props mascot = m_mascot->props();
        mascot.width = scaled.width();
        mascot.height = scaled.height();
        m_mascot->setProps(std::move(mascot));
        GuideBubble::Props bubble = m_bubble->props();
        bubble.scale = bubbleScale;
        m_bubble->setProps(std::move(bubble));
    }

    // The room left over is split above and below. Should even the
    // smallest guide leave too little, the controls run past the bottom:
    // nothing is ever drawn over anything else.
    m_header->setGeometry(QRectF(0, 0, width, header).toRect());
    const qreal block = blockHeight(blockWidth, guideScale, bubbleScale);
    const qreal top = header + kIntroGap;
    // The room above the guide for its hop is added after the centring, which keeps the motion
    // clear of the header. A block higher than the room gives 0 here and starts right under the
    // header.
    qreal y = top + std::max<qreal>(0, (room - block) / 2) + reach.top();
    const auto centred = [](qreal left, qreal across, qreal w) { return left + (across - w) / 2; };
    const QSizeF mascot(m_mascot->sizeHint());
    m_mascot->setGeometry(QRectF(QPointF(centred(0, blockWidth, mascot.width()), y), mascot).toRect());
    y += mascot.height() + reach.bottom() + kIntroGap;
    // A short line keeps its own width instead of being stretched, while a long one is held to the
    // column or to 560, whichever is narrower.
    const qreal bubbleW = std::min({blockWidth, kIntroBubbleMaxWidth, qreal(m_bubble->sizeHint().width())});
    const qreal bubbleH = m_bubble->heightForWidthAt(int(bubbleW), bubbleScale);
    m_bubble->setGeometry(QRectF(centred(0, blockWidth, bubbleW), y, bubbleW, bubbleH).toRect());
    y += bubbleH + kIntroGap;
    const qreal note = m_note->heightForWidth(int(blockWidth));
    m_note->setGeometry(QRectF(0, y, blockWidth, note).toRect());
    y += note + kIntroGap;

    const qreal bandLeft = beside ? blockWidth + kIntroGap : 0;
    const qreal bandWidth = width - bandLeft;
    // Beside the block the controls start again from the top and are centred on their own. The
    // tallest band is used, not that of the current step, so the buttons do not move between
    // steps.
    if (beside)
        y = top + std::max<qreal>(0, (room - band) / 2);
    const QList<QWidget *> controls = controlsOf(m_step);
    y += bandTop(controls);
    for (QWidget *part : controls) {
        const QSizeF size = sizeOf(part, bandWidth);
        part->setGeometry(QRectF(QPointF(centred(bandLeft, bandWidth, size.width()), y), size).toRect());
        y += size.height() + kIntroGap;
    }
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
    // The text is a parameter by value, because the coroutine goes on after the caller's string
    // may be gone. The guarded pointer tells after the wait whether the screen still exists.
    QPointer<IntroScreen> self(this);
    QPointer<NarratorPort> narrator = m_services ? m_services->narrator() : nullptr;
    // Without a narrator the line is only shown, and m_speaking stays as it was.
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
    // Clearing the handle makes a second call harmless: stop() ends the subscription, and the
    // destructor calls this again later.
    m_levelSubscription = {};
}

QCoro::Task<> IntroScreen::tryListening()
{
    QPointer<IntroScreen> self(this);
    AppState *state = appState();
    QPointer<RecorderPort> recorder = m_recorder;
    if (m_step != Step::hello || m_starting)
        co_return;
    // Set before the first wait, so that a second call made while the permission question is open
    // returns at the check above.
    m_starting = true;
    requestBuild();
    bool granted = false;
    // Without the voice setting or a recorder no permission is asked for. granted stays false and
    // the guide goes straight to the denied step.
    if (state && state->voice() && recorder) {
        try {
            auto asking = recorder->ensurePermission();
            granted = co_await std::move(asking);
        } catch (const std::exception &error) {
            // An error while asking leaves granted at false, so it ends like a refusal.
            qCWarning(lcScreens).noquote() << "microphone permission check failed:" << error.what();
        }
        if (!self)
            co_return;
    }
    bool started = false;
    if (granted && recorder) {
        // The guide is silenced before the microphone opens, so that its own line does not get
        // into the take.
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
        // The screen was closed while the microphone opened. Its destructor still saw the hello
        // step and left the recorder alone, so a take that did start has to be ended here.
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
    // Levels are followed only once the recorder runs. The connection has this screen as its
    // context, so Qt also drops it with the screen.
    m_levelSubscription = connect(recorder, &RecorderPort::levels, this, [this](double level) { addLevel(level); });
    setStep(Step::listening);
    // The timer is set after the step has changed, because stop() does nothing outside the
    // listening step. A take left running ends by itself after 7000 ms.
    m_autoStop = Clock::instance().singleShot(kMaxTakeMs, this, [this] { TaskGuard::launch(this, stop()); });
}

QCoro::Task<> IntroScreen::stop()
{
    QPointer<IntroScreen> self(this);
    QPointer<RecorderPort> recorder = m_recorder;
    // The button and the timer can both ask for a stop. The first sets m_stopping, and the other
    // returns here.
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
        // After a failed stop the take keeps its initial value and the talk goes on to a reply, so
        // the child is not left in the listening step.
        qCWarning(lcScreens).noquote() << "microphone did not stop cleanly:" << error.what();
    }
    // With m_stopping set the destructor left the take to this coroutine, so it is discarded here
    // before leaving.
    if (!self) {
        if (recorder)
            recorder->discard(take);
        co_return;
    }
    // The guide's own line is chosen before the backend is asked. No backend, no speech, an error
    // or an unusable answer then all end with this line.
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
    // The take is kept until the request that was given its path has ended. Discarding it comes
    // before the check of the screen, so it also happens when the screen was closed meanwhile;
    // that is why the local pointer is used and not the member.
    if (recorder)
        recorder->discard(take);
    if (!self)
        co_return;
    m_stopping = false;
    // The reply is stored before the step changes, as bubbleText() reads it in the reply step.
    m_reply = reply;
    setStep(Step::reply);
    say(reply);
}

void IntroScreen::done()
{
    // The skip button comes here too, so a skipped intro is recorded like a finished one. The flag
    // is set before leaving, and without an app state the screen still moves on.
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
