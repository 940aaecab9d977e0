/*
 * Carries out the story-making steps through backend requests: ideas and titles, the transcription
 * of a take, and the drawing of a page. drawPage() commits the page first and then, like redraw(),
 * hands a job to submit(), which polls until the job has an outcome and gives the finished picture
 * a limited time to reach the cache. Requests go through client(), which reports a vanished Api as
 * a network error, so the usual handlers cover it. An ApiError turns into default ideas or titles,
 * or into a PageFailed for a page, while transcribe() passes it on to its caller.
 */
#include "story/remote_story_backend.h"

#include "base/clock.h"
#include "base/deadline.h"
#include "base/json_reader.h"
#include "core/media_cache.h"
#include "data/api.h"

#include <QFile>
#include <QJsonArray>

namespace {

// Brings a drawn page's picture into the picture cache, which answers none
// on a failure: the picture is loaded again when shown.
QCoro::Task<> cachePicture(QString url)
{
    auto fetched = MediaCache::fetch(std::move(url));
    (void)co_await std::move(fetched);
}

// Deletes a take's file; failures are ignored (the temporary folder is
// emptied by the system anyway).
void cleanup(const std::optional<QString> &path)
{
    if (path && !path->isEmpty())
        QFile::remove(*path);
}

// The first flag set wins, in the order title, redraw note, confirmation; with none set the take
// is speech for a page.
QString purposeOf(const TranscribeOptions &options)
{
    if (options.forTitle)
        return QStringLiteral("title");
    if (options.forRedrawNote)
        return QStringLiteral("redrawNote");
    if (options.forConfirm)
        return QStringLiteral("confirm");
    return QStringLiteral("page");
}

// A missing value, one that is not text and an unknown word all read as none, so a reply without
// an intent is not an error.
ConfirmIntent intentOf(const QJsonValue &value)
{
    const QString intent = value.toString();
    if (intent == QLatin1String("yes"))
        return ConfirmIntent::yes;
    if (intent == QLatin1String("no"))
        return ConfirmIntent::no;
    if (intent == QLatin1String("content"))
        return ConfirmIntent::content;
    return ConfirmIntent::none;
}

// One bad card rejects the whole reply, and so does a reply that is not an object, since it then
// has no list. An empty list is accepted and gives no cards.
QList<StoryIdea> strictIdeas(const QJsonValue &reply)
{
    const QJsonValue ideas = reply.toObject().value(QLatin1String("ideas"));
    if (!ideas.isArray())
        throw JsonReadError(QStringLiteral("ideas reply: \"ideas\" is not a list"));
    QList<StoryIdea> cards;
    for (const QJsonValue &entry : ideas.toArray()) {
        const QJsonObject card = entry.toObject();
        const QJsonValue emoji = card.value(QLatin1String("emoji"));
        const QJsonValue title = card.value(QLatin1String("title"));
        if (!emoji.isString() || !title.isString())
            throw JsonReadError(QStringLiteral("ideas reply: a card without a text emoji and title"));
        cards.append(StoryIdea{emoji.toString(), title.toString()});
    }
    return cards;
}

// The first max UTF-16 units of text, one fewer when the cut would split a
// surrogate pair (half a character is not text the backend can read).
QString cutTo(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // With max 3 and a text of two letters and an emoji (4 units), the unit at index 2 is a high
    // surrogate, so the cut falls after 2. Needs max to be at least 1.
    const int end = text.at(max - 1).isHighSurrogate() ? max - 1 : max;
    return text.left(end);
}

// Status 0 stands for a backend that was not reached; any real status, such as 500, gives network
// = false.
PageFailed failureOf(const ApiError &error)
{
    return PageFailed{.network = error.status() == 0};
}

}  // namespace

RemoteStoryBackend::RemoteStoryBackend(Api *api, QObject *parent)
    : StoryBackend(parent)
    , m_api(api)
{}

// Call it inside the try block that handles ApiError, because it throws when the Api is gone. Use
// the reference at once and ask again after a co_await, as the Api may be destroyed while the
// coroutine is suspended.
Api &RemoteStoryBackend::client(const QPointer<Api> &api)
{
    if (!api)
        throw ApiError::networkUnavailable();
    return *api;
}

QString RemoteStoryBackend::firstQuestion() const
{
    return kFirstQuestion;
}

QString RemoteStoryBackend::closingQuestion() const
{
    return QStringLiteral("最后，故事里的主角说了什么？");
}

QStringList RemoteStoryBackend::defaultTitles()
{
    return {QStringLiteral("我的故事书"), QStringLiteral("晚安小故事")};
}

QCoro::Task<QList<StoryIdea>> RemoteStoryBackend::ideas(BookPtr book, int pageIndex)
{
    const QPointer<Api> api = m_api;
    QJsonValue reply;
    try {
        auto request = client(api).draftIdeas(book->id, pageIndex);
        reply = co_await std::move(request);
    } catch (const ApiError &) {
        // Any API failure, being offline included, still gives the child cards to choose from.
        co_return defaultIdeas();
    }
    // Read outside the try block: a malformed reply reaches the caller as an error instead of
    // being hidden behind the default cards.
    co_return strictIdeas(reply);
}

QCoro::Task<void> RemoteStoryBackend::ideaUsed(BookPtr book)
{
    const QPointer<Api> api = m_api;
    try {
        auto request = client(api).ideaUsed(book->id, QJsonObject());
        co_await std::move(request);
    } catch (const ApiError &) {
        // A lost report changes nothing the child sees.
    }
}

QCoro::Task<QStringList> RemoteStoryBackend::titles(BookPtr book)
{
    const QPointer<Api> api = m_api;
    QJsonValue reply;
    try {
        auto request = client(api).draftTitles(book->id);
        reply = co_await std::move(request);
    } catch (const ApiError &) {
        co_return defaultTitles();
    }
    // As in ideas(), only a failed request falls back to the defaults; a reply of the wrong shape
    // is not covered by them.
    co_return JsonReader(reply.toObject(), "titles reply").stringList("titles");
}

QCoro::Task<bool> RemoteStoryBackend::titleAllowed(QString)
{
    // A refused title is reported when the book is finished.
    co_return true;
}

QCoro::Task<Transcript> RemoteStoryBackend::transcribe(BookPtr book, RecordingResult take, int pageIndex,
                                                       TranscribeOptions options)
{
    // Auxiliary takes are the ones that are not page text: a title, a redraw note or a
    // confirmation.
    const bool auxiliary = options.forTitle || options.forRedrawNote || options.forConfirm;
    // Nothing to hear means no request at all: the answer is an empty transcript with confidence
    // 0, and the file is still removed unless the caller keeps it.
    if (!take.path || !take.hasSpeech) {
        if (!options.keepFile)
            cleanup(take.path);
        co_return Transcript(QString(), 0);
    }

    const QPointer<Api> api = m_api;
    std::optional<Transcript> transcript;
    try {
        // An auxiliary take goes up under a fixed index, and is transcribed with pageIndex 1
        // below, whatever page the caller passed; purpose tells the backend what it is.
        auto upload = client(api).uploadRecording(book->id, auxiliary ? kAuxiliaryUploadIndex : pageIndex, *take.path);
        const QJsonObject uploaded = co_await std::move(upload);
        const QString recordingId = JsonReader(uploaded, "recording upload").requiredString("recordingId");

        QJsonObject body;
        body.insert(QLatin1String("recordingId"), recordingId);
        body.insert(QLatin1String("pageIndex"), auxiliary ? 1 : pageIndex);
        body.insert(QLatin1String("purpose"), purposeOf(options));
        // The text before the take helps only when the speech continues a page, so an auxiliary
        // take sends no hint even if a prefix was given.
        if (options.prefix && !auxiliary)
            body.insert(QLatin1String("hint"), *options.prefix);
        if (options.question && !options.question->isEmpty())
            body.insert(QLatin1String("question"), cutTo(*options.question, kQuestionMaxLength));
        auto request = client(api).transcribe(book->id, body);
        const QJsonValue answer = co_await std::move(request);
        const QJsonObject reply = answer.toObject();

        const JsonReader r(reply, "transcription");
        const QJsonValue complete = reply.value(QLatin1String("complete"));
        TranscriptExtras extras;
        extras.ack = r.optionalString("ack");
        extras.raw = r.optionalString("raw");
        // Only a page take hands its upload id back; drawPage() accepts such an id to send along
        // with the page.
        if (!auxiliary)
            extras.recordingId = recordingId;
        // Only an explicit false marks the speech as unfinished; a missing field, null or the text
        // "false" counts as complete.
        extras.complete = !(complete.isBool() && !complete.toBool());
        extras.intent = intentOf(reply.value(QLatin1String("intent")));
        transcript.emplace(r.string("text"), r.number("confidence", 0), std::move(extras));
    } catch (...) {
        // This covers unreadable replies as well as failed requests. The file is deleted on
        // failure too, so a caller that wants to try the same take again must set keepFile.
        if (!options.keepFile)
            cleanup(take.path);
        throw;
    }
    if (!options.keepFile)
        cleanup(take.path);
    // Always filled here: the try block either set it or left by the rethrow.
    co_return std::move(*transcript);
}

// Works in two steps: the page's text is stored under its number, then an illustration job is
// submitted for the id and revision that the reply gives. If the reply says the page is already
// committed, it holds the drawn page itself and no job is made.
QCoro::Task<PageOutcome> RemoteStoryBackend::drawPage(BookPtr book, int pageNumber, std::optional<QString> raw,
                                                      std::optional<QString> recordingId, QString text)
{
    QJsonObject body;
    body.insert(QLatin1String("text"), text);
    body.insert(QLatin1String("reconcileCommitted"), true);
    if (book->pendingFromIdea)
        body.insert(QLatin1String("fromIdea"), true);
    if (recordingId)
        body.insert(QLatin1String("recordingId"), *recordingId);
    if (raw)
        body.insert(QLatin1String("rawTranscript"), *raw);

    // The same copy serves submit() after the wait, without going back to the member.
    const QPointer<Api> api = m_api;
    QJsonObject reply;
    std::optional<PageFailed> failed;
    try {
        auto request = client(api).putDraftPage(book->id, pageNumber, body);
        const QJsonValue answer = co_await std::move(request);
        reply = answer.toObject();
    } catch (const ApiError &error) {
        failed = failureOf(error);
    }
    if (failed)
        co_return *failed;

    // Another device (or an earlier try) already drew this page.
    if (reply.value(QLatin1String("committed")).toBool(false) && reply.value(QLatin1String("committed")).isBool())
        co_return PageDone{.page = pageFromJson(reply)};

    const JsonReader r(reply, "page commit");
    const QString pageId = r.requiredString("id");
    const int revision = r.requiredInt("revision");
    QJsonObject job;
    job.insert(QLatin1String("kind"), QStringLiteral("illustrate"));
    job.insert(QLatin1String("revision"), revision);
    // Built from the page and its revision alone, for example "p7#2", so sending the same job
    // twice repeats the key and the backend can recognise it, while a new revision gets a new key.
    job.insert(QLatin1String("idempotencyKey"), pageId + QLatin1Char('#') + QString::number(revision));
    auto submitted = submit(api, pageId, job);
    co_return co_await std::move(submitted);
}

QCoro::Task<PageOutcome> RemoteStoryBackend::redraw(std::optional<QString> note, StoryPage page)
{
    // Asks for the revision after the one the caller holds: page p7 at rev 3 gives revision 4 and
    // the key "redraw-p7-4". Trying again with the same page value repeats that key; the page must
    // be replaced by the drawn one before another redraw gets a new key.
    const int revision = page.rev + 1;
    QJsonObject job;
    job.insert(QLatin1String("kind"), QStringLiteral("redraw"));
    job.insert(QLatin1String("revision"), revision);
    job.insert(QLatin1String("idempotencyKey"),
               QStringLiteral("redraw-") + page.id + QLatin1Char('-') + QString::number(revision));
    if (note)
        job.insert(QLatin1String("note"), *note);
    auto submitted = submit(m_api, page.id, job);
    co_return co_await std::move(submitted);
}

// Shared end of drawPage() and redraw(). The reply to the submission may already be final;
// otherwise its id is polled. An ApiError from either request becomes a PageFailed here, but other
// exceptions pass through.
QCoro::Task<PageOutcome> RemoteStoryBackend::submit(QPointer<Api> api, QString pageId, QJsonObject job)
{
    std::optional<PageOutcome> outcome;
    std::optional<PageFailed> failed;
    try {
        auto request = client(api).submitPageJob(pageId, job);
        const QJsonValue answer = co_await std::move(request);
        const QJsonObject reply = answer.toObject();
        outcome = jobOutcome(reply);
        if (!outcome) {
            auto polled = poll(api, JsonReader(reply, "job").requiredString("id"));
            outcome = co_await std::move(polled);
        }
    } catch (const ApiError &error) {
        failed = failureOf(error);
    }
    if (failed)
        co_return *failed;

    // Only a finished page with a web address is fetched ahead (the prefix matches https too). The
    // wait is limited and its result unused, so a slow or failed picture does not turn a drawn
    // page into a failure.
    if (const auto *done = std::get_if<PageDone>(&*outcome);
        done && done->page.illustrationUrl.startsWith(QLatin1String("http"))) {
        auto picture = waitAtMost(cachePicture(done->page.illustrationUrl), kPictureWaitMs, "caching a drawn page");
        co_await std::move(picture);
    }
    co_return std::move(*outcome);
}

QCoro::Task<PageOutcome> RemoteStoryBackend::poll(QPointer<Api> api, QString jobId)
{
    // Monotonic time, so a change of the device's date neither ends the polling early nor prolongs
    // it.
    const qint64 deadline = Clock::instance().monotonicMs() + kPollLimitMs;
    for (;;) {
        // Checked before each pause, so the last request may still go out up to one interval after
        // the limit. Running out of time is not reported as a network failure.
        if (Clock::instance().monotonicMs() >= deadline)
            co_return PageFailed{.network = false};
        // The pause comes first because submit() has just read the job's state.
        co_await Clock::instance().delay(kPollIntervalMs);
        QJsonValue reply;
        bool unreachable = false;
        try {
            auto request = client(api).job(jobId);
            reply = co_await std::move(request);
        } catch (const ApiError &error) {
            // The backend answered with an error: submit() catches it and reports a failure with
            // network = false.
            if (error.status() != 0)
                throw;
            unreachable = true;
        }
        // One unreachable poll ends the waiting; it is not tried again here, although the job may
        // go on at the backend.
        if (unreachable)
            co_return PageFailed{.network = true};
        if (std::optional<PageOutcome> outcome = jobOutcome(reply.toObject()))
            co_return std::move(*outcome);
    }
}

// No value means the job is still going. A missing or unknown stage counts as that too, so poll()
// keeps asking until its time limit.
std::optional<PageOutcome> RemoteStoryBackend::jobOutcome(const QJsonObject &record)
{
    const JsonReader r(record, "job");
    const QString stage = record.value(QLatin1String("stage")).toString();
    if (stage == QLatin1String("done")) {
        // A finished job must bring its page; one without it is a malformed reply, not a failed
        // drawing.
        const std::optional<QJsonObject> page = r.optionalObject("page");
        if (!page)
            r.fail("page", "an object");
        return PageDone{.page = pageFromJson(*page)};
    }
    if (stage == QLatin1String("rejected"))
        return PageRejected{.redirect = r.string("redirect", kRejectedRedirect)};
    // A stale job ends like a failed one. Only the category "network" sets the flag; a missing
    // category leaves it false.
    if (stage == QLatin1String("failed") || stage == QLatin1String("stale"))
        return PageFailed{.network = record.value(QLatin1String("errorCategory")).toString()
                                     == QLatin1String("network")};
    return std::nullopt;
}

// Reads both forms of a drawn page: the commit reply itself when the page was already there, and
// the page object inside a finished job. The id, image revision and picture address must be
// present, while text and narration may be absent.
DrawnPage RemoteStoryBackend::pageFromJson(const QJsonObject &record)
{
    const JsonReader r(record, "page");
    DrawnPage page;
    page.text = r.optionalString("text");
    page.id = r.requiredString("id");
    page.imageRevision = r.requiredInt("imageRevision");
    page.illustrationUrl = r.requiredString("illustrationUrl");
    // The guide still has something to say when the backend sends no comment.
    page.comment = r.string("comment", QStringLiteral("画好了！"));
    page.nextQuestion = r.string("nextQuestion");
    page.nextIdeas = storyIdeasFromApi(record.value(QLatin1String("nextIdeas")));
    page.narrationUrl = r.optionalString("narrationUrl");
    page.characterTimings = r.intList("characterTimings");
    return page;
}
