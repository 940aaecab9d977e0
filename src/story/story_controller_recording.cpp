/*
 * Opens the microphone, decides when a take is over, and turns it into an answer, a title or a
 * change request. startRecording guards startTake; onTakeTick ends the take through stopRecording
 * or noSpeech; stopRecording hands the recording to recognize, which goes on to confirmation, the
 * title, another part, a retry or the network phase. m_beginningTake, m_startingTake and
 * m_stoppingTake keep these coroutines from overlapping across their awaits. Recordings needed
 * later stay in m_segments or m_lastTake until they are discarded.
 */
#include "story/story_controller.h"
#include "story/story_controller_p.h"

#include "base/detached_task.h"
#include "base/log.h"
#include "core/sfx.h"
#include "data/app_state.h"
#include "story/story_narration.h"

#include <QDebug>

#include <algorithm>
#include <exception>

// The controller's recording part: takes of an answer, a spoken title or a
// change request; the speech detector; recognition with multi-part answers.
// The read-back and its confirmation window: story_controller_confirm.cpp.

using namespace StoryControllerShared;

namespace {

const QString kNoMicConsent = QStringLiteral("我还听不到，请爸爸妈妈帮忙。");
const QString kMicNotReady = QStringLiteral("话筒还没准备好，请爸爸妈妈帮忙。");
const QString kSayTheTitle = QStringLiteral("说说这本书叫什么。");
const QString kListenTitle = QStringLiteral("让我听听这本书叫什么。");
const QString kListenAnswer = QStringLiteral("让我听听你刚才说的话。");
const QString kRedrawLater = QStringLiteral("想好了再告诉我，也可以直接重画。");
const QString kTitleLater = QStringLiteral("想好了再说，也可以选一个名字。");
const QString kNoIdeaYounger = QStringLiteral("还没想好？点一张图，或者再说。");
const QString kNoIdeaOlder = QStringLiteral("还没想好吗？看看这些点子，也可以点话筒说。");
const QString kWordsKept = QStringLiteral("刚才的话还在，点一下再听一次。");
const QString kTitleMisheard = QStringLiteral("我没听清，选一个名字，或者再说一次。");
const QString kAndThen = QStringLiteral("然后呢？");
const QString kMisheardYounger = QStringLiteral("我没听清。再说一次，或者点一张图。");
const QString kMisheardOlder = QStringLiteral("我没听清，再说一次好吗？");
constexpr int kTakeTickMs = 200;
constexpr qint64 kTakeLimitMs = 60000;
// Counted from the last voice, not from the start of the take.
constexpr qint64 kSilenceStopMs = 5000;
constexpr qint64 kNoSpeechMs = 12000;
// With part of an answer already in hand, silence is taken as its end sooner than in a first take.
constexpr qint64 kNoSpeechContinuingMs = 7000;
constexpr int kManualStopPauseMs = 280;
// Starting from zero extra takes, an answer has at most three parts.
constexpr int kMaxExtraTakes = 2;
constexpr double kMinConfidence = 0.5;

// The sentence as the start of a longer one: without its final full stop, then a comma.
QString shortForm(const QString &sentence)
{
    // 我看见小兔。 becomes 我看见小兔， and recognize appends 然后呢？ to it.
    QString s = sentence;
    if (s.endsWith(QStringLiteral("。")))
        s.chop(1);
    return s + QStringLiteral("，");
}

}  // namespace

// ---- levels

QMetaObject::Connection StorySessionController::subscribeLevels()
{
    // The connection is returned so that the caller can end it; with this as the context object,
    // Qt also ends it when the controller is destroyed.
    return connect(m_recorder, &RecorderPort::levels, this, &StorySessionController::onLevel);
}

void StorySessionController::onLevel(double level)
{
    if (m_disposed)
        return;
    const QDateTime now = Clock::instance().now();
    // Samples of the confirm window feed the detector but stay out of the level history, which
    // belongs to a running take.
    if (m_confirmListening) {
        if (m_voiceActivity.addSample(now, m_takeStartedAt, level) && m_voiceActivity.heard())
            m_confirmHeard = true;
        return;
    }
    if (m_phase == StoryPhase::listening || m_phase == StoryPhase::namingVoice) {
        m_voiceActivity.addSample(now, m_takeStartedAt, level);
        // One value out and one in keeps the history at a fixed length, so it must already be
        // filled when samples arrive: removeFirst needs a non-empty list. The detector gets the
        // raw level, the history a bounded one: 0.02 is stored as 0.08.
        m_levelHistory.removeFirst();
        m_levelHistory.append(std::clamp(level, 0.08, 1.0));
    }
}

// The microphone paused by itself (an interruption, or it changed or went
// away). What was said before stays in the take, and the readings are silent
// from now on: the take ends by the same silence and time rules as any other
// and its words go on to transcription, and a confirm window closes by its own
// timing. Nothing is stopped from here.
void StorySessionController::onRecorderInterrupted()
{
    if (m_disposed)
        return;
    qCDebug(lcStory) << "the microphone paused; the take ends by its silence rules";
}

QCoro::Task<> StorySessionController::stopRunningTake()
{
    QPointer<StorySessionController> self(this);
    // Stays set across the await, so startRecording, stopRecording and noSpeech return at once
    // while the microphone closes. Cancelling the timer keeps further ticks out.
    m_stoppingTake = true;
    m_recordTimer.cancel();
    auto stopping = stopAndDiscardTake(m_recorder);
    co_await std::move(stopping);
    if (self)
        m_stoppingTake = false;
}

double StorySessionController::silenceProgress() const
{
    // 2.5 s after the last voice gives 0.5. Before a voice is heard it stays 0, because a silent
    // take ends by a different limit.
    const auto &lastVoice = m_voiceActivity.lastVoiceAt();
    if (!m_voiceActivity.heard() || !lastVoice)
        return 0.0;
    const qint64 quiet = lastVoice->msecsTo(Clock::instance().now());
    return std::clamp(double(quiet) / double(kSilenceStopMs), 0.0, 1.0);
}

// ---- starting a take

QCoro::Task<> StorySessionController::startRecording(bool forTitle)
{
    QPointer<StorySessionController> self(this);
    // The draft is marked as refused while a write of it still runs, whose
    // end may bring the server's copy: the tap waits for that instead of
    // going unanswered, and goes ahead when the copies agreed.
    if (!m_beginningTake && !m_disposed && !m_exiting && !m_draftConflict && m_draft->draftSyncRevision == -1
        && m_app->isSyncingDraft(m_draft->id)) {
        m_beginningTake = true;
        auto settling = m_app->draftSyncSettled(m_draft->id);
        co_await std::move(settling);
        if (!self)
            co_return;
        // Lowered before the common check, which would otherwise refuse this very call. That check
        // then judges the state the sync has left.
        m_beginningTake = false;
    }
    if (editingStopped() || m_beginningTake || m_choosingSeed || m_phase == StoryPhase::listening
        || m_phase == StoryPhase::namingVoice || m_stoppingTake)
        co_return;
    m_beginningTake = true;
    // An exception is held until the flags are lowered; thrown straight through, it would leave
    // m_beginningTake set and later taps would be refused.
    std::exception_ptr error;
    try {
        auto starting = startTake(forTitle);
        co_await std::move(starting);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        m_beginningTake = false;
        // startTake leaves this flag set on its early returns and on success alike, so it is
        // lowered here in one place.
        if (m_startingTake) {
            m_startingTake = false;
            notify();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> StorySessionController::redo()
{
    auto starting = startRecording();
    co_await std::move(starting);
}

QCoro::Task<> StorySessionController::startTake(bool forTitle)
{
    QPointer<StorySessionController> self(this);
    // A local copy of the pointer, usable after an await even when the controller is gone.
    RecorderPort *recorder = m_recorder;
    m_idleTimer.cancel();
    ++m_promptGeneration;

    // The limit holds for takes that lead to a page; a title and a change request are let through.
    if (!forTitle && !m_voiceRedraw && m_app->limitReached()) {
        auto leaving = persistAndExit(StoryExit(ExitRest{}));
        co_await std::move(leaving);
        co_return;
    }

    // From here on pickIdea ignores taps and mayReadTitles is false, so nothing new starts while
    // the guide finishes speaking.
    m_startingTake = true;
    notify();
    narration().stopFillers();
    stopReadingIdeas();
    stopReadingTitles();
    // The confirm window listens too, so it has to be closed before a new take uses the
    // microphone.
    auto closing = cancelConfirmListen();
    co_await std::move(closing);
    if (!self)
        co_return;
    // The guide finishes its sentence before the microphone opens.
    const Completion tail = narration().tail();
    co_await tail;
    if (!self || editingStopped())
        co_return;

    // With voice switched off the permission is not even asked for. That, a refusal and an error
    // all end in the permission phase.
    bool allowed = false;
    if (m_app->voice()) {
        try {
            auto asking = recorder->ensurePermission();
            allowed = co_await std::move(asking);
        } catch (const std::exception &e) {
            qCDebug(lcStory).noquote() << "microphone permission failed:" << e.what();
        }
        if (!self || editingStopped())
            co_return;
    }
    if (!allowed) {
        set(StoryPhase::permission, kNoMicConsent);
        say(m_prompt);
        co_return;
    }

    if (m_retryAction) {
        // A new take replaces the failed transcription's kept take.
        m_retryAction = nullptr;
        if (m_lastTake)
            recorder->discard(*m_lastTake);
        m_lastTake.reset();
    }
    // A continued answer needs its earlier parts: stopRecording joins them with the new take, and
    // noSpeech and recognize fall back on the partial text.
    if (!m_continuing) {
        discardSegments();
        m_partialText.reset();
    }
    m_voiceActivity.reset();
    m_recordElapsedMs = 0;

    bool started = true;
    try {
        auto starting = recorder->start();
        co_await std::move(starting);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "microphone start failed:" << e.what();
        started = false;
    }
    // The microphone may have opened although the controller is gone. Without this it would keep
    // recording with nobody left to stop it.
    if (!self) {
        if (started)
            detachedTask(stopAndDiscardTake(recorder), "dropping a take");
        co_return;
    }
    if (!started) {
        if (!editingStopped())
            set(StoryPhase::permission, kMicNotReady);
        co_return;
    }
    if (editingStopped()) {
        dropRunningTake();
        co_return;
    }

    // Set after start() has finished, so the time the microphone takes to open does not count
    // towards the limits in onTakeTick.
    m_takeStartedAt = Clock::instance().now();
    playMicSound(true);
    // The story seeds stay hidden from now on, even if this take ends in silence and leads back to
    // the ideas phase.
    if (!forTitle)
        m_seedsDismissed = true;
    m_app->markMicCoachDone();
    if (forTitle)
        set(StoryPhase::namingVoice, kSayTheTitle);
    else
        set(StoryPhase::listening, m_prompt);
    m_recordTimer.cancel();
    m_recordTimer = Clock::instance().repeating(kTakeTickMs, this, [this] { onTakeTick(); });
}

void StorySessionController::onTakeTick()
{
    if (!m_takeStartedAt)
        return;
    const QDateTime now = Clock::instance().now();
    m_recordElapsedMs = m_takeStartedAt->msecsTo(now);
    const auto &lastVoice = m_voiceActivity.lastVoiceAt();
    // A take with a voice ends 5 s after the last one: with the last voice at 9 s, on the first
    // tick from 14 s on. A take ends at 60 s in any case. Without a voice noSpeech takes over at
    // 12 s, or at 7 s in a continued answer.
    if (m_recordElapsedMs >= kTakeLimitMs
        || (m_voiceActivity.heard() && lastVoice && lastVoice->msecsTo(now) >= kSilenceStopMs)) {
        m_recordTimer.cancel();
        detachedTask(stopRecording(false), "ending a take");
        return;
    }
    const qint64 noSpeechLimit = m_continuing ? kNoSpeechContinuingMs : kNoSpeechMs;
    if (m_voiceActivity.heard() || m_recordElapsedMs < noSpeechLimit) {
        notify();
        return;
    }
    detachedTask(noSpeech(), "ending a silent take");
}

QCoro::Task<> StorySessionController::noSpeech()
{
    // Another stop is already under way, and what follows the take is decided there.
    if (m_stoppingTake)
        co_return;
    QPointer<StorySessionController> self(this);
    auto stopping = stopRunningTake();
    co_await std::move(stopping);
    if (!self || m_disposed)
        co_return;

    if (m_continuing && m_partialText) {
        // A multi-part answer went quiet: what was said so far is the answer.
        m_continuing = false;
        discardSegments();
        toConfirm(*m_partialText);
        co_return;
    }
    m_continuing = false;
    if (m_voiceRedraw) {
        m_voiceRedraw = false;
        set(StoryPhase::redrawPrompt, kRedrawLater);
        say(m_prompt);
    } else if (m_phase == StoryPhase::namingVoice) {
        set(StoryPhase::naming, kTitleLater);
        say(m_prompt);
    } else {
        toIdeas(younger() ? kNoIdeaYounger : kNoIdeaOlder);
    }
}

// ---- finishing a take

QCoro::Task<> StorySessionController::stopRecording(bool manual)
{
    if (m_stoppingTake || (m_phase != StoryPhase::listening && m_phase != StoryPhase::namingVoice))
        co_return;
    QPointer<StorySessionController> self(this);
    RecorderPort *recorder = m_recorder;
    m_stoppingTake = true;
    // The purpose and the question are noted before set changes the phase and the prompt;
    // afterwards a title take could no longer be told from an answer.
    const bool titleTake = m_phase == StoryPhase::namingVoice;
    const QString draftPrompt = m_draft->prompt.value_or(QString());
    const QString question = draftPrompt.isEmpty() ? m_prompt : draftPrompt;
    m_recordTimer.cancel();

    if (manual) {
        playMicSound(false);
        set(StoryPhase::transcribing, titleTake ? kListenTitle : (m_voiceRedraw ? kListenChange : kListenAnswer));
        // The recorder runs on during this pause, so a word still being spoken at the tap is not
        // cut off at once.
        co_await Clock::instance().delay(kManualStopPauseMs);
        if (!self)
            co_return;
    }

    std::optional<RecordingResult> stopped;
    try {
        auto stopping = recorder->stop();
        stopped = co_await std::move(stopping);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "microphone stop failed:" << e.what();
    }
    // The recording has no other owner at this point, so it is discarded through the local pointer
    // when the controller is gone.
    if (!self) {
        if (stopped)
            recorder->discard(*stopped);
        co_return;
    }
    // Cleared before the returns below; left set, it would make startRecording refuse the next
    // take.
    m_stoppingTake = false;
    if (editingStopped()) {
        if (stopped)
            recorder->discard(*stopped);
        co_return;
    }
    if (!stopped) {
        // The microphone broke off: nothing to transcribe; ask for help as when it cannot start.
        m_voiceRedraw = false;
        m_continuing = false;
        set(StoryPhase::permission, kMicNotReady);
        co_return;
    }

    RecordingResult take = *stopped;
    // A change request takes its own way and never reaches recognize from here. m_voiceRedraw is
    // still set when the note is handed over.
    if (m_voiceRedraw) {
        m_continuing = false;
        handleRedrawNote(take);
        co_return;
    }

    // Kept because m_continuing is cleared before recognition, and recognize must still know
    // whether it may fall back on the earlier text.
    const bool wasContinuing = m_continuing;
    if (wasContinuing && !m_segments.isEmpty()) {
        // Earlier recording first, newest last: the joined take is transcribed as a whole, so its
        // text covers the entire answer and not just the last part.
        QList<RecordingResult> parts = m_segments;
        parts.append(take);
        m_segments.clear();
        try {
            auto joining = recorder->join(parts);
            take = co_await std::move(joining);
            for (const RecordingResult &part : std::as_const(parts))
                recorder->discard(part);
        } catch (const std::exception &e) {
            // Keep the newest part alone rather than losing the answer.
            qCDebug(lcStory).noquote() << "joining the takes failed:" << e.what();
            // Stops one short of the end, because the last part is the take that goes on to
            // recognition. With two parts only index 0 is discarded.
            for (qsizetype i = 0; i + 1 < parts.size(); ++i)
                recorder->discard(parts.at(i));
        }
        if (!self)
            co_return;
    }
    m_continuing = false;
    auto recognizing = recognize(take, titleTake, question, wasContinuing);
    co_await std::move(recognizing);
}

// ---- recognition

QCoro::Task<> StorySessionController::recognize(RecordingResult take, bool title, QString question, bool continuation)
{
    QPointer<StorySessionController> self(this);
    RecorderPort *recorder = m_recorder;
    if (editingStopped()) {
        recorder->discard(take);
        co_return;
    }
    m_retryAction = nullptr;
    // Remembered so that startTake can discard it if the child speaks again instead of retrying a
    // failed transcription.
    m_lastTake = take;
    set(StoryPhase::transcribing, title ? kListenTitle : kListenAnswer);
    narration().startFillers(StoryNarration::kTranscribeOpening, StoryNarration::kTranscribeLoop,
                             {StoryPhase::transcribing});
    // With 0 or 1 extra takes another part may follow; at 2 this one is final, whatever the
    // transcript says about being complete.
    const bool mayContinue = !title && m_extraTakes < kMaxExtraTakes;

    std::optional<Transcript> heard;
    try {
        TranscribeOptions options;
        options.forTitle = title;
        // The recording must outlive the request: it is sent again after a failure and joined with
        // the next part when the answer is unfinished. Discarding it is left to this function.
        options.keepFile = true;
        options.prefix = m_ideaPrefix;
        options.question = question;
        auto transcribing = m_backend->transcribe(m_draft, take, int(m_draft->pages.size()) + 1, options);
        heard = co_await std::move(transcribing);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "transcription failed:" << e.what();
    }
    if (!self)
        co_return;
    if (!heard) {
        if (editingStopped()) {
            recorder->discard(take);
            co_return;
        }
        // The arguments are captured by value, so the retry asks with the same question although
        // m_prompt has changed since. The take is deliberately not discarded on this path.
        m_retryAction = [this, take, title, question, continuation] {
            detachedTask(recognize(take, title, question, continuation), "transcribing again");
        };
        set(StoryPhase::network, kWordsKept);
        say(m_prompt);
        co_return;
    }
    if (editingStopped()) {
        recorder->discard(take);
        co_return;
    }

    bool discarded = false;
    // Nothing more can be joined to this take. The flag keeps the branches below from discarding
    // it a second time.
    if (title || !mayContinue) {
        recorder->discard(take);
        discarded = true;
    }
    const QString text = heard->text().trimmed();

    if (title) {
        if (text.isEmpty()) {
            set(StoryPhase::naming, kTitleMisheard);
            say(m_prompt);
            co_return;
        }
        // Stays false when the check itself fails, so the child is then asked for another name.
        bool allowed = false;
        try {
            auto checking = m_backend->titleAllowed(text);
            allowed = co_await std::move(checking);
        } catch (const std::exception &e) {
            qCDebug(lcStory).noquote() << "title check failed:" << e.what();
        }
        if (!self || editingStopped())
            co_return;
        if (allowed) {
            auto finishing = chooseTitle(firstCodePoints(text, kTitleCodePoints));
            co_await std::move(finishing);
        } else {
            set(StoryPhase::naming, kOtherTitle);
            say(m_prompt);
        }
        co_return;
    }

    // Text below a confidence of 0.5 is treated like no text at all; exactly 0.5 is accepted.
    if (!text.isEmpty() && heard->confidence() >= kMinConfidence) {
        m_missCount = 0;
        m_recordingId = heard->recordingId();
        m_rawTranscript = heard->raw() ? heard->raw() : std::optional(heard->text());
        if (heard->complete() || !mayContinue) {
            if (!discarded)
                recorder->discard(take);
            m_extraTakes = 0;
            m_segments.clear();
            toConfirm(text, heard->ack());
            co_return;
        }
        // Unfinished: keep this part and ask for the rest.
        m_segments.append(take);
        ++m_extraTakes;
        // The next part is joined to this recording and the whole is transcribed again, so this
        // text gets replaced, not extended. Until then it is the answer to fall back on.
        m_partialText = text;
        m_continuing = true;
        set(StoryPhase::ready, shortForm(text) + kAndThen);
        const Completion said = say(m_prompt);
        co_await said;
        if (!self || m_disposed)
            co_return;
        // The child may have done something else while the question was spoken; the next take
        // opens by itself only if the answer is still waiting for its rest.
        if (m_continuing && m_phase == StoryPhase::ready) {
            auto next = startRecording();
            co_await std::move(next);
        }
        co_return;
    }

    if (!discarded)
        recorder->discard(take);
    m_extraTakes = 0;
    // The new part was not understood, but the earlier text still stands: it goes to confirmation
    // and does not count as a miss.
    if (continuation && m_partialText) {
        toConfirm(*m_partialText);
        co_return;
    }
    ++m_missCount;
    // Younger children get the cards at the first miss; readIdeas must follow set, since it needs
    // the retry phase. Older children are asked again once, and the second miss in a row brings
    // the ideas and resets the count.
    if (younger()) {
        set(StoryPhase::retry, kMisheardYounger);
        say(m_prompt);
        readIdeas();
    } else if (m_missCount < 2) {
        set(StoryPhase::retry, kMisheardOlder);
        say(m_prompt);
    } else {
        m_missCount = 0;
        toIdeas();
    }
}
