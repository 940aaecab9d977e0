#pragma once

#include "base/one_shot.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class TextToSpeechVoice;

// The system voice for the whole process, static members only. One utterance
// at a time: a new speak() ends the previous one, whose caller then sees it
// completed with full progress. Nothing waits for the voice's answers: the
// voice takes its commands in order, and an utterance ends for its caller at
// its safety time, counted from speak(), when the voice says nothing.
// Initialised once at start-up; until then, or while that failed, speak()
// completes at once without sound. A start that
// failed (a speech service busy or not up yet) is tried again later, after
// kRetryFirstMs and then twice as long each time up to kRetryLongestMs, on
// the project clock; the voice is made off the UI thread each time, and the
// narrators use it from the first line after it is there.
//
// A line asked for while the voice is coming up (its start runs, or the next
// try is scheduled) waits for it, the newest line only, and is said once the
// voice is ready if the screen that asked for it still shows; a newer line,
// stop() or another screen drops it. A voice that fails to take a line (its
// speech service died) is let go of and made again at once, with the same
// retries as a failed start, and that line waits for it likewise.
class DeviceVoice
{
public:
    DeviceVoice() = delete;

    using Progress = std::function<void(int spoken)>;

    // Makes and sets up the voice (Chinese, a little slow and high); the
    // platform makes it without holding up the UI thread. Never throws: a
    // failure is logged, leaves the voice unavailable for now and schedules
    // the next try. The voice is available from the moment it is set up,
    // however late that is. Completes after this first try.
    static QCoro::Task<> init();

    static constexpr int kRetryFirstMs = 5000;
    static constexpr int kRetryLongestMs = 5 * 60 * 1000;
    // The wait before the next try after failures failed tries in a row (1 or more).
    [[nodiscard]] static int retryDelayMs(int failures);
    // Whether a try is scheduled (the voice is not there yet).
    [[nodiscard]] static bool retryPending();
    // Whether the voice is not there but on its way: a try runs or is scheduled.
    [[nodiscard]] static bool comingUp();

    // The screen showing now, as the application's router knows it: the
    // screen a waiting line belongs to. Without it (or when it answers
    // nullptr) a waiting line belongs to no screen and is said whatever shows.
    static void setScreenWatch(std::function<QObject *()> currentScreen);
    // The line waiting for the voice, if any.
    [[nodiscard]] static std::optional<QString> waitingLine();
    // Completes when the utterance ended, was stopped or failed, or at the
    // latest after about 429 ms per character plus 1.5 s. onProgress gets the
    // number of UTF-16 code units spoken so far, and the full length at the end.
    // Without a voice it completes at once (the line waits while the voice is
    // coming up).
    static QCoro::Task<> speak(QString text, Progress onProgress = {});
    // Ends a running utterance, if any, and drops the waiting line.
    static QCoro::Task<> stop();

    // Whether init() succeeded.
    [[nodiscard]] static bool available() { return s_available; }
    // Whether the narrators use the system voice for everything (the server
    // answers with a mock voice). Written by the application state only.
    [[nodiscard]] static bool preferred() { return s_preferred; }
    static void setPreferred(bool preferred) { s_preferred = preferred; }

    // A system voice that reports no position within a line (the macOS
    // form): while a line is spoken its progress is estimated as one UTF-16
    // code unit per kEstimatedCharacterMs since it began (at most length − 1;
    // the end comes from the voice), and a reported position further on wins.
    // A voice that reports its position is followed as it is.
    static constexpr int kEstimatedCharacterMs = 243;
    [[nodiscard]] static int estimatedProgress(int elapsedMs, int length);

    // The safety time of an utterance of length UTF-16 code units.
    [[nodiscard]] static int safetyMs(int length);

    // Test hooks: the voice (nullptr before init), and a reset to the state
    // at process start (the voice released).
    [[nodiscard]] static TextToSpeechVoice *engine();
    static void resetForTesting();

private:
    static void finish();
    // Has the voice say the line of pending; ends it and loses the voice
    // when the voice refuses it.
    static QCoro::Task<> begin(QPointer<TextToSpeechVoice> voice, QString text, Completion pending,
                               QPointer<QObject> screen, bool ofScreen);
    // Ends the running utterance, if any, for its caller at once; the voice
    // is told to stop, and is lost when it fails to.
    static void endUtterance();
    static QCoro::Task<> stopVoice(QPointer<TextToSpeechVoice> voice);
    // One try at making and setting up the voice; schedules the next on failure.
    static QCoro::Task<> start();
    // Lets go of a voice that failed, and makes it again.
    static void lose(const QString &why);
    static void scheduleRetry(int delayMs);
    static void sayWaitingLine();

    static inline bool s_available = false;
    static inline bool s_preferred = false;
    static inline int s_utteranceLength = 0;
    static inline int s_failures = 0;
    static inline int s_losses = 0;
    static inline bool s_starting = false;
    // Counts resets: a try of an earlier generation brings its voice to nobody.
    static inline int s_generation = 0;
};
