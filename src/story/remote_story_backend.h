#pragma once

#include "story/story_backend.h"

#include <QJsonObject>
#include <QPointer>

class Api;

// The story backend on the REST client: idea cards, titles, upload and
// transcription of takes, committing page texts, and drawing pages as server
// jobs that are posted and then polled. Backend failures of ideas and titles
// give fixed defaults; failures of drawing give PageFailed (network when the
// status is 0). Malformed replies throw JsonReadError. Keeps no state of its
// own: every operation stands alone.
class RemoteStoryBackend : public StoryBackend
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 1200;
    static constexpr int kPollLimitMs = 50000;
    // How long a finished page waits for its picture to reach the cache.
    static constexpr int kPictureWaitMs = 12000;
    // Takes that answer no page (title, change request, confirmation) are
    // uploaded under this page index and transcribed under page 1.
    static constexpr int kAuxiliaryUploadIndex = 9;
    static constexpr int kQuestionMaxLength = 60;

    // api is not owned; it outlives the services.
    explicit RemoteStoryBackend(Api *api, QObject *parent = nullptr);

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

    // "我的故事书", "晚安小故事".
    [[nodiscard]] static QStringList defaultTitles();
    // A page record of the backend; throws JsonReadError when "id",
    // "imageRevision" or "illustrationUrl" is missing or mistyped.
    [[nodiscard]] static DrawnPage pageFromJson(const QJsonObject &record);
    // The outcome of a job record; none while the job still runs.
    [[nodiscard]] static std::optional<PageOutcome> jobOutcome(const QJsonObject &record);

private:
    // The coroutines hold the client by their own guarded pointer, never by
    // this: a gone client is a network failure.
    static Api &client(const QPointer<Api> &api);
    static QCoro::Task<PageOutcome> submit(QPointer<Api> api, QString pageId, QJsonObject job);
    static QCoro::Task<PageOutcome> poll(QPointer<Api> api, QString jobId);

    QPointer<Api> m_api;
};
