// The remote story backend against the fake backend: requests and bodies,
// replies read into values, failures turned into defaults and outcomes, and
// job polling on the fake clock.
#include "data/api.h"
#include "data/json_reader.h"
#include "story/remote_story_backend.h"
#include "core/media_cache.h"

#include "fake_backend.h"
#include "fake_clock.h"
#include "task_outcome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

template<typename T>
struct Started
{
    std::shared_ptr<TaskOutcome> out = std::make_shared<TaskOutcome>();
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    QCoro::Task<> runner;

    bool wait(int timeoutMs = 5000) { return QTest::qWaitFor([this] { return out->done; }, timeoutMs); }
    [[nodiscard]] bool done() const { return out->done; }
};

template<typename T>
Started<T> start(QCoro::Task<T> task)
{
    Started<T> started;
    started.runner = task_outcome_detail::capture(std::move(task), started.out, started.value);
    return started;
}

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

QJsonObject job(const QString &stage, const QJsonObject &extra = {})
{
    QJsonObject record = extra;
    record.insert("id", "job-1");
    record.insert("stage", stage);
    return record;
}

BookPtr draft()
{
    auto book = std::make_shared<Book>();
    book->id = QStringLiteral("draft-1");
    return book;
}

}  // namespace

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
        const QString path = m_dir->filePath(QStringLiteral("take-%1.wav").arg(m_clock->monotonicMs()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("RIFF....WAVE") < 0)
            qFatal("cannot write a take");
        return RecordingResult{.id = path, .duration = std::chrono::milliseconds(2000), .hasSpeech = speech,
                               .path = path};
    }

    void serveTranscription(const QJsonObject &reply)
    {
        m_server->on("POST", "/drafts/draft-1/recordings", FakeReply::json(QJsonObject{{"recordingId", "r-9"}}));
        m_server->on("POST", "/drafts/draft-1/transcribe", FakeReply::json(reply));
    }

    int m_finishedReplies = 0;

    // Runs a drawing until it ends, moving the clock one poll at a time and
    // only while no request is on its way.
    template<typename T>
    void pollUntilDone(Started<T> &task, int maxPolls = 60)
    {
        for (int i = 0; i < maxPolls && !task.done(); ++i) {
            // A watchdog, not a check: a retried request may leave the counts apart.
            (void)QTest::qWaitFor([&] { return task.done() || m_finishedReplies == m_server->requests().size(); }, 2000);
            if (task.done())
                break;
            m_clock->advance(RemoteStoryBackend::kPollIntervalMs);
            (void)QTest::qWaitFor([&] { return task.done() || m_server->requests().size() > m_finishedReplies; }, 2000);
        }
        QVERIFY(task.wait());
    }

private slots:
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
        MediaCache::configureForTests(m_dir->filePath(QStringLiteral("media")), m_network.get());
    }

    void cleanup()
    {
        MediaCache::configureForTests(QString(), nullptr);
        m_backend.reset();
        m_api.reset();
        m_server.reset();
        m_network.reset();
        m_dir.reset();
        m_clock.reset();
    }

    void questionsWithoutRequests()
    {
        QCOMPARE(m_backend->firstQuestion(), QStringLiteral("故事的主角是谁？"));
        QCOMPARE(m_backend->closingQuestion(), QStringLiteral("最后，故事里的主角说了什么？"));
        QCOMPARE(runTaskFor(m_backend->titleAllowed(QStringLiteral("打死怪兽"))), std::optional(true));
        QVERIFY(m_server->requests().isEmpty());
    }

    void ideasAndTitles()
    {
        m_server->on("GET", "/drafts/draft-1/ideas",
                     FakeReply::json(QJsonObject{{"ideas", QJsonArray{QJsonObject{{"emoji", "🐟"}, {"title", "钓鱼"}},
                                                                      QJsonObject{{"emoji", "⛵"}, {"title", "开船"}}}}}));
        m_server->on("GET", "/drafts/draft-1/titles", FakeReply::json(QJsonObject{{"titles", QJsonArray{"月亮船"}}}));
        const auto ideas = runTaskFor(m_backend->ideas(draft(), 3));
        QCOMPARE(ideas, std::optional(QList<StoryIdea>{{"🐟", "钓鱼"}, {"⛵", "开船"}}));
        QCOMPARE(m_server->lastRequest().query.queryItemValue("pageIndex"), QStringLiteral("3"));
        QCOMPARE(runTaskFor(m_backend->titles(draft())), std::optional(QStringList{"月亮船"}));
    }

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

    void malformedIdeasRaise()
    {
        m_server->on("GET", "/drafts/draft-1/ideas",
                     FakeReply::json(QJsonObject{{"ideas", QJsonArray{QJsonObject{{"emoji", 1}, {"title", "x"}}}}}));
        TaskOutcome outcome;
        QVERIFY(!runTaskFor(m_backend->ideas(draft(), 1), &outcome));
        QVERIFY2(!outcome.otherError.isEmpty(), qPrintable(outcome.describe()));
    }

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
        serveTranscription(QJsonObject{{"intent", "yes"}, {"text", "对"}, {"confidence", 0.8}, {"raw", "嗯对"},
                                       {"ack", QJsonValue::Null}});
        TranscribeOptions options;
        options.forTitle = purpose == "title";
        options.forRedrawNote = purpose == "redrawNote";
        options.forConfirm = purpose == "confirm";
        options.prefix = QStringLiteral("坐火箭");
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
        QCOMPARE(body.contains("hint"), purpose == "page");
        QCOMPARE(body.value("question").toString(), QString(60, QChar(u'问')));

        QCOMPARE(transcript->text(), QStringLiteral("对"));
        QCOMPARE(transcript->confidence(), 0.8);
        QCOMPARE(transcript->intent(), ConfirmIntent::yes);
        QCOMPARE(transcript->raw(), std::optional(QStringLiteral("嗯对")));
        QCOMPARE(transcript->ack(), std::nullopt);
        QVERIFY(transcript->complete());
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
        QTest::newRow("null text, odd intent") << QJsonObject{{"text", QJsonValue::Null}, {"intent", "maybe"},
                                                              {"complete", 0}}
                                               << "" << true << int(ConfirmIntent::none);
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
        QCOMPARE(transcript->confidence(), 0.0);
        const QJsonObject body = m_server->lastRequest().json().toObject();
        QVERIFY(!body.contains("question"));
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
        QCOMPARE(m_server->lastRequest().json().toObject().value("question").toString(), QString(59, QChar(u'问')));
    }

    void takesWithoutSpeechAreNotSent()
    {
        const RecordingResult silent = take(false);
        TranscribeOptions keep;
        keep.keepFile = true;
        QCOMPARE(runTaskFor(m_backend->transcribe(draft(), silent, 1, keep)), std::optional(Transcript(QString(), 0)));
        QVERIFY(QFile::exists(*silent.path));
        QCOMPARE(runTaskFor(m_backend->transcribe(draft(), silent, 1)), std::optional(Transcript(QString(), 0)));
        QVERIFY(!QFile::exists(*silent.path));
        RecordingResult pathless{.id = QString(), .duration = std::chrono::milliseconds(900), .hasSpeech = true, .path = std::nullopt};
        QVERIFY(runTaskFor(m_backend->transcribe(draft(), pathless, 1)));
        QVERIFY(m_server->requests().isEmpty());
    }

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
        QCOMPARE(page.comment, QStringLiteral("画好了！"));
        QCOMPARE(page.nextIdeas.size(), 1);
        QVERIFY(page.characterTimings.isEmpty());
        QCOMPARE(m_server->requests().size(), 1);
        const QJsonObject body = m_server->lastRequest().json().toObject();
        QCOMPARE(body, (QJsonObject{{"text", "小兔子"}, {"reconcileCommitted", true}, {"fromIdea", true},
                                    {"recordingId", "r-9"}, {"rawTranscript", "嗯小兔子"}}));
    }

    void drawingPollsTheJob()
    {
        m_server->on("PUT", "/drafts/draft-1/pages/2", FakeReply::json(QJsonObject{{"id", "p-2"}, {"revision", 1}}));
        m_server->on("POST", "/pages/p-2/jobs", FakeReply::json(job("queued")));
        int polls = 0;
        m_server->route("GET", "/jobs/{id}", [&](const FakeRequest &) {
            ++polls;
            return FakeReply::json(polls < 3 ? job("running") : job("done", {{"page", pageRecord("p-2", 1)}}));
        });
        auto task = start(m_backend->drawPage(draft(), 2, std::nullopt, std::nullopt, QStringLiteral("梯子")));
        pollUntilDone(task);
        QCOMPARE(polls, 3);
        QVERIFY(std::holds_alternative<PageDone>(**task.value));
        const QJsonObject body = m_server->requestsTo("POST", "/pages/p-2/jobs").first().json().toObject();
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
        QCOMPARE(**task.value, PageOutcome(PageFailed{.network = false}));
        const int polls = m_server->requestsTo("GET", "/jobs/job-1").size();
        // Polls at 1.2 s, 2.4 s, ... 50.4 s: the last one starts before the limit.
        QCOMPARE(polls, 42);
    }

    void jobOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("kind");  // index in PageOutcome
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("redirect");
        QTest::newRow("stale network") << job("stale", {{"errorCategory", "network"}}) << 2 << true << QString();
        QTest::newRow("failed on the server") << job("failed", {{"errorCategory", "model"}}) << 2 << false << QString();
        QTest::newRow("rejected without text") << job("rejected", {{"redirect", QJsonValue::Null}}) << 1 << false
                                               << "这段有点吓人，换个故事方向吧。";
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
        if (kind == 2)
            QCOMPARE(std::get<PageFailed>(*outcome).network, network);
        else
            QCOMPARE(std::get<PageRejected>(*outcome).redirect, redirect);
    }

    void redrawBody()
    {
        m_server->on("POST", "/pages/p-7/jobs", FakeReply::json(job("done", {{"page", pageRecord("p-7", 3)}})));
        StoryPage page;
        page.id = QStringLiteral("p-7");
        page.rev = 2;
        const auto outcome = runTaskFor(m_backend->redraw(QStringLiteral("大一点"), page));
        QVERIFY(outcome && std::holds_alternative<PageDone>(*outcome));
        QCOMPARE(m_server->lastRequest().json().toObject(),
                 (QJsonObject{{"kind", "redraw"}, {"revision", 3}, {"idempotencyKey", "redraw-p-7-3"}, {"note", "大一点"}}));
    }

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
        QCOMPARE(outcome, std::optional(PageOutcome(PageFailed{.network = network})));
    }

    void unreachableBackendIsANetworkFailure()
    {
        Api closed(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
        RemoteStoryBackend backend(&closed);
        const auto outcome = runTaskFor(backend.drawPage(draft(), 1, std::nullopt, std::nullopt, "x"));
        QCOMPARE(outcome, std::optional(PageOutcome(PageFailed{.network = true})));

        // A poll that cannot reach the backend ends the drawing at once.
        m_server->on("POST", "/pages/p-1/jobs", FakeReply::json(job("queued")));
        m_server->on("GET", "/jobs/job-1", FakeReply::json(job("running")).dropped());
        StoryPage page;
        page.id = QStringLiteral("p-1");
        auto task = start(m_backend->redraw(std::nullopt, page));
        pollUntilDone(task);
        QCOMPARE(**task.value, PageOutcome(PageFailed{.network = true}));
        // One poll; Qt itself may resend a GET whose connection closed unanswered.
        QVERIFY(m_server->requestsTo("GET", "/jobs/job-1").size() <= 2);
    }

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
        m_server->on("POST", "/pages/p-1/jobs", FakeReply::json(job("done", {{"page", pageRecord("p-1", 2, picture)}})));
        m_server->on("GET", "/media/pic-1", FakeReply::raw("png").never());
        StoryPage page;
        page.id = QStringLiteral("p-1");
        auto task = start(m_backend->redraw(std::nullopt, page));
        QVERIFY(m_server->waitForRequests(2));
        QVERIFY(!task.wait(50));
        m_clock->advance(RemoteStoryBackend::kPictureWaitMs - 1);
        QVERIFY(!task.wait(50));
        m_clock->advance(1);
        QVERIFY(task.wait());
        QCOMPARE(std::get<PageDone>(**task.value).page.illustrationUrl, picture);
    }
};

QTEST_GUILESS_MAIN(TestRemoteStoryBackend)
#include "tst_remote_story_backend.moc"
