#include "core/device_voice.h"

#include "base/clock.h"
#include "base/detached_task.h"
#include "base/log.h"
#include "base/one_shot.h"
#include "platform/platform.h"
#include "platform/text_to_speech_voice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// A child of the application object, so it goes before the speech backend.
QPointer<TextToSpeechVoice> &theEngine()
{
    static QPointer<TextToSpeechVoice> engine;
    return engine;
}

std::optional<Completion> &pendingUtterance()
{
    static std::optional<Completion> pending;
    return pending;
}

// The running utterance's safety time.
ClockTimer &safetyTimer()
{
    static ClockTimer timer;
    return timer;
}

DeviceVoice::Progress &progressCallback()
{
    static DeviceVoice::Progress callback;
    return callback;
}

// The running utterance's estimate of its progress, for voices that report
// none within a line.
ClockTimer &estimateTimer()
{
    static ClockTimer timer;
    return timer;
}

// Characters reported to the running utterance's caller so far, and when it
// began speaking (monotonic).
int &reportedCharacters()
{
    static int reported = 0;
    return reported;
}

qint64 &utteranceStartMs()
{
    static qint64 start = 0;
    return start;
}

void reportCharacters(int spoken)
{
    if (spoken <= reportedCharacters())
        return;
    reportedCharacters() = spoken;
    if (progressCallback())
        progressCallback()(spoken);
}

// The next try at starting the voice after a failed one.
ClockTimer &retryTimer()
{
    static ClockTimer timer;
    return timer;
}

// The line asked for while the voice was not there, and the screen that
// asked for it (none when no screen was known).
struct DeviceVoiceWaitingLine
{
    QString text;
    QPointer<QObject> screen;
    bool ofScreen = false;
};

std::optional<DeviceVoiceWaitingLine> &deviceVoiceWaiting()
{
    static std::optional<DeviceVoiceWaitingLine> waiting;
    return waiting;
}

std::function<QObject *()> &deviceVoiceScreenWatch()
{
    static std::function<QObject *()> watch;
    return watch;
}

QObject *deviceVoiceCurrentScreen()
{
    return deviceVoiceScreenWatch() ? deviceVoiceScreenWatch()() : nullptr;
}

// The newest line waits; the one before is dropped.
void deviceVoiceKeep(const QString &text, const QPointer<QObject> &screen, bool ofScreen)
{
    deviceVoiceWaiting() = DeviceVoiceWaitingLine{text, screen, ofScreen};
}

constexpr int kEstimateTickMs = 100;

constexpr double kSpeechRate = 0.595;
constexpr double kPitch = 1.18;
constexpr double kVolume = 1.0;
}  // namespace

TextToSpeechVoice *DeviceVoice::engine()
{
    return theEngine().data();
}

int DeviceVoice::safetyMs(int length)
{
    return int(std::ceil(length * 300 / 0.7)) + 1500;
}

int DeviceVoice::retryDelayMs(int failures)
{
    qint64 delay = kRetryFirstMs;
    for (int i = 1; i < failures && delay < kRetryLongestMs; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, kRetryLongestMs));
}

bool DeviceVoice::retryPending()
{
    return retryTimer().isActive();
}

bool DeviceVoice::comingUp()
{
    return !theEngine() && (s_starting || retryTimer().isActive());
}

void DeviceVoice::setScreenWatch(std::function<QObject *()> currentScreen)
{
    deviceVoiceScreenWatch() = std::move(currentScreen);
}

std::optional<QString> DeviceVoice::waitingLine()
{
    if (!deviceVoiceWaiting())
        return std::nullopt;
    return deviceVoiceWaiting()->text;
}

QCoro::Task<> DeviceVoice::init()
{
    if (theEngine() || s_starting || retryTimer().isActive())
        co_return;
    auto starting = start();
    co_await std::move(starting);
}

QCoro::Task<> DeviceVoice::start()
{
    s_starting = true;
    const int generation = s_generation;
    QString failure;
    try {
        // Made off the UI thread where the platform's voice is slow to start
        // (the speech service may have to start first).
        auto making = Platform::textToSpeech().make();
        std::unique_ptr<TextToSpeechVoice> made = co_await std::move(making);
        if (generation != s_generation)
            co_return;  // reset meanwhile: the voice goes with this frame
        if (!made)
            throw std::runtime_error("no voice was made");
        QPointer<TextToSpeechVoice> voice(made.get());
        made.release()->setParent(QCoreApplication::instance());
        QObject::connect(voice, &TextToSpeechVoice::progress, voice, [](int, int end) {
            if (pendingUtterance())
                reportCharacters(std::clamp(end, 0, s_utteranceLength));
        });
        QObject::connect(voice, &TextToSpeechVoice::finished, voice, [] { finish(); });
        QObject::connect(voice, &TextToSpeechVoice::cancelled, voice, [] { finish(); });
        QObject::connect(voice, &TextToSpeechVoice::failed, voice, [] { finish(); });
        try {
            auto language = voice->setLanguage(QStringLiteral("zh-CN"));
            co_await std::move(language);
            if (!voice)
                throw std::runtime_error("voice released during set-up");
            auto rate = voice->setSpeechRate(kSpeechRate);
            co_await std::move(rate);
            if (!voice)
                throw std::runtime_error("voice released during set-up");
            auto pitch = voice->setPitch(kPitch);
            co_await std::move(pitch);
            if (!voice)
                throw std::runtime_error("voice released during set-up");
            auto volume = voice->setVolume(kVolume);
            co_await std::move(volume);
            if (!voice)
                throw std::runtime_error("voice released during set-up");
            if (generation != s_generation)
                throw std::runtime_error("voice reset during set-up");
        } catch (...) {
            if (voice)
                voice->deleteLater();
            throw;
        }
        theEngine() = voice;
        s_available = true;
        s_failures = 0;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (generation != s_generation)
        co_return;
    s_starting = false;
    if (s_available) {
        sayWaitingLine();
        co_return;
    }
    // Often the speech service was only busy or not up yet: try again later,
    // less often each time.
    const int delayMs = retryDelayMs(++s_failures);
    qCDebug(lcCore).noquote()
        << QStringLiteral("DeviceVoice unavailable: %1 (trying again in %2 s)").arg(failure).arg(delayMs / 1000);
    scheduleRetry(delayMs);
}

void DeviceVoice::scheduleRetry(int delayMs)
{
    retryTimer().cancel();
    retryTimer() = Clock::instance().singleShot(delayMs, nullptr, [] {
        if (!theEngine() && !s_starting)
            detachedTask(start(), "starting the system voice");
    });
}

void DeviceVoice::lose(const QString &why)
{
    QPointer<TextToSpeechVoice> voice = std::exchange(theEngine(), nullptr);
    s_available = false;
    if (voice) {
        // Its own signals may be on the stack.
        QObject::disconnect(voice, nullptr, nullptr, nullptr);
        voice->deleteLater();
    }
    // At once the first time (the service died and is started again); a voice
    // made again that fails again waits as a failed start does.
    const int losses = ++s_losses;
    qCWarning(lcCore).noquote() << QStringLiteral("DeviceVoice lost: %1 (making it again)").arg(why);
    if (s_starting)
        return;
    if (losses == 1)
        detachedTask(start(), "making the system voice again");
    else
        scheduleRetry(retryDelayMs(losses - 1));
}

void DeviceVoice::sayWaitingLine()
{
    std::optional<DeviceVoiceWaitingLine> line = std::exchange(deviceVoiceWaiting(), std::nullopt);
    if (!line)
        return;
    // Its screen has gone, or another shows now.
    if (line->ofScreen && (!line->screen || deviceVoiceCurrentScreen() != line->screen.data()))
        return;
    detachedTask(speak(line->text), "a line that waited for the system voice");
}

QCoro::Task<> DeviceVoice::speak(QString text, Progress onProgress)
{
    if (text.trimmed().isEmpty())
        co_return;
    // The screen asking, should the line have to wait.
    const QPointer<QObject> screen = deviceVoiceCurrentScreen();
    const bool ofScreen = screen != nullptr;
    if (!theEngine()) {
        if (comingUp())
            deviceVoiceKeep(text, screen, ofScreen);
        co_return;
    }
    deviceVoiceWaiting().reset();
    endUtterance();

    QPointer<TextToSpeechVoice> voice = theEngine();
    s_utteranceLength = int(text.size());
    progressCallback() = std::move(onProgress);
    reportedCharacters() = 0;
    const Completion pending;
    pendingUtterance() = pending;
    // A voice that never reports its end (no audio server), or whose speech
    // service does not answer, must not hold the caller for ever: the time
    // counts from now.
    safetyTimer() = Clock::instance().singleShot(safetyMs(int(text.size())), nullptr, [pending] {
        if (pendingUtterance() && pendingUtterance()->sameAs(pending))
            finish();
        Completion(pending).complete();
    });
    detachedTask(begin(voice, text, pending, screen, ofScreen), "a line of the system voice");
    co_await pending;
}

QCoro::Task<> DeviceVoice::begin(QPointer<TextToSpeechVoice> voice, QString text, Completion pending,
                                 QPointer<QObject> screen, bool ofScreen)
{
    std::optional<QString> refused;
    try {
        auto speaking = voice->speak(text);
        co_await std::move(speaking);
    } catch (const std::exception &error) {
        refused = QString::fromUtf8(error.what());
    } catch (...) {
        refused = QStringLiteral("unknown error");
    }
    const bool current = pendingUtterance() && pendingUtterance()->sameAs(pending);
    if (refused) {
        if (current)
            finish();
        // The voice did not take the line: its speech service is gone or
        // broken. The line waits for the voice made again.
        if (voice && voice == theEngine()) {
            deviceVoiceKeep(text, screen, ofScreen);
            lose(*refused);
        } else if (current && comingUp()) {
            deviceVoiceKeep(text, screen, ofScreen);
        }
        co_return;
    }
    s_losses = 0;
    if (!current)
        co_return;

    // A voice that reports no position within the line: estimate it from
    // the time spoken, one character per estimatedCharacterMs, never reaching
    // the end before the voice says it ended.
    if (voice && !voice->reportsProgress()) {
        utteranceStartMs() = Clock::instance().monotonicMs();
        estimateTimer() = Clock::instance().repeating(kEstimateTickMs, nullptr, [pending] {
            if (!pendingUtterance() || !pendingUtterance()->sameAs(pending))
                return;
            reportCharacters(
                estimatedProgress(int(Clock::instance().monotonicMs() - utteranceStartMs()), s_utteranceLength));
        });
    }
}

QCoro::Task<> DeviceVoice::stop()
{
    deviceVoiceWaiting().reset();
    endUtterance();
    co_return;
}

void DeviceVoice::endUtterance()
{
    QPointer<TextToSpeechVoice> voice = theEngine();
    if (!voice || !pendingUtterance())
        return;
    // The voice takes its commands in order: the stop is sent before what
    // comes next, and the line ends for its caller now.
    detachedTask(stopVoice(voice), "stopping the system voice");
    finish();
}

QCoro::Task<> DeviceVoice::stopVoice(QPointer<TextToSpeechVoice> voice)
{
    bool failed = false;
    try {
        auto stopping = voice->stop();
        co_await std::move(stopping);
    } catch (...) {
        failed = true;
    }
    if (failed && voice && voice == theEngine())
        lose(QStringLiteral("the voice did not stop"));
}

int DeviceVoice::estimatedProgress(int elapsedMs, int length)
{
    if (length <= 0 || elapsedMs <= 0)
        return 0;
    return std::min(length - 1, elapsedMs / kEstimatedCharacterMs);
}

void DeviceVoice::finish()
{
    safetyTimer().cancel();
    estimateTimer().cancel();
    // Both taken before the call: the callback may start the next utterance.
    std::optional<Completion> pending = std::exchange(pendingUtterance(), std::nullopt);
    const Progress callback = std::exchange(progressCallback(), nullptr);
    if (callback)
        callback(s_utteranceLength);
    if (pending)
        pending->complete();
}

void DeviceVoice::resetForTesting()
{
    retryTimer().cancel();
    ++s_generation;
    s_failures = 0;
    s_losses = 0;
    s_starting = false;
    deviceVoiceWaiting().reset();
    safetyTimer().cancel();
    estimateTimer().cancel();
    reportedCharacters() = 0;
    if (auto pending = std::exchange(pendingUtterance(), std::nullopt))
        pending->complete();
    progressCallback() = nullptr;
    delete theEngine().data();
    theEngine() = nullptr;
    s_available = false;
    s_preferred = false;
    s_utteranceLength = 0;
}
