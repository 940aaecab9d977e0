/*
 * Reads an answer back to the child, listens for a spoken yes or no and then starts the drawing.
 * toConfirm stores the answer in the draft and starts a coroutine that speaks, pauses, opens the
 * microphone and leaves a timer to watch it. When the child falls quiet or the window runs out,
 * the take is stopped, and what was heard leads to drawing, a new recording or another read-back.
 * m_confirmGeneration ties the stages together: each carries the number it began with and gives up
 * once a later sequence or a cancel has raised it.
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

// The controller's read-back of an answer and its spoken confirmation
// window, and the end of a take that is not kept.

using namespace StoryControllerShared;

namespace {

const QString kResumedReadBack = QStringLiteral("上次说的话还在。点「对」，我就接着画。");
const QString kIsThatRight = QStringLiteral("是这样吗？");
const QString kListeningHint = QStringLiteral("我在听…");
const QString kUhHuh = QStringLiteral("嗯！");
const QString kSayAgain = QStringLiteral("好，再说一次，我仔细听。");
constexpr int kConfirmTickMs = 150;
constexpr int kConfirmPauseMs = 250;
constexpr qint64 kConfirmWindowYoungerMs = 4000;
constexpr qint64 kConfirmWindowOlderMs = 8000;
// Counted from the last voice, while the limit below is counted from the start of the take.
constexpr qint64 kConfirmQuietMs = 1200;
constexpr qint64 kConfirmLongestMs = 7000;

int wholeSeconds(const RecordingResult &take)
{
    // The cast drops the fraction, so a take of 3900 ms counts as 3 seconds.
    return int(std::chrono::duration_cast<std::chrono::seconds>(take.duration).count());
}

}  // namespace

// ---- the read-back and the confirm window

void StorySessionController::toConfirm(const QString &text, std::optional<QString> ack, bool countSpoken, bool resuming)
{
    m_pendingText = text;
    m_draft->pending = text;
    m_draft->pendingConfirmation = true;
    m_draft->pendingFromIdea = false;
    m_draft->pendingVoiceAsset = m_recordingId;
    // Without a last take the draft keeps the seconds it already had.
    if (m_lastTake)
        m_draft->pendingSec = wholeSeconds(*m_lastTake);
    m_app->persistDraft(m_draft);
    if (countSpoken)
        m_app->recordSpoken(text);

    QString line;
    const QString trimmedAck = ack ? ack->trimmed() : QString();
    // A blank acknowledgement counts as none, so the child hears their own words instead.
    if (!trimmedAck.isEmpty()) {
        line = trimmedAck;
    } else {
        // The full stop goes so that it does not stand before the exclamation mark: "小猫跑了。" is
        // read back as "好的，小猫跑了！".
        QString body = text;
        if (body.endsWith(QStringLiteral("。")))
            body.chop(1);
        line = QStringLiteral("好的，") + body + QStringLiteral("！");
    }
    if (resuming)
        line = kResumedReadBack;
    else if (!younger())
        line += kIsThatRight;

    set(StoryPhase::confirming, line);
    if (resuming) {
        say(m_prompt);  // no listening window: the child taps
        return;
    }
    // Raising the number here ends an earlier sequence that is still waiting in a co_await.
    const int generation = ++m_confirmGeneration;
    detachedTask(confirmSequence(generation), "reading back the answer");
}

QCoro::Task<> StorySessionController::confirmSequence(int generation)
{
    // The controller may be destroyed during a co_await, so self has to be tested before any
    // member is read.
    QPointer<StorySessionController> self(this);
    const auto current = [self, generation] {
        return self && !self->m_disposed && self->m_confirmGeneration == generation
               && self->m_phase == StoryPhase::confirming;
    };
    // The microphone opens only once this speech has completed and a further 250 ms have passed.
    const Completion said = say(m_prompt);
    co_await said;
    if (!current())
        co_return;
    co_await Clock::instance().delay(kConfirmPauseMs);
    if (!current())
        co_return;
    auto listening = startConfirmListen(generation);
    co_await std::move(listening);
}

// Refused permission or a failed start simply ends the coroutine. The phase stays confirming, so a
// tap still works.
QCoro::Task<> StorySessionController::startConfirmListen(int generation)
{
    QPointer<StorySessionController> self(this);
    // Copied to a local because it is needed after the awaits, even when the controller is gone.
    RecorderPort *recorder = m_recorder;
    try {
        auto asking = recorder->ensurePermission();
        const bool allowed = co_await std::move(asking);
        if (!allowed)
            co_return;  // the child confirms by tapping
    } catch (...) {
        co_return;
    }
    const auto current = [self, generation] {
        return self && !self->m_disposed && !self->m_exiting && self->m_confirmGeneration == generation
               && self->m_phase == StoryPhase::confirming;
    };
    if (!current())
        co_return;
    // Cleared before the recorder starts, so voice from the earlier answer cannot count as a
    // reply.
    m_voiceActivity.reset();
    m_confirmHeard = false;
    try {
        auto starting = recorder->start();
        co_await std::move(starting);
    } catch (...) {
        co_return;
    }
    // The recorder is already running here, so leaving must also stop it and drop the take.
    if (!current()) {
        detachedTask(stopAndDiscardTake(recorder), "dropping a confirm take");
        co_return;
    }

    m_takeStartedAt = Clock::instance().now();
    m_confirmListening = true;
    const qint64 window = younger() ? kConfirmWindowYoungerMs : kConfirmWindowOlderMs;
    // Only the younger child's window gets a deadline, because running out of time means yes
    // there. The older child's window still closes after 8000 ms, through the tick.
    if (younger())
        m_confirmDeadline = m_takeStartedAt->addMSecs(kConfirmWindowYoungerMs);
    else
        m_confirmDeadline.reset();
    notify();
    m_confirmTimer.cancel();
    m_confirmTimer = Clock::instance().repeating(kConfirmTickMs, this,
                                                 [this, generation, window] { onConfirmTick(generation, window); });
}

// Before any voice, only the window length counts: with 4000 ms the tick near 4050 closes it. Once
// voice was heard, 1200 ms of quiet ends the take, so a last sound at 3000 ms ends it near 4200.
// Unbroken talk is cut at the first tick past 7000 ms.
void StorySessionController::onConfirmTick(int generation, qint64 windowMs)
{
    if (!m_takeStartedAt)
        return;
    const QDateTime now = Clock::instance().now();
    const qint64 open = m_takeStartedAt->msecsTo(now);
    if (m_confirmHeard) {
        m_confirmDeadline.reset();
        const auto &lastVoice = m_voiceActivity.lastVoiceAt();
        if ((lastVoice && lastVoice->msecsTo(now) >= kConfirmQuietMs) || open >= kConfirmLongestMs)
            detachedTask(finishConfirmListen(generation, true), "hearing the confirmation");
    } else if (open >= windowMs) {
        detachedTask(finishConfirmListen(generation, false), "closing the confirm window");
    }
    notify();
}

QCoro::Task<> StorySessionController::finishConfirmListen(int generation, bool heard)
{
    m_confirmTimer.cancel();
    // The flag lets one caller stop the recorder. It is cleared before the await, so a second
    // finish or a cancel that arrives meanwhile finds nothing to do.
    if (!m_confirmListening)
        co_return;
    QPointer<StorySessionController> self(this);
    RecorderPort *recorder = m_recorder;
    m_confirmListening = false;
    m_confirmDeadline.reset();
    std::optional<RecordingResult> take;
    try {
        auto stopping = recorder->stop();
        take = co_await std::move(stopping);
    } catch (...) {
        // Treated as silence below.
    }
    const auto current = [self, generation] {
        return self && !self->m_disposed && self->m_confirmGeneration == generation
               && self->m_phase == StoryPhase::confirming;
    };
    // The take is discarded even if the controller is gone, which is why the local recorder is
    // used.
    if (!current()) {
        if (take)
            recorder->discard(*take);
        co_return;
    }
    if (!heard || !take) {
        if (take)
            recorder->discard(*take);
        // A younger child's silence means yes; an older child taps.
        if (younger())
            confirmTranscript();
        else
            notify();
        co_return;
    }

    m_hint = kListeningHint;
    notify();
    say(kUhHuh);
    Transcript answer(QString(), 0.0);
    try {
        TranscribeOptions options;
        options.forConfirm = true;
        // The answer belongs to a page not yet in the draft: with 2 pages, this is page 3.
        auto transcribing = m_backend->transcribe(m_draft, *take, int(m_draft->pages.size()) + 1, options);
        answer = co_await std::move(transcribing);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "confirmation transcription failed:" << e.what();
        answer = Transcript(QString(), 0.0);
    }
    // A tap during transcription has already moved the phase on and raised the generation, so the
    // late answer is dropped.
    if (!current())
        co_return;
    m_hint.reset();

    switch (answer.intent()) {
    case ConfirmIntent::yes:
        confirmTranscript();
        co_return;
    case ConfirmIntent::no: {
        set(StoryPhase::ready, kSayAgain);
        // The phase is now ready, so current() would be false from here on; the test after the
        // speech looks for ready instead.
        const Completion said = say(m_prompt);
        co_await said;
        if (!self || m_disposed || m_phase != StoryPhase::ready)
            co_return;
        auto again = startRecording();
        co_await std::move(again);
        co_return;
    }
    case ConfirmIntent::content:
        // New words replace the answer and go through a full read-back again. Blank content falls
        // through and is handled like silence.
        if (!answer.text().trimmed().isEmpty()) {
            if (answer.recordingId())
                m_recordingId = answer.recordingId();
            if (answer.raw())
                m_rawTranscript = answer.raw();
            toConfirm(answer.text().trimmed(), answer.ack());
            co_return;
        }
        break;
    case ConfirmIntent::none:
        break;
    }
    if (younger())
        confirmTranscript();
    else
        notify();
}

QCoro::Task<> StorySessionController::cancelConfirmListen()
{
    // Raised even when nothing is listening yet: a startConfirmListen still waiting for the
    // recorder sees the change and drops its own take.
    ++m_confirmGeneration;
    m_confirmTimer.cancel();
    m_confirmDeadline.reset();
    if (!m_confirmListening)
        co_return;
    m_confirmListening = false;
    auto stopping = stopAndDiscardTake(m_recorder);
    co_await std::move(stopping);
}

void StorySessionController::confirmTranscript()
{
    // saveAndDraw leaves the confirming phase, so a second tap, or a tap followed by a spoken yes,
    // draws only once.
    if (m_phase != StoryPhase::confirming || !m_pendingText)
        return;
    detachedTask(cancelConfirmListen(), "closing the confirm window");
    saveAndDraw(*m_pendingText);
}

void StorySessionController::saveAndDraw(const QString &text, bool fromIdea)
{
    // confirmTranscript passes m_pendingText itself as text, so resetting that member before the
    // copies below are made would leave text dangling.
    m_pendingText = text;
    m_draft->pending = text;
    m_draft->pendingFromIdea = fromIdea;
    m_draft->pendingConfirmation = false;
    // An idea was not spoken, so it carries neither a recording nor seconds.
    m_draft->pendingVoiceAsset = fromIdea ? std::nullopt : m_recordingId;
    if (fromIdea)
        m_draft->pendingSec = 0;
    else if (m_lastTake)
        m_draft->pendingSec = wholeSeconds(*m_lastTake);
    // Saved before drawing starts, with the answer marked as confirmed.
    m_app->persistDraft(m_draft);
    set(StoryPhase::moderating, kThinking);
    drawCurrent();
}

void StorySessionController::discardSegments()
{
    for (const RecordingResult &take : std::as_const(m_segments))
        m_recorder->discard(take);
    m_segments.clear();
}

void StorySessionController::playMicSound(bool on)
{
    if (on)
        Sfx::micOn();
    else
        Sfx::micOff();
}
