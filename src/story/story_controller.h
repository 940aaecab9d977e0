#pragma once

#include "base/clock.h"
#include "base/one_shot.h"
#include "data/book.h"
#include "data/story_seed.h"
#include "story/services.h"
#include "story/story_exit.h"
#include "story/story_phase.h"
#include "story/voice_activity.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class StoryNarration;

// The state machine of one story-making visit: one child, one draft, one
// guide voice. The story-making screen creates one per visit, reads its
// getters on every changed(), calls its operations from buttons and cards,
// and leaves when exits() fires. It depends only on AppState and the three
// story ports (plus the interface sounds); it never touches the network,
// files or the microphone itself.
//
// The header is grouped by topic and the .cpp is split the same way:
//   core: state, phases, set, getters ........ story_controller.cpp
//   speech queue and filler lines ............ story_narration.cpp, story_controller_speech.cpp
//   start, resume, conflict and exit ......... story_controller_session.cpp
//   drawing, reveal, review .................. story_controller_drawing.cpp
//   naming and finishing ..................... story_controller_naming.cpp
//   idea cards and story seeds ............... story_controller_ideas.cpp
//   takes and recognition .................... story_controller_recording.cpp
//   read-back and spoken confirmation ........ story_controller_confirm.cpp
//
// Lifetime: the screen calls begin() once after its first frame and dispose()
// when it closes; the destructor disposes when that was forgotten. After
// dispose() the controller never notifies or emits again, and every
// coroutine still waiting returns without effect when it resumes.
class StorySessionController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPages = 8;
    static constexpr int kMaxMiniPages = 2;
    static constexpr int kMaxRedraws = 2;
    static constexpr int kIdleMs = 8000;
    static constexpr int kIdleYoungerFreshMs = 4000;
    static constexpr int kExitResumeWaitMs = 2000;
    static constexpr int kLevelHistoryLength = 25;

    // The pointers are not owned; the draft is the very Book listed in app,
    // so edits to it are edits of the application state.
    StorySessionController(AppState *app, StoryBackend *backend, BookPtr draft, NarratorPort *narrator,
                           RecorderPort *recorder, QObject *parent = nullptr);
    ~StorySessionController() override;

    // =====================================================================
    // Core (story_controller.cpp)
    // =====================================================================

    [[nodiscard]] AppState *app() const { return m_app; }
    [[nodiscard]] StoryBackend *backend() const { return m_backend; }
    [[nodiscard]] const BookPtr &draft() const { return m_draft; }
    [[nodiscard]] NarratorPort *narrator() const { return m_narrator; }
    [[nodiscard]] RecorderPort *recorder() const { return m_recorder; }

    [[nodiscard]] StoryPhase phase() const { return m_phase; }
    [[nodiscard]] const QString &prompt() const { return m_prompt; }
    // A transient message shown once as a toast, then cleared by the screen.
    [[nodiscard]] const std::optional<QString> &hint() const { return m_hint; }
    // Clears the hint without notifying.
    void clearHint() { m_hint.reset(); }
    [[nodiscard]] bool speaking() const { return m_speaking; }
    [[nodiscard]] const std::optional<QString> &pendingText() const { return m_pendingText; }
    [[nodiscard]] const std::optional<QString> &ideaPrefix() const { return m_ideaPrefix; }
    [[nodiscard]] const std::optional<QString> &recordingId() const { return m_recordingId; }
    [[nodiscard]] const std::optional<QString> &rawTranscript() const { return m_rawTranscript; }
    [[nodiscard]] const QString &nextQuestion() const { return m_nextQuestion; }
    [[nodiscard]] const std::optional<StoryPage> &currentPage() const { return m_currentPage; }
    [[nodiscard]] int reviewIndex() const { return m_reviewIndex; }
    [[nodiscard]] bool revealRestored() const { return m_revealRestored; }
    [[nodiscard]] int revealCount() const { return m_revealCount; }
    [[nodiscard]] bool drawSlow() const { return m_drawSlow; }
    [[nodiscard]] bool redrawing() const { return m_redrawing; }
    [[nodiscard]] bool voiceRedraw() const { return m_voiceRedraw; }
    // The spoken change request of the running redraw, if any.
    [[nodiscard]] const std::optional<QString> &redrawNote() const { return m_redrawNote; }
    [[nodiscard]] const QStringList &titleOptions() const { return m_titleOptions; }
    [[nodiscard]] const std::optional<QString> &readingTitle() const { return m_readingTitle; }
    [[nodiscard]] bool namingStarted() const { return m_namingStarted; }
    [[nodiscard]] const std::optional<QString> &readingIdea() const { return m_readingIdea; }
    [[nodiscard]] bool seedsDismissed() const { return m_seedsDismissed; }
    [[nodiscard]] bool choosingSeed() const { return m_choosingSeed; }
    [[nodiscard]] int seedOffset() const { return m_seedOffset; }
    [[nodiscard]] bool draftConflict() const { return m_draftConflict; }
    [[nodiscard]] bool exiting() const { return m_exiting; }
    [[nodiscard]] bool leftToShelf() const { return m_leftToShelf; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] const QList<double> &levelHistory() const { return m_levelHistory; }
    [[nodiscard]] qint64 recordElapsedMs() const { return m_recordElapsedMs; }
    [[nodiscard]] bool startingTake() const { return m_startingTake; }
    // A failed step is kept for recover() to run again (phase network).
    [[nodiscard]] bool hasRetryAction() const { return bool(m_retryAction); }
    [[nodiscard]] bool continuing() const { return m_continuing; }
    [[nodiscard]] bool confirmListening() const { return m_confirmListening; }
    [[nodiscard]] const std::optional<QDateTime> &confirmDeadline() const { return m_confirmDeadline; }
    [[nodiscard]] bool idleTimerActive() const { return m_idleTimer.isActive(); }

    // The guide's expression for the phase.
    [[nodiscard]] Mood mood() const;
    // The active child exists and is in the younger age bucket.
    [[nodiscard]] bool younger() const;
    // The page on show (revealed, redraw) or the page being told.
    [[nodiscard]] int pageNumber() const;
    [[nodiscard]] int maxPages() const { return m_draft->isMini ? kMaxMiniPages : kMaxPages; }
    [[nodiscard]] bool canFinish() const;
    [[nodiscard]] bool readyToName() const;
    // The next page is the last one.
    [[nodiscard]] bool isWrapPageNext() const;
    [[nodiscard]] bool canExpandMini() const;
    [[nodiscard]] bool showMicCoach() const;
    // Whether page may still be redrawn (fewer than two redraws, not taken over from a fork).
    [[nodiscard]] bool mayRedraw(const StoryPage &page) const;

    // Disposed, leaving, in conflict, or the draft was moved on elsewhere.
    [[nodiscard]] bool editingStopped() const;

    // The only place the phase changes: closes the confirm window and the
    // filler lines where the new phase has none, clears the hint, persists
    // the draft step it implies, and notifies. It never speaks.
    void set(StoryPhase phase, const QString &prompt);
    // Cancels the idle, take, drawing and confirm timers and the filler lines.
    void cancelTimers();

    // =====================================================================
    // Speech queue (story_controller_speech.cpp)
    // =====================================================================

    // The visit's speech queue, made on first use.
    [[nodiscard]] StoryNarration &narration();
    // Queues the narrator saying text; the completion fires when it was said or skipped.
    Completion say(const QString &text);
    // Queues any speaking action (see StoryNarration::speak).
    Completion speak(std::function<QCoro::Task<>()> action, std::function<bool()> valid = {});

    // =====================================================================
    // Start, resume, conflict and exit (story_controller_session.cpp)
    // =====================================================================

    static const QString kMicSettingsDestination;  // "mic-settings"

    // Starts or resumes the story from the draft's resume stage. Once per controller.
    void begin(bool resuming);
    // Before begin(): the fields the first frame shows, without speaking,
    // persisting or notifying.
    void previewResume();
    // Saves and leaves with one exit (ExitHome when none is given). Runs once;
    // a failed save keeps the visit going with a hint instead.
    QCoro::Task<> persistAndExit(std::optional<StoryExit> exit = std::nullopt);
    // Leaves to the parent gate for the microphone settings.
    QCoro::Task<> askParent();
    // Retries after failed or network.
    void recover();
    // Repeats the current line (the guide bubble's replay control).
    void replayPrompt();
    // Ends the controller; safe to call more than once.
    void dispose();

    // Shows question in ready and speaks line (or the question), then starts the idle timer.
    void toReady(const QString &question, std::optional<StorySeed> opening = std::nullopt,
                 std::optional<QString> spokenLine = std::nullopt);
    // Says line, then (still in ready) starts the idle timer that opens the idea cards.
    QCoro::Task<> speakThenIdle(QString line);
    // Watches AppState for a newer version of the draft made on another device.
    void checkRemoteDraft();
    // Stops everything and shows the conflict lines; editing stays stopped.
    void showDraftConflict();

    // =====================================================================
    // Drawing, reveal, redraw and review (story_controller_drawing.cpp), naming
    // (story_controller_naming.cpp)
    // =====================================================================

    // Public operations of the screen's dock and title cards.
    void requestRedraw();
    QCoro::Task<> redrawWithVoice();
    void redrawDirect(std::optional<QString> note = std::nullopt);
    void openReview(bool resuming = false);
    void closeReview();
    QCoro::Task<> nextPage();
    void finishStory();
    QCoro::Task<> expandMiniBook();
    void readTitles();
    QCoro::Task<> chooseTitle(QString title);
    void retryCompletion();
    void backToNaming();

    // Used by the other parts of the controller.
    void drawCurrent(bool resuming = false);
    void onDrawFailed(bool network);
    void commitNew(const DrawnPage &drawn, const QString &sentText);
    void reveal(const QString &comment);
    void startDrawTimer(int generation);
    void handleRedrawNote(RecordingResult take);
    void toNaming(bool resuming = false);
    QCoro::Task<> loadTitles(std::optional<QString> excluded = std::nullopt);
    void stopReadingTitles();
    void showCompletionRetry();

    // =====================================================================
    // Idea cards and story seeds (story_controller_ideas.cpp)
    // =====================================================================

    // The cards to show now (suggested cards without refused ones, else the refill).
    [[nodiscard]] QList<StoryIdea> ideaCards() const;
    [[nodiscard]] bool showPictureIdeas() const;
    [[nodiscard]] bool showStorySeeds() const;
    [[nodiscard]] QList<StorySeed> visibleSeeds() const;
    QCoro::Task<> showIdeas();
    void pickIdea(const QString &title);
    QCoro::Task<> chooseStorySeed(StorySeed seed);
    void rotateStorySeeds();

    void toIdeas(std::optional<QString> message = std::nullopt, bool resuming = false);
    void showMiniChoices(bool resuming = false);
    void readIdeas();
    void stopReadingIdeas();
    [[nodiscard]] QList<StoryIdea> suggestedCards() const;
    void rejectIdea(const QString &pageText);
    QCoro::Task<> refillIdeas();

    // =====================================================================
    // Recording (story_controller_recording.cpp) and spoken confirmation
    // (story_controller_confirm.cpp)
    // =====================================================================

    // Starts a take of an answer, or of a spoken title (the microphone control).
    QCoro::Task<> startRecording(bool forTitle = false);
    // Ends the running take; the stop control passes manual.
    QCoro::Task<> stopRecording(bool manual = false);
    // Accepts the read-back sentence (the yes control in confirming).
    void confirmTranscript();
    // Records the answer again.
    QCoro::Task<> redo();
    // 0 until speech was heard in the take, then the share of the 5 s of
    // silence that end it.
    [[nodiscard]] double silenceProgress() const;

    // Shows the read-back of text and (unless resuming) opens the confirm window.
    void toConfirm(const QString &text, std::optional<QString> ack = std::nullopt, bool countSpoken = true,
                   bool resuming = false);
    // Stores text as the pending page and starts the drawing.
    void saveAndDraw(const QString &text, bool fromIdea = false);
    // Closes the confirm window, stopping and discarding its take.
    QCoro::Task<> cancelConfirmListen();
    // Discards every earlier take of a multi-part answer.
    void discardSegments();

signals:
    // Something the screen shows changed. Never emitted after dispose().
    void changed();
    // The exit stream: at most one exit per controller.
    void exits(const StoryExit &exit);

private:
    friend class StoryNarration;

    // Emits changed() unless disposed.
    void notify();
    // Only the speech queue sets and clears the speaking flag.
    void setSpeaking(bool speaking);
    // A line spoken outside a phase change (filler, read-out) becomes the bubble's text.
    void showLine(const QString &line);
    // The draft step a phase implies, if any.
    [[nodiscard]] std::optional<DraftStep> draftStepFor(StoryPhase phase) const;
    [[nodiscard]] int forkPrefixPages() const;
    // The guide's name for the active child's theme.
    [[nodiscard]] QString partnerName() const;

    // ---- session
    void beginReadyStage(bool resuming);
    // Stops the recorder and discards its take without waiting.
    void dropRunningTake();

    // ---- ideas
    [[nodiscard]] static QList<StoryIdea> builtInDefaultIdeas();
    QCoro::Task<> fetchIdeas(int generation);
    QCoro::Task<> readIdeasNow();

    // ---- drawing
    QCoro::Task<> drawCurrentNow(bool resuming);
    QCoro::Task<> narrateRevealed();
    QCoro::Task<> redrawNow(std::optional<QString> note);
    QCoro::Task<> handleRedrawNoteNow(RecordingResult take);
    [[nodiscard]] bool mayReadTitles() const;
    QCoro::Task<> readTitlesNow();
    void playRevealSound();

    // ---- recording
    QMetaObject::Connection subscribeLevels();
    void onLevel(double level);
    void onRecorderInterrupted();
    // Stops the running take and throws it away, with m_stoppingTake set
    // until the recorder has stopped.
    QCoro::Task<> stopRunningTake();
    QCoro::Task<> startTake(bool forTitle);
    void onTakeTick();
    QCoro::Task<> noSpeech();
    QCoro::Task<> recognize(RecordingResult take, bool title, QString question, bool continuation);
    QCoro::Task<> confirmSequence(int generation);
    QCoro::Task<> startConfirmListen(int generation);
    void onConfirmTick(int generation, qint64 windowMs);
    QCoro::Task<> finishConfirmListen(int generation, bool heard);
    void playMicSound(bool on);

    // ===== fields =====
    AppState *m_app;
    StoryBackend *m_backend;
    BookPtr m_draft;
    NarratorPort *m_narrator;
    RecorderPort *m_recorder;

    StoryPhase m_phase = StoryPhase::ready;
    QString m_prompt;
    std::optional<QString> m_hint;
    std::unique_ptr<StoryNarration> m_narration;
    bool m_speaking = false;
    std::optional<QString> m_pendingText;
    std::optional<QString> m_ideaPrefix;
    std::optional<QString> m_recordingId;
    std::optional<QString> m_rawTranscript;
    QString m_nextQuestion;
    std::optional<StoryPage> m_currentPage;
    int m_reviewIndex = 0;
    bool m_revealRestored = false;
    int m_revealCount = 0;
    int m_drawGeneration = 0;
    ClockTimer m_drawWatchdog;
    bool m_drawSlow = false;
    bool m_slowNoted = false;
    bool m_redrawing = false;
    bool m_voiceRedraw = false;
    std::optional<QString> m_redrawNote;
    QStringList m_titleOptions;
    std::optional<QString> m_readingTitle;
    int m_titleReadGeneration = 0;
    bool m_namingStarted = false;
    QList<StoryIdea> m_defaultIdeas;
    QSet<QString> m_rejectedIdeas;
    QList<StoryIdea> m_refilledIdeas;
    std::optional<QString> m_readingIdea;
    int m_ideaReadGeneration = 0;
    bool m_seedsDismissed = false;
    bool m_choosingSeed = false;
    int m_seedOffset = 0;
    ClockTimer m_idleTimer;
    int m_promptGeneration = 0;
    bool m_draftConflict = false;
    bool m_exiting = false;
    bool m_leftToShelf = false;
    bool m_left = false;  // an exit was announced: the narrator is the next screen's
    bool m_disposed = false;
    bool m_begun = false;  // begin() ran
    QMetaObject::Connection m_levelSubscription;
    QMetaObject::Connection m_interruptSubscription;
    QMetaObject::Connection m_remoteDraftWatch;
    VoiceActivity m_voiceActivity;
    QList<double> m_levelHistory;
    qint64 m_recordElapsedMs = 0;
    std::optional<QDateTime> m_takeStartedAt;
    ClockTimer m_recordTimer;
    bool m_startingTake = false;
    bool m_beginningTake = false;
    bool m_stoppingTake = false;
    std::optional<RecordingResult> m_lastTake;
    std::function<void()> m_retryAction;
    int m_missCount = 0;
    QList<RecordingResult> m_segments;
    int m_extraTakes = 0;
    std::optional<QString> m_partialText;
    bool m_continuing = false;
    bool m_confirmListening = false;
    bool m_confirmHeard = false;
    std::optional<QDateTime> m_confirmDeadline;
    ClockTimer m_confirmTimer;
    int m_confirmGeneration = 0;
};
