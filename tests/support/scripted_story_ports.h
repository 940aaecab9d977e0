#pragma once

#include "base/one_shot.h"
#include "story/services.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Story ports whose answers a test scripts, and which record what they were
// asked. Each completes at once unless told to hold, so a test decides when
// the guide stops speaking or a drawing arrives.

// A voice that records every line. With hold set, each line keeps speaking
// until finishLine() or stop(); otherwise it ends at once. A line started
// over a held one leaves that one waiting. Destroyed, it ends every line it
// still holds, as the real narrator ends its playback.
class ScriptedNarrator : public NarratorPort
{
public:
    ~ScriptedNarrator() override;

    QCoro::Task<> speak(QString text, Progress onProgress = {}) override;
    QCoro::Task<> play(std::optional<QString> url, QString text, QList<int> characterTimings,
                       PlayOptions options = {}) override;
    QCoro::Task<> warm(QStringList lines) override;
    void stop() override;

    // Ends the line being spoken.
    void finishLine();
    // Reports characters spoken to the running play()'s progress callback.
    void reportProgress(int spokenNow);
    [[nodiscard]] bool lineRunning() const { return m_current.has_value(); }

    bool hold = false;
    // The next speak() or play() fails (at once when failAtOnce, else when it ends).
    bool failNext = false;
    bool failAtOnce = false;
    QStringList spoken;  // every line started, in order (play() records its text)
    QList<std::optional<QString>> playedUrls;
    QList<std::optional<double>> playedSpeeds;  // the speed of every play()
    QList<QStringList> warmed;                  // every warm() call
    int stops = 0;

private:
    QCoro::Task<> say(QString text);
    std::optional<Completion> m_current;
    QList<Completion> m_held;  // every line still held, m_current among them
    Progress m_progress;
};

// A microphone that records what it was asked; stop() answers the scripted take.
class ScriptedRecorder : public RecorderPort
{
public:
    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<> start() override;
    QCoro::Task<RecordingResult> stop() override;
    void discard(RecordingResult take) override;
    QCoro::Task<RecordingResult> join(QList<RecordingResult> takes) override;

    bool permission = true;
    bool failStart = false;
    RecordingResult nextTake{QStringLiteral("take-1"), std::chrono::milliseconds(3000), true, std::nullopt};
    int starts = 0;
    int stopsCount = 0;
    QList<RecordingResult> discarded;
    QList<QList<RecordingResult>> joined;

    // Delivers one input level to the controller's subscription.
    void level(double value) { emit levels(value); }
    // The running take stops listening, as when the microphone goes away.
    void interrupt() { emit interrupted(); }
};

// A backend with fixed questions; everything else answers its script.
// Destroyed with drawings waiting, it ends each of them as a failure of the
// network, as the demonstration backend does.
class ScriptedStoryBackend : public StoryBackend
{
public:
    ~ScriptedStoryBackend() override;

    [[nodiscard]] QString firstQuestion() const override;
    [[nodiscard]] QString closingQuestion() const override;
    QCoro::Task<QList<StoryIdea>> ideas(BookPtr book, int pageIndex) override;
    QCoro::Task<> ideaUsed(BookPtr book) override;
    QCoro::Task<QStringList> titles(BookPtr book) override;
    QCoro::Task<bool> titleAllowed(QString title) override;
    QCoro::Task<Transcript> transcribe(BookPtr book, RecordingResult take, int pageIndex,
                                       TranscribeOptions options = {}) override;
    QCoro::Task<PageOutcome> drawPage(BookPtr book, int pageNumber, std::optional<QString> raw,
                                      std::optional<QString> recordingId, QString text) override;
    QCoro::Task<PageOutcome> redraw(std::optional<QString> note, StoryPage page) override;

    // Completes the oldest waiting drawPage() or redraw() with outcome.
    void answerDrawing(PageOutcome outcome);
    [[nodiscard]] int drawingsWaiting() const { return int(m_drawReleases.size()); }
    [[nodiscard]] static PageOutcome donePage(const QString &id, const QString &text,
                                              const QString &comment = QString());

    struct Transcription
    {
        RecordingResult take;
        int pageIndex = 0;
        TranscribeOptions options;
        QByteArray file;  // the take's file as it was sent, when it had one
    };
    struct Drawing
    {
        int pageNumber = 0;
        QString text;
    };

    QString closing = QStringLiteral("最后怎么样了？");
    QList<StoryIdea> ideaList;
    QList<int> ideaRequests;
    int ideasUsed = 0;
    QStringList titleList;
    QStringList refusedTitles;
    // Answers of transcribe(), in order; with none left it fails as a network error.
    QList<Transcript> transcripts;
    QList<Transcription> transcribed;
    QList<Drawing> drawn;
    QStringList redrawNotes;

private:
    // The answer a waiting drawing resumes with; none when the backend is gone.
    using DrawRelease = OneShot<std::optional<PageOutcome>>;
    static QCoro::Task<PageOutcome> awaitDrawing(DrawRelease release);

    QList<DrawRelease> m_drawReleases;
    QList<PageOutcome> m_outcomes;
};
