// The remote story backend against the fake backend: requests and bodies,
// replies read into values, failures turned into defaults and outcomes, and
// job polling on the fake clock. Then against the fake family's story
// service: a page heard, drawn and drawn again, and what the service refuses.
#include "base/json_reader.h"
#include "core/media_cache.h"
#include "data/api.h"
#include "data/models.h"
#include "data/story_seed.h"
#include "story/remote_story_backend.h"

#include "fake_backend.h"
#include "fake_book_server.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_listen_server.h"
#include "fake_story_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_remote_story_backend {

namespace {

// A task that runs while the test goes on. The outcome and the value sit behind shared pointers,
// so the capturing coroutine and every copy or move of Started refer to the same objects. Read
// value only once done() is true; it stays empty if the task raised.
template<typename T>
struct Started
{
    std::shared_ptr<TaskOutcome> out = std::make_shared<TaskOutcome>();
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    QCoro::Task<> runner;

    // Runs the event loop for real milliseconds and does not move the fake clock. Tests also call
    // it with a short time and expect false, to show that a task is still waiting.
    bool wait(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return out->done; }, timeoutMs);
    }
    [[nodiscard]] bool done() const { return out->done; }
};

// Begins the task and hands it back at once, for tests that have to move the fake clock or look at
// the server's requests before the task can end.
template<typename T>
Started<T> start(QCoro::Task<T> task)
{
    Started<T> started;
    started.runner = task_outcome_detail::capture(std::move(task), started.out, started.value);
    return started;
}

// A page as a committed page or a finished job carries it. The comment and the timings are null on
// purpose, so that the values filled in for them can be checked. The default picture is a plain
// name and not a URL, so a test that counts requests sees none for the picture.
QJsonObject pageRecord(const QString &id, int revision, const QString &picture = QStringLiteral("forest"))
{
    return QJsonObject{
        {"text", "有一天，小兔子望着月亮。"},
        {"id", id},
        {"imageRevision", revision},
        {"illustrationUrl", picture},
        {"comment", QJsonValue::Null},
        {"nextQuestion", "小兔子怎么去月亮？"},
        {"nextIdeas", QJsonArray{QJsonObject{{"emoji", "🚀"}, {"title", "坐火箭"}}}},
        {"narrationUrl", "https://cdn.example/n.mp3"},
        {"characterTimings", QJsonValue::Null},
    };
}

// The id and the stage go in last and win over the same keys in extra. The fixed id is the one
// that polls ask for under /jobs/job-1.
QJsonObject job(const QString &stage, const QJsonObject &extra = {})
{
    QJsonObject record = extra;
    record.insert("id", "job-1");
    record.insert("stage", stage);
    return record;
}

// The id has to match the /drafts/draft-1/... paths that the tests serve. Each call makes a new
// book, so a flag set on one does not reach the next.
BookPtr draft()
{
    auto book = std::make_shared<Book>();
    book->id = QStringLiteral("draft-1");
    return book;
}

}  // namespace

// Each test starts against m_server, a bare fake that answers only what the test sets up. Tests of
// whole stories call useStoryService() first, which moves the client and the backend over to
// m_story, a service that keeps books, takes and jobs of its own.
class TestRemoteStoryBackend : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<RemoteStoryBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QNetworkAccessManager> m_network;

    // A take with speech in a file of its own.
    RecordingResult take(bool speech = true)
    {
        // The name comes from the fake clock, so takes made without moving the clock share one
        // path, and the later one replaces the bytes of the earlier.
        const QString path = m_dir->filePath(QStringLiteral("take-%1.wav").arg(m_clock->monotonicMs()));
        QFile file(path);
        // QVERIFY returns from its function without a value, so it cannot be used in a helper that
        // has a result. qFatal ends the run instead.
        if (!file.open(QIODevice::WriteOnly) || file.write("RIFF....WAVE") < 0)
            qFatal("cannot write a take");
        return RecordingResult{.id = path,
                               .duration = std::chrono::milliseconds(2000),
                               .hasSpeech = speech,
                               .path = path};
    }

    // Hearing a take is two requests: the upload answers with a recording id, and the
    // transcription then names that id. Call this before the backend is asked, so that both
    // answers are ready.
    void serveTranscription(const QJsonObject &reply)
    {
        m_server->on("POST", "/drafts/draft-1/recordings", FakeReply::json(QJsonObject{{"recordingId", "r-9"}}));
        m_server->on("POST", "/drafts/draft-1/transcribe", FakeReply::json(reply));
    }

    // Replies finished so far on the clients that are being counted. When it equals the number of
    // requests the server has seen, nothing is on its way, which is how pollUntilDone knows that
    // it may move the clock.
    int m_finishedReplies = 0;

    // Runs a drawing until it ends, moving the clock one poll at a time and
    // only while no request is on its way.
    template<typename T>
    void pollUntilDone(Started<T> &task, int maxPolls = 60)
    {
        // The counts have to come from the server that the client talks to now, which is the
        // family's once useStoryService() has run.
        FakeBackend &server = m_story ? m_story->family.server() : *m_server;
        // 60 rounds are more than the 42 polls after which the backend gives up on a job, so a job
        // that never ends still finishes inside this loop.
        for (int i = 0; i < maxPolls && !task.done(); ++i) {
            // A watchdog, not a check: a retried request may leave the counts apart.
            (void)QTest::qWaitFor([&] { return task.done() || m_finishedReplies == server.requests().size(); }, 2000);
            if (task.done())
                break;
            // Moving the clock while a reply is under way would let time pass before the next poll
            // is scheduled, and the number of polls would no longer be exact. The wait that
            // follows holds until the new request has arrived; without it the next round could
            // find the old counts still equal and move the clock twice.
            m_clock->advance(RemoteStoryBackend::kPollIntervalMs);
            (void)QTest::qWaitFor([&] { return task.done() || server.requests().size() > m_finishedReplies; }, 2000);
        }
        // If the rounds ran out, the task gets five more seconds of real time with the clock
        // standing still, and then the test fails.
        QVERIFY(task.wait());
    }

    // The fake family's story service with a draft "d1" of child "c1" and a
    // finished book "b1" of three pages; the client and the backend talk to
    // it, signed in.
    struct StoryService
    {
        // The order of these members matters: books is built on family, and stories on both, so
        // each must be declared after what it refers to. They are destroyed in the reverse order.
        FakeFamilyBackend family;
        FakeBookServer books{family};
        FakeStoryServer stories{family, books};
        QString token = FakeFamilyBackend::makeToken(4102444800);
    };
    // Null until useStoryService() runs. pollUntilDone picks its server by this.
    std::unique_ptr<StoryService> m_story;

    // Call it at the start of a test, since it replaces the Api and the backend that init() made.
    // Tasks started on the old ones must not be running any more.
    void useStoryService()
    {
        m_story = std::make_unique<StoryService>();
        // The token is needed on both sides: the service has to accept it, and the client has to
        // send it. The signed-out row of storyServiceRefuses takes away only the client's half.
        m_story->family.acceptToken(m_story->token);
        m_story->books.addDraft(QStringLiteral("c1"), QStringLiteral("d1"), 0);
        m_story->books.addFinished(QStringLiteral("c1"), QStringLiteral("b1"), 3, QStringLiteral("月亮船"));
        // The backend holds a plain pointer to the Api, so it has to go before the Api is replaced
        // on the next line.
        m_backend.reset();
        m_api = std::make_unique<Api>(m_story->family.baseUrl());
        m_api->setToken(m_story->token);
        // The count is compared with the new server's list of requests, so it starts over together
        // with it.
        m_finishedReplies = 0;
        // Pictures and voices come through the cache's client: their replies count too.
        for (QNetworkAccessManager *client : {m_api->client(), m_network.get()})
            connect(client, &QNetworkAccessManager::finished, this, [this] { ++m_finishedReplies; });
        m_backend = std::make_unique<RemoteStoryBackend>(m_api.get());
    }

    // A spoken take: a WAV file of its own.
    RecordingResult spokenTake()
    {
        // take() has already written placeholder bytes to this path. Opening for writing cuts them
        // off, and a real wave takes their place, because the story service refuses the
        // placeholder as invalid audio.
        RecordingResult recorded = take();
        QFile file(*recorded.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(FakeListenServer::wave(1500)) < 0)
            qFatal("cannot write a take");
        return recorded;
    }

    // The counterpart of draft() for the story service: the id names the empty draft that
    // useStoryService() added.
    BookPtr storyDraft() const
    {
        auto book = std::make_shared<Book>();
        book->id = QStringLiteral("d1");
        return book;
    }

    // Reads what the service has stored and not what it replied, so a test can tell a page that
    // was saved from one that was only reported. A record without pages gives an empty array.
    QJsonArray serverPages(const QString &id) const
    {
        return m_story->books.record(id).value(QLatin1String("pages")).toArray();
    }

    // The body of a GET on the service (a picture, a voice), empty on failure.
    QByteArray fetched(const QString &url)
    {
        // Goes through m_network, whose replies are counted after useStoryService(), so the
        // server's list and m_finishedReplies grow together and a later pollUntilDone still works.
        std::unique_ptr<QNetworkReply> reply(m_network->get(QNetworkRequest(QUrl(url))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000) || reply->error() != QNetworkReply::NoError)
            return {};
        return reply->readAll();
    }

private slots:
    // Qt Test runs this and cleanup() around each test function and each data row, so no route,
    // request or file carries over. The clock is made first and dropped last, and the servers, the
    // Api and the backend live within its lifetime.
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_server = std::make_unique<FakeBackend>();
        m_api = std::make_unique<Api>(m_server->baseUrl());
        m_finishedReplies = 0;
        connect(m_api->client(), &QNetworkAccessManager::finished, this, [this] { ++m_finishedReplies; });
        m_backend = std::make_unique<RemoteStoryBackend>(m_api.get());
        m_dir = std::make_unique<QTemporaryDir>();
        m_network = std::make_unique<QNetworkAccessManager>();
        // The cache is configured through static calls and so outlives a test object's members. It
        // is pointed at this test's directory and client here, and cleanup() has to take both away
        // again.
        MediaCache::configureForTests(m_dir->filePath(QStringLiteral("media")), m_network.get());
    }

    void cleanup()
    {
        // Comes first, while the client and the directory that the cache was given still exist.
        MediaCache::configureForTests(QString(), nullptr);
        // The backend goes before the Api that it points to, and the Api before the servers it
        // talks to.
        m_backend.reset();
        m_api.reset();
        m_story.reset();
        m_server.reset();
        m_network.reset();
        m_dir.reset();
        m_clock.reset();
    }

    void questionsWithoutRequests()
    {
        QCOMPARE(m_backend->firstQuestion(), QStringLiteral("故事的主角是谁？"));
        QCOMPARE(m_backend->closingQuestion(), QStringLiteral("最后，故事里的主角说了什么？"));
        // Even a title about beating a monster to death is let through, and without a request:
        // this backend does not judge titles itself.
        QCOMPARE(runTaskFor(m_backend->titleAllowed(QStringLiteral("打死怪兽"))), std::optional(true));
        QVERIFY(m_server->requests().isEmpty());
    }

    void ideasAndTitles()
    {
        m_server->on("GET", "/drafts/draft-1/ideas",
                     FakeReply::json(
                         QJsonObject{{"ideas", QJsonArray{QJsonObject{{"emoji", "🐟"}, {"title", "钓鱼"}},
                                                          QJsonObject{{"emoji", "⛵"}, {"title", "开船"}}}}}));
        m_server->on("GET", "/drafts/draft-1/titles", FakeReply::json(QJsonObject{{"titles", QJsonArray{"月亮船"}}}));
        const auto ideas = runTaskFor(m_backend->ideas(draft(), 3));
        QCOMPARE(ideas, std::optional(QList<StoryIdea>{{"🐟", "钓鱼"}, {"⛵", "开船"}}));
        // Has to be read before the titles are asked for, since that request would then be the
        // last one.
        QCOMPARE(m_server->lastRequest().query.queryItemValue("pageIndex"), QStringLiteral("3"));
        QCOMPARE(runTaskFor(m_backend->titles(draft())), std::optional(QStringList{"月亮船"}));
    }

    // An error status is hidden from the caller here: cards and titles fall back to the built-in
    // ones, and reporting a used card succeeds although the server refused it. That report is sent
    // once and not repeated.
    void failuresGiveDefaults()
    {
        m_server->setErrorForPath("/drafts/draft-1/ideas", 500, QJsonObject{{"message", "boom"}});
        m_server->setErrorForPath("/drafts/draft-1/titles", 503, QJsonObject{{"message", "busy"}});
        m_server->setErrorForPath("/drafts/draft-1/ideas/used", 500, QJsonObject{{"message", "boom"}});
        QCOMPARE(runTaskFor(m_backend->ideas(draft(), 1)), std::optional(StoryBackend::defaultIdeas()));
        QCOMPARE(runTaskFor(m_backend->titles(draft())), std::optional(RemoteStoryBackend::defaultTitles()));
        QVERIFY(runTask(m_backend->ideaUsed(draft())).ok());
        QCOMPARE(m_server->requestsTo("POST", "/drafts/draft-1/ideas/used").size(), 1);
        QCOMPARE(m_server->lastRequest().json(), QJsonValue(QJsonObject()));
    }

    // A reply that arrives but has the wrong shape is treated differently from an error status.
    // The number in place of the emoji raises instead of giving the default cards, and it lands in
    // otherError because no HTTP error took place.
    void malformedIdeasRaise()
    {
        m_server->on("GET", "/drafts/draft-1/ideas",
                     FakeReply::json(QJsonObject{{"ideas", QJsonArray{QJsonObject{{"emoji", 1}, {"title", "x"}}}}}));
        TaskOutcome outcome;
        QVERIFY(!runTaskFor(m_backend->ideas(draft(), 1), &outcome));
        QVERIFY2(!outcome.otherError.isEmpty(), qPrintable(outcome.describe()));
    }

    // The test asks for page 4 in each row. Only a page take keeps that number; the other purposes
    // are uploaded under index 9 and transcribed under index 1.
    void transcribeRequests_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<int>("uploadIndex");
        QTest::addColumn<int>("pageIndex");
        QTest::newRow("page") << "page" << 4 << 4;
        QTest::newRow("title") << "title" << 9 << 1;
        QTest::newRow("redraw note") << "redrawNote" << 9 << 1;
        QTest::newRow("confirm") << "confirm" << 9 << 1;
    }
    void transcribeRequests()
    {
        QFETCH(QString, purpose);
        QFETCH(int, uploadIndex);
        QFETCH(int, pageIndex);
        serveTranscription(QJsonObject{
            {"intent", "yes"}, {"text", "对"}, {"confidence", 0.8}, {"raw", "嗯对"}, {"ack", QJsonValue::Null}});
        TranscribeOptions options;
        // At most one of these flags is set in a row. In the "page" row all three stay false,
        // which makes it the purpose without a flag.
        options.forTitle = purpose == "title";
        options.forRedrawNote = purpose == "redrawNote";
        options.forConfirm = purpose == "confirm";
        options.prefix = QStringLiteral("坐火箭");
        // One character more than is sent. The body below is expected to hold the first 60.
        options.question = QString(61, QChar(u'问'));
        const RecordingResult recorded = take();
        TaskOutcome outcome;
        const auto transcript = runTaskFor(m_backend->transcribe(draft(), recorded, 4, options), &outcome);
        QVERIFY2(transcript, qPrintable(outcome.describe()));

        const FakeRequest upload = m_server->requestsTo("POST", "/drafts/draft-1/recordings").first();
        QCOMPARE(upload.part("pageIndex")->data, QByteArray::number(uploadIndex));
        QVERIFY(upload.part("file"));
        const QJsonObject body = m_server->requestsTo("POST", "/drafts/draft-1/transcribe").first().json().toObject();
        QCOMPARE(body.value("recordingId").toString(), QStringLiteral("r-9"));
        QCOMPARE(body.value("pageIndex").toInt(), pageIndex);
        QCOMPARE(body.value("purpose").toString(), purpose);
        // The prefix is set in each row, yet the hint goes out for a page take only.
        QCOMPARE(body.contains("hint"), purpose == "page");
        QCOMPARE(body.value("question").toString(), QString(60, QChar(u'问')));

        QCOMPARE(transcript->text(), QStringLiteral("对"));
        QCOMPARE(transcript->confidence(), 0.8);
        QCOMPARE(transcript->intent(), ConfirmIntent::yes);
        QCOMPARE(transcript->raw(), std::optional(QStringLiteral("嗯对")));
        QCOMPARE(transcript->ack(), std::nullopt);
        // The reply said nothing about being complete, and a missing value counts as complete.
        QVERIFY(transcript->complete());
        // The id is handed on only for a page take, where drawPage can attach the recording to the
        // page. For the other purposes it is left empty, although the upload did return one.
        QCOMPARE(transcript->recordingId(),
                 purpose == "page" ? std::optional(QStringLiteral("r-9")) : std::optional<QString>());
        QVERIFY2(!QFile::exists(*recorded.path), "the take's file is deleted");
    }

    void transcriptReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("intent");
        QTest::newRow("unfinished") << QJsonObject{{"text", "小兔子"}, {"complete", false}} << "小兔子" << false
                                    << int(ConfirmIntent::none);
        // Three odd values at once: null text reads as empty, an unknown intent as none, and a
        // complete that is 0 and not the boolean false still counts as complete.
        QTest::newRow("null text, odd intent")
            << QJsonObject{{"text", QJsonValue::Null}, {"intent", "maybe"}, {"complete", 0}} << "" << true
            << int(ConfirmIntent::none);
        QTest::newRow("content") << QJsonObject{{"text", "小熊"}, {"intent", "content"}, {"complete", true}} << "小熊"
                                 << true << int(ConfirmIntent::content);
    }
    void transcriptReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QFETCH(int, intent);
        serveTranscription(reply);
        TranscribeOptions options;
        options.question = QString();  // an empty question is not sent
        options.keepFile = true;
        const RecordingResult recorded = take();
        const auto transcript = runTaskFor(m_backend->transcribe(draft(), recorded, 2, options));
        QVERIFY(transcript);
        QCOMPARE(transcript->text(), text);
        QCOMPARE(transcript->complete(), complete);
        QCOMPARE(int(transcript->intent()), intent);
        // None of the replies in the table carries a confidence, and a missing one reads as 0.
        QCOMPARE(transcript->confidence(), 0.0);
        const QJsonObject body = m_server->lastRequest().json().toObject();
        QVERIFY(!body.contains("question"));
        // This is a page take, but no prefix was set, so there is no hint to send.
        // transcribeRequests covers the case with a prefix.
        QVERIFY(!body.contains("hint"));
        QVERIFY2(QFile::exists(*recorded.path), "keepFile keeps the take");
    }

    void longQuestionsKeepWholeCharacters()
    {
        serveTranscription(QJsonObject{{"text", "小兔子"}});
        TranscribeOptions options;
        // 59 units, then a character outside the basic plane across the cut.
        options.question = QString(59, QChar(u'问')) + QString::fromUcs4(U"\U0001F430") + QStringLiteral("吗");
        QVERIFY(runTaskFor(m_backend->transcribe(draft(), take(), 1, options)));
        // The rabbit takes two UTF-16 units, numbers 60 and 61. A cut at 60 would leave half a
        // surrogate pair, so the whole character is dropped and 59 units are sent.
        QCOMPARE(m_server->lastRequest().json().toObject().value("question").toString(), QString(59, QChar(u'问')));
    }

    void takesWithoutSpeechAreNotSent()
    {
        const RecordingResult silent = take(false);
        TranscribeOptions keep;
        keep.keepFile = true;
        // The order of the two calls matters, as they share one file: the call with keepFile must
        // leave it there, and the second, without the option, then deletes it.
        QCOMPARE(runTaskFor(m_backend->transcribe(draft(), silent, 1, keep)), std::optional(Transcript(QString(), 0)));
        QVERIFY(QFile::exists(*silent.path));
        QCOMPARE(runTaskFor(m_backend->transcribe(draft(), silent, 1)), std::optional(Transcript(QString(), 0)));
        QVERIFY(!QFile::exists(*silent.path));
        // A take with speech but without a file has nothing to upload, so it also gives a
        // transcript without a request. The check at the end covers all three calls.
        RecordingResult pathless{.id = QString(),
                                 .duration = std::chrono::milliseconds(900),
                                 .hasSpeech = true,
                                 .path = std::nullopt};
        QVERIFY(runTaskFor(m_backend->transcribe(draft(), pathless, 1)));
        QVERIFY(m_server->requests().isEmpty());
    }

    // The upload succeeds and the transcription fails. Unlike cards and titles, the error reaches
    // the caller with its status, and the take's file is deleted all the same.
    void failedTranscriptionRaisesAndStillDeletes()
    {
        m_server->on("POST", "/drafts/draft-1/recordings", FakeReply::json(QJsonObject{{"recordingId", "r-9"}}));
        m_server->setErrorForPath("/drafts/draft-1/transcribe", 502, QJsonObject{{"message", "识别失败"}});
        const RecordingResult recorded = take();
        TaskOutcome outcome;
        QVERIFY(!runTaskFor(m_backend->transcribe(draft(), recorded, 1), &outcome));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->status(), 502);
        QVERIFY(!QFile::exists(*recorded.path));
    }

    void committedPageNeedsNoJob()
    {
        QJsonObject reply = pageRecord("p-1", 2);
        // With this flag the reply to the PUT already is the finished page, so neither a job nor a
        // poll may follow.
        reply.insert("committed", true);
        m_server->on("PUT", "/drafts/draft-1/pages/1", FakeReply::json(reply));
        BookPtr book = draft();
        book->pendingFromIdea = true;
        const auto outcome = runTaskFor(
            m_backend->drawPage(book, 1, QStringLiteral("嗯小兔子"), QStringLiteral("r-9"), QStringLiteral("小兔子")));
        QVERIFY(outcome);
        const DrawnPage page = std::get<PageDone>(*outcome).page;
        QCOMPARE(page.id, QStringLiteral("p-1"));
        QCOMPARE(page.imageRevision, 2);
        // The record's comment is null, so the page gets this fixed one. The null timings become
        // an empty list in the same way.
        QCOMPARE(page.comment, QStringLiteral("画好了！"));
        QCOMPARE(page.nextIdeas.size(), 1);
        QVERIFY(page.characterTimings.isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
        const QJsonObject body = m_server->lastRequest().json().toObject();
        // The text is the last argument of drawPage, and the raw transcript travels beside it.
        // fromIdea comes from the book's pendingFromIdea. The three optional keys are left out,
        // not sent as null, when there is nothing to say, as drawingPollsTheJob shows.
        QCOMPARE(body, (QJsonObject{{"text", "小兔子"},
                                    {"reconcileCommitted", true},
                                    {"fromIdea", true},
                                    {"recordingId", "r-9"},
                                    {"rawTranscript", "嗯小兔子"}}));
    }

    // The full way to a page that is not committed yet: the PUT saves the text and returns an id
    // and a revision, the POST starts a job for that revision, and GETs ask for the job until it
    // ends.
    void drawingPollsTheJob()
    {
        m_server->on("PUT", "/drafts/draft-1/pages/2", FakeReply::json(QJsonObject{{"id", "p-2"}, {"revision", 1}}));
        m_server->on("POST", "/pages/p-2/jobs", FakeReply::json(job("queued")));
        int polls = 0;
        m_server->route("GET", "/jobs/{id}", [&](const FakeRequest &) {
            ++polls;
            // Polls one and two find the job running, and the third brings the page, so exactly
            // three requests are expected.
            return FakeReply::json(polls < 3 ? job("running") : job("done", {{"page", pageRecord("p-2", 1)}}));
        });
        auto task = start(m_backend->drawPage(draft(), 2, std::nullopt, std::nullopt, QStringLiteral("梯子")));
        pollUntilDone(task);
        QCOMPARE(polls, 3);
        QVERIFY(std::holds_alternative<PageDone>(**task.value));
        const QJsonObject body = m_server->requestsTo("POST", "/pages/p-2/jobs").first().json().toObject();
        // The key is made of the page id and the revision, "p-2" and 1 giving "p-2#1", so a
        // repeated request for the same drawing carries the same key.
        QCOMPARE(body, (QJsonObject{{"kind", "illustrate"}, {"revision", 1}, {"idempotencyKey", "p-2#1"}}));
        QCOMPARE(m_server->requestsTo("PUT", "/drafts/draft-1/pages/2").first().json().toObject(),
                 (QJsonObject{{"text", "梯子"}, {"reconcileCommitted", true}}));
    }

    void jobThatNeverEndsFails()
    {
        m_server->on("POST", "/pages/p-1/jobs", FakeReply::json(job("queued")));
        m_server->on("GET", "/jobs/job-1", FakeReply::json(job("running")));
        StoryPage page;
        page.id = QStringLiteral("p-1");
        auto task = start(m_backend->redraw(std::nullopt, page));
        pollUntilDone(task);
        // The server answered each poll, so running out of time does not count as a network
        // failure.
        QCOMPARE(**task.value, PageOutcome(PageFailed{.network = false}));
        const int polls = m_server->requestsTo("GET", "/jobs/job-1").size();
        // Polls at 1.2 s, 2.4 s, ... 50.4 s: the last one starts before the limit.
        QCOMPARE(polls, 42);
    }

    // The POST itself returns a job that has already ended, so no poll is needed and the clock
    // stands still. Kind 1 is PageRejected and kind 2 is PageFailed. A category of "network"
    // reported by the server sets the network flag, even though the connection to the server was
    // fine.
    void jobOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("kind");  // index in PageOutcome
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("redirect");
        QTest::newRow("stale network") << job("stale", {{"errorCategory", "network"}}) << 2 << true << QString();
        QTest::newRow("failed on the server") << job("failed", {{"errorCategory", "model"}}) << 2 << false << QString();
        // A refusal without a text of its own gets this built-in sentence, so there is always
        // something to tell the child.
        QTest::newRow("rejected without text")
            << job("rejected", {{"redirect", QJsonValue::Null}}) << 1 << false << "这段有点吓人，换个故事方向吧。";
        QTest::newRow("rejected") << job("rejected", {{"redirect", "换个方向"}}) << 1 << false << "换个方向";
    }
    void jobOutcomes()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, kind);
        QFETCH(bool, network);
        QFETCH(QString, redirect);
        m_server->on("POST", "/pages/p-1/jobs", FakeReply::json(record));
        StoryPage page;
        page.id = QStringLiteral("p-1");
        const auto outcome = runTaskFor(m_backend->redraw(std::nullopt, page));
        QVERIFY(outcome);
        QCOMPARE(int(outcome->index()), kind);
        // Only the column that belongs to the kind is compared. The other one is a filler in that
        // row.
        if (kind == 2)
            QCOMPARE(std::get<PageFailed>(*outcome).network, network);
        else
            QCOMPARE(std::get<PageRejected>(*outcome).redirect, redirect);
    }

    // A redraw asks for the revision after the one the page has: rev 2 leads to revision 3 and the
    // key "redraw-p-7-3". The job is done at once and its picture is not a URL, so the POST is
    // still the last request when the body is read.
    void redrawBody()
    {
        m_server->on("POST", "/pages/p-7/jobs", FakeReply::json(job("done", {{"page", pageRecord("p-7", 3)}})));
        StoryPage page;
        page.id = QStringLiteral("p-7");
        page.rev = 2;
        const auto outcome = runTaskFor(m_backend->redraw(QStringLiteral("大一点"), page));
        QVERIFY(outcome && std::holds_alternative<PageDone>(*outcome));
        QCOMPARE(
            m_server->lastRequest().json().toObject(),
            (QJsonObject{{"kind", "redraw"}, {"revision", 3}, {"idempotencyKey", "redraw-p-7-3"}, {"note", "大一点"}}));
    }

    // Any answer from the server, whether 409 or 500, means that the network worked, so the flag
    // is false in both rows. The next test covers the case where it is true.
    void failuresBecomeOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("network");
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("refused") << 409 << false;
    }
    void failuresBecomeOutcomes()
    {
        QFETCH(int, status);
        QFETCH(bool, network);
        m_server->setErrorForPath("/drafts/draft-1/pages/1", status, QJsonObject{{"message", "no"}});
        const auto outcome = runTaskFor(m_backend->drawPage(draft(), 1, std::nullopt, std::nullopt, "x"));
        // The failure comes back as an ordinary outcome. Nothing is raised that the caller would
        // have to catch.
        QCOMPARE(outcome, std::optional(PageOutcome(PageFailed{.network = network})));
    }

    void unreachableBackendIsANetworkFailure()
    {
        // Nothing listens on this port, so the very first request fails. The Api and the backend
        // are local, and the Api is declared first because the backend points to it.
        Api closed(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
        RemoteStoryBackend backend(&closed);
        const auto outcome = runTaskFor(backend.drawPage(draft(), 1, std::nullopt, std::nullopt, "x"));
        QCOMPARE(outcome, std::optional(PageOutcome(PageFailed{.network = true})));

        // A poll that cannot reach the backend ends the drawing at once.
        m_server->on("POST", "/pages/p-1/jobs", FakeReply::json(job("queued")));
        // The job is accepted, and only the poll loses its connection. This tells a failure
        // halfway through from one at the start.
        m_server->on("GET", "/jobs/job-1", FakeReply::json(job("running")).dropped());
        StoryPage page;
        page.id = QStringLiteral("p-1");
        auto task = start(m_backend->redraw(std::nullopt, page));
        pollUntilDone(task);
        QCOMPARE(**task.value, PageOutcome(PageFailed{.network = true}));
        // One poll; Qt itself may resend a GET whose connection closed unanswered.
        QVERIFY(m_server->requestsTo("GET", "/jobs/job-1").size() <= 2);
    }

    // A finished job whose page lacks a required key raises, instead of turning into a PageFailed,
    // and the message has to name the missing key.
    void malformedPageRaises()
    {
        QJsonObject record = pageRecord("p-1", 1);
        record.remove("illustrationUrl");
        m_server->on("POST", "/pages/p-1/jobs", FakeReply::json(job("done", {{"page", record}})));
        StoryPage page;
        page.id = QStringLiteral("p-1");
        TaskOutcome outcome;
        QVERIFY(!runTaskFor(m_backend->redraw(std::nullopt, page), &outcome));
        QVERIFY2(outcome.otherError.contains("illustrationUrl"), qPrintable(outcome.describe()));
    }

    void finishedPictureIsFetchedAtMostTwelveSeconds()
    {
        const QString picture = m_server->baseUrl() + QStringLiteral("/media/pic-1");
        m_server->on("POST", "/pages/p-1/jobs",
                     FakeReply::json(job("done", {{"page", pageRecord("p-1", 2, picture)}})));
        // The picture's reply never ends, so only the limit on the fake clock can finish the task.
        m_server->on("GET", "/media/pic-1", FakeReply::raw("png").never());
        StoryPage page;
        page.id = QStringLiteral("p-1");
        auto task = start(m_backend->redraw(std::nullopt, page));
        // The two requests are the POST for the job and the GET for the picture. Waiting for the
        // second makes sure that the download has begun before the clock moves.
        QVERIFY(m_server->waitForRequests(2));
        QVERIFY(!task.wait(50));
        // Stops one millisecond short of the limit, where the task must still be waiting. The
        // single millisecond after it has to end the wait, which pins the limit from both sides.
        m_clock->advance(RemoteStoryBackend::kPictureWaitMs - 1);
        QVERIFY(!task.wait(50));
        m_clock->advance(1);
        QVERIFY(task.wait());
        // A picture that did not arrive in time is not a failure: the page is done and keeps its
        // URL.
        QCOMPARE(std::get<PageDone>(**task.value).page.illustrationUrl, picture);
    }

    // ---- the fake family's story service

    void storyServiceHearsDrawsAndDrawsAgain()
    {
        // The steps build on each other and cannot be reordered. A take is heard, its text becomes
        // page 1 at revision 1, the redraw makes revision 2, and the repeated, stale and refused
        // redraws after that must leave revision 2 in place.
        useStoryService();
        const BookPtr book = storyDraft();
        TranscribeOptions keep;
        keep.keepFile = true;
        const auto heard = runTaskFor(m_backend->transcribe(book, spokenTake(), 1, keep));
        QVERIFY(heard);
        QCOMPARE(heard->text(), FakeStoryServer::sentenceFor(1));
        QCOMPARE(heard->intent(), ConfirmIntent::content);
        QVERIFY(heard->recordingId() && heard->ack() && heard->complete());
        TranscribeOptions confirm;
        confirm.forConfirm = true;
        QCOMPARE(runTaskFor(m_backend->transcribe(book, spokenTake(), 2, confirm))->intent(), ConfirmIntent::yes);

        // The page is drawn as a job that runs one poll, then joins the book.
        auto drawing = start(m_backend->drawPage(book, 1, heard->raw(), heard->recordingId(), heard->text()));
        pollUntilDone(drawing);
        const DrawnPage page = std::get<PageDone>(**drawing.value).page;
        QCOMPARE(m_story->family.server().requestsTo("POST", "/pages/" + page.id + "/jobs").size(), 1);
        QCOMPARE(page.text, std::optional(FakeStoryServer::sentenceFor(1)));
        QCOMPARE(page.imageRevision, 1);
        QVERIFY(page.illustrationUrl.startsWith(m_story->family.baseUrl() + QStringLiteral("/story/pictures/")));
        QVERIFY(!page.nextQuestion.isEmpty() && page.nextIdeas.size() == 3);
        // There is one timing for each UTF-16 unit of the text, which is what QString::size()
        // counts.
        QCOMPARE(page.characterTimings.size(), page.text->size());
        QVERIFY(page.narrationUrl && !fetched(*page.narrationUrl).isEmpty());
        // Decoding the bytes shows that the URL serves a real PNG and not just some answer.
        const QImage picture = QImage::fromData(fetched(page.illustrationUrl), "PNG");
        QCOMPARE(picture.size(), QSize(800, 600));
        QCOMPARE(serverPages(QStringLiteral("d1")).size(), 1);
        const QJsonObject stored = serverPages(QStringLiteral("d1")).first().toObject();
        QCOMPARE(stored.value("id").toString(), page.id);
        // Set because the recording id from the transcription was passed on to drawPage.
        QVERIFY(stored.value("hasRecording").toBool());
        QCOMPARE(m_story->books.record("d1").value("draftResume").toObject().value("pageCount").toInt(), 1);
        // Runs the service's stored record through the reader that the app uses, so the two agree
        // on the format. The cover of this draft is the picture of its only page.
        const BookPtr readBack = bookFromApi(m_story->books.record("d1"));
        QCOMPARE(readBack->pages.first().illustration, page.illustrationUrl);
        QCOMPARE(readBack->cover, std::optional(page.illustrationUrl));

        // Sent again, the committed page comes back without a job.
        const int jobs = m_story->family.server().requestsTo("POST", "/pages/" + page.id + "/jobs").size();
        const auto again = runTaskFor(m_backend->drawPage(book, 1, std::nullopt, std::nullopt, heard->text()));
        QCOMPARE(std::get<PageDone>(*again).page.id, page.id);
        QCOMPARE(m_story->family.server().requestsTo("POST", "/pages/" + page.id + "/jobs").size(), jobs);

        // Drawn again: the next revision, another picture.
        StoryPage told;
        told.id = page.id;
        // The page as the client knows it. The redraw asks for the revision after this one, so 1
        // leads to 2.
        told.rev = 1;
        auto redrawing = start(m_backend->redraw(FakeStoryServer::heardChange(), told));
        pollUntilDone(redrawing);
        const DrawnPage redrawn = std::get<PageDone>(**redrawing.value).page;
        QCOMPARE(redrawn.imageRevision, 2);
        QVERIFY(redrawn.illustrationUrl != page.illustrationUrl);
        // A new URL alone could still serve the old picture, so the bytes are compared too.
        QVERIFY(fetched(redrawn.illustrationUrl) != fetched(page.illustrationUrl));
        QCOMPARE(serverPages("d1").first().toObject().value("redrawCount").toInt(), 1);
        QCOMPARE(serverPages("d1").first().toObject().value("redrawNote").toString(), FakeStoryServer::heardChange());
        // The cover follows the redrawn page and does not keep the first picture.
        QCOMPARE(bookFromApi(m_story->books.record("d1"))->cover, std::optional(redrawn.illustrationUrl));

        // The same redraw sent again is the same job; one from an older
        // revision is stale; a frightening change is refused.
        auto resent = start(m_backend->redraw(FakeStoryServer::heardChange(), told));
        pollUntilDone(resent);
        // told.rev is still 1, so the request repeats revision 2 under the same key. Getting the
        // same page back shows that no third revision was drawn.
        QCOMPARE(std::get<PageDone>(**resent.value).page, redrawn);
        // From 0 the redraw asks for revision 1, which the page has already passed, and the stale
        // job comes back as a plain failure.
        told.rev = 0;
        auto stale = start(m_backend->redraw(std::nullopt, told));
        pollUntilDone(stale);
        QCOMPARE(**stale.value, PageOutcome(PageFailed{.network = false}));
        // The revision is the current one again, so the wish to make the picture more frightening
        // is the only ground for the refusal.
        told.rev = 2;
        auto refused = start(m_backend->redraw(QStringLiteral("画得吓人一点"), told));
        pollUntilDone(refused);
        QCOMPARE(**refused.value, PageOutcome(PageRejected{.redirect = FakeStoryServer::kRefusedRedirect}));
        QCOMPARE(serverPages("d1").first().toObject().value("imageRevision").toInt(), 2);

        // Cards, titles and the guide's voice.
        QCOMPARE(runTaskFor(m_backend->ideas(book, 2))->size(), 3);
        QCOMPARE(runTaskFor(m_backend->titles(book)), std::optional(FakeStoryServer::titleSuggestions()));
        QJsonObject line{{"text", "你好呀"}, {"theme", "clouds"}};
        const QJsonObject voice = runTaskFor(m_api->tts(line))->toObject();
        // The line has three characters, so three timings are expected.
        QCOMPARE(voice.value("characterTimings").toArray().size(), 3);
        QVERIFY(fetched(voice.value("url").toString()).startsWith("RIFF"));
    }

    void storyServiceOpeningsAndForks()
    {
        // The requests below go through the Api directly, and the story backend plays no part.
        // What is tested is that the fake service and the client's models agree.
        useStoryService();
        const auto seeded = runTaskFor(m_api->put("/drafts/d1/seed", QJsonObject{{"seedId", "mystery"}}));
        QCOMPARE(seeded->toObject().value("storySeedId").toString(), QStringLiteral("mystery"));
        // The question that the service stores has to be the one the client holds for the same
        // opening.
        QCOMPARE(seeded->toObject().value("lastPrompt").toString(), StorySeed(StorySeed::Value::mystery).question());

        // mini is a copy of the record, so the change to isMini reaches the service only through
        // put().
        QJsonObject mini = m_story->books.addDraft("c1", "m1", 2);
        mini.insert("isMini", true);
        m_story->books.put(mini);
        const auto grown = runTaskFor(m_api->expandDraft("m1"));
        QCOMPARE(grown->toObject().value("isMini"), QJsonValue(false));
        // The fallback of -1 keeps a missing revision apart from a real 0.
        QCOMPARE(grown->toObject().value("draftResume").toObject().value("revision").toInt(-1), 0);

        // A new ending keeps all pages but the last, under new ids; the same key gives the same draft.
        const QJsonObject ask{{"mode", "ending"}, {"idempotencyKey", "fork-1"}};
        const auto forked = runTaskFor(m_api->forkBook("b1", ask));
        const BookPtr fork = bookFromApi(forked->toObject());
        QCOMPARE(fork->life, BookLifecycle::draft);
        // The finished book has three pages, and leaving out the last makes two.
        QCOMPARE(fork->pages.size(), 2);
        QVERIFY(fork->pages.first().id != QStringLiteral("b1-p1"));
        QVERIFY(fork->fork && fork->fork->prefixPages == 2 && fork->fork->mode == ForkMode::ending);
        // The recap is the text of page 2, the last page that was kept.
        QCOMPARE(fork->fork->recap, QStringLiteral("第2页的故事"));
        QCOMPARE(runTaskFor(m_api->forkBook("b1", ask))->toObject().value("id").toString(), fork->id);
        // A sequel starts without pages, unlike a new ending. It needs a key of its own, as a
        // repeated key returns the earlier draft.
        const auto sequel = runTaskFor(
            m_api->forkBook("b1", QJsonObject{{"mode", "sequel"}, {"idempotencyKey", "fork-2"}}));
        QVERIFY(bookFromApi(sequel->toObject())->pages.isEmpty());
    }

    void storyServiceRefuses_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Names a take that was never uploaded. The first row sends it to a draft that exists, the
        // second to one that does not.
        const QJsonObject heard{{"recordingId", "rec-srv-404"}, {"pageIndex", 1}, {"purpose", "page"}};
        QTest::newRow("transcription of an unknown take")
            << QByteArray("POST") << "/drafts/d1/transcribe" << heard << 404 << "not_found";
        QTest::newRow("transcription in an unknown draft")
            << QByteArray("POST") << "/drafts/nope/transcribe" << heard << 404 << "not_found";
        // Page 4 would be the next one after the book's three, so the order is not the reason for
        // the refusal: a finished book is simply not found as a draft.
        QTest::newRow("a page of a finished book")
            << QByteArray("PUT") << "/drafts/b1/pages/4" << QJsonObject{{"text", "小熊"}} << 404 << "not_found";
        // The draft has no pages yet, so page 1 is the next one and 3 leaves a gap.
        QTest::newRow("a page out of order")
            << QByteArray("PUT") << "/drafts/d1/pages/3" << QJsonObject{{"text", "小熊"}} << 409 << "page_out_of_order";
        // Text made only of spaces counts as empty.
        QTest::newRow("a page without text")
            << QByteArray("PUT") << "/drafts/d1/pages/1" << QJsonObject{{"text", "  "}} << 422 << "empty_text";
        QTest::newRow("drawing an unknown page")
            << QByteArray("POST") << "/pages/nope/jobs" << QJsonObject{{"kind", "illustrate"}, {"revision", 1}} << 404
            << "not_found";
        QTest::newRow("an unknown kind of job")
            << QByteArray("POST") << "/pages/b1-p1/jobs" << QJsonObject{{"kind", "paint"}} << 400 << "invalid_kind";
        QTest::newRow("an unknown job") << QByteArray("GET") << "/jobs/nope" << QJsonObject() << 404 << "not_found";
        // The query has no pageIndex, which the backend's own ideas() does send.
        QTest::newRow("cards without a page")
            << QByteArray("GET") << "/drafts/d1/ideas" << QJsonObject() << 400 << "invalid_page_index";
        QTest::newRow("an unknown opening")
            << QByteArray("PUT") << "/drafts/d1/seed" << QJsonObject{{"seedId", "nope"}} << 400 << "invalid_seed";
        QTest::newRow("growing a full book")
            << QByteArray("POST") << "/drafts/d1/expand" << QJsonObject() << 409 << "not_mini";
        QTest::newRow("a sequel of a draft")
            << QByteArray("POST") << "/books/d1/fork" << QJsonObject{{"mode", "sequel"}} << 409 << "not_finished";
        QTest::newRow("an unknown way to go on")
            << QByteArray("POST") << "/books/b1/fork" << QJsonObject{{"mode", "prequel"}} << 400 << "invalid_mode";
        QTest::newRow("a line without text")
            << QByteArray("POST") << "/tts" << QJsonObject{{"text", " "}} << 400 << "empty_text";
        QTest::newRow("an unknown picture")
            << QByteArray("GET") << "/story/pictures/nope.png" << QJsonObject() << 404 << "not_found";
        // The method column holds a marker here and not an HTTP method. The test clears the token
        // when it sees it, and then sends the request as a GET.
        QTest::newRow("signed out") << QByteArray("signed out") << "/drafts/d1/titles" << QJsonObject() << 401
                                    << "unauthorized";
    }
    void storyServiceRefuses()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        useStoryService();
        if (method == "signed out")
            m_api->setToken(std::nullopt);
        TaskOutcome outcome;
        if (method == "PUT")
            runTaskFor(m_api->put(path, body), &outcome);
        else if (method == "POST")
            runTaskFor(m_api->post(path, body), &outcome);
        else
            runTaskFor(m_api->get(path), &outcome);
        // The refusal must arrive as an HTTP error with a status and a code. A failure of another
        // kind, such as a reply that could not be read, leaves error empty and is described in the
        // message.
        QVERIFY2(outcome.error, qPrintable(outcome.describe()));
        QCOMPARE(outcome.error->status(), status);
        QCOMPARE(outcome.error->code(), std::optional(code));
    }

    void storyServiceTakesOnlyItsOwnTakes()
    {
        useStoryService();
        m_story->books.addDraft("c1", "d2", 0);
        // Not a WAV, an unknown draft, a page index out of range: refused.
        const RecordingResult noise = take();
        TaskOutcome outcome;
        // take() writes a few placeholder bytes that only look like the start of a WAV, and the
        // service examines them at the upload.
        QVERIFY(!runTaskFor(m_api->uploadRecording("d1", 1, *noise.path), &outcome));
        QCOMPARE(outcome.error->code(), std::optional(QStringLiteral("invalid_audio")));
        QVERIFY(!runTaskFor(m_api->uploadRecording("nope", 1, *spokenTake().path), &outcome));
        QCOMPARE(outcome.error->status(), 404);
        // Index 9 is taken, as the backend uploads its title and confirm takes under it. 10 is one
        // past that.
        QVERIFY(!runTaskFor(m_api->uploadRecording("d1", 10, *spokenTake().path), &outcome));
        QCOMPARE(outcome.error->code(), std::optional(QStringLiteral("invalid_page_index")));
        // A take of one draft is not heard, nor kept, in another.
        const auto uploaded = runTaskFor(m_api->uploadRecording("d2", 1, *spokenTake().path));
        const QString id = uploaded->value("recordingId").toString();
        QVERIFY(!id.isEmpty());
        // The id is real but belongs to draft d2. Asking for it from d1 gives 404, as if the take
        // did not exist, and the PUT below is refused in the same way.
        QVERIFY(!runTaskFor(m_api->transcribe("d1",
                                              QJsonObject{{"recordingId", id}, {"pageIndex", 1}, {"purpose", "page"}}),
                            &outcome));
        QCOMPARE(outcome.error->status(), 404);
        QVERIFY(
            !runTaskFor(m_api->putDraftPage("d1", 1, QJsonObject{{"text", "小熊"}, {"recordingId", id}}), &outcome));
        QCOMPARE(outcome.error->status(), 404);
        // The take itself is there and can be fetched, so the two refusals came from the wrong
        // draft and not from a lost upload.
        QVERIFY(fetched(m_story->family.baseUrl() + "/story/recordings/" + id + ".wav").startsWith("RIFF"));
    }
};

PELLORIA_GUILESS_TEST(TestRemoteStoryBackend)

}  // namespace tst_remote_story_backend

#include "tst_remote_story_backend.moc"
