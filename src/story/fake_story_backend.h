#pragma once

#include "story/story_backend.h"

#include <QPointer>

class AppState;

// The story backend of the demonstration mode: a built-in story about a
// little rabbit who climbs to the moon (or the chosen seed's sentences), the
// pictures among the application's own assets, and simulated delays on the
// project clock. AppState::online() false makes transcription and drawing fail
// as if the network were lost.
class FakeStoryBackend : public StoryBackend
{
    Q_OBJECT
public:
    static constexpr int kTranscribeDelayMs = 900;
    static constexpr int kCommitDelayMs = 500;
    static constexpr int kDrawDelayMs = 3400;

    static const QString kOfflineMessage;  // "模拟识别网络断开"

    // app is not owned; it outlives the services.
    explicit FakeStoryBackend(AppState *app, QObject *parent = nullptr);

    [[nodiscard]] QString firstQuestion() const override;
    [[nodiscard]] QString closingQuestion() const override;
    QCoro::Task<QList<StoryIdea>> ideas(BookPtr book, int pageIndex) override;
    QCoro::Task<void> ideaUsed(BookPtr book) override;
    QCoro::Task<QStringList> titles(BookPtr book) override;
    QCoro::Task<bool> titleAllowed(QString title) override;
    QCoro::Task<Transcript> transcribe(BookPtr book, RecordingResult take, int pageIndex,
                                       TranscribeOptions options = {}) override;
    QCoro::Task<PageOutcome> drawPage(BookPtr book, int pageNumber, std::optional<QString> raw,
                                      std::optional<QString> recordingId, QString text) override;
    QCoro::Task<PageOutcome> redraw(std::optional<QString> note, StoryPage page) override;

    // The picture key for a text at a picture revision.
    [[nodiscard]] static QString pick(const QString &text, int revision);
    // The sentence the child is "heard" saying for a page (1-based) of book.
    [[nodiscard]] static QString sentenceHeard(const Book &book, int pageIndex);
    [[nodiscard]] static bool hasForbiddenWord(const QString &text);

protected:
    // Read after every simulated delay. A gone state counts as offline.
    [[nodiscard]] virtual bool online() const;

private:
    // The drawing delay; PageFailed (network) when offline afterwards.
    QCoro::Task<std::optional<PageOutcome>> drawingDelay();

    QPointer<AppState> m_app;
};
