/*
 * Runs the picture cache and the narration cache against a fake backend and a temporary folder,
 * and checks file names, shared downloads, failures, limits, eviction and offline use. Both caches
 * are reached through static calls, so init() points them at this test's folder and network
 * manager and cleanup() detaches them again. A test first tells the backend how to answer a path,
 * then fetches, and then looks at the returned file, the folder on disk and the list of requests
 * received. Calls that must overlap are wrapped in Started, and held replies keep them in flight
 * until the test releases them.
 */
#include "core/audio_cache.h"
#include "core/cache_key.h"
#include "core/media_cache.h"
#include "data/book.h"
#include "fake_backend.h"
#include "fake_clock.h"
#include "process_memory.h"
#include "replies_handled.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace tst_caches {

namespace {

using MaybeFile = std::optional<QString>;

// Takes the task and the pointer by value, so both live in the coroutine's own frame while it is
// suspended. Sharing the slot lets the result be stored without referring to the Started object.
template<typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    T value = co_await std::move(task);
    out->emplace(std::move(value));
}

// A cache call left running while the test drives the backend and the loop.
template<typename T>
class Started
{
public:
    // QCoro tasks begin running as soon as they are created, so the call is already under way when
    // the constructor returns. It goes on only while the event loop runs.
    explicit Started(QCoro::Task<T> task)
        : m_out(std::make_shared<std::optional<T>>())
        , m_runner(keepResult(std::move(task), m_out))
    {}
    [[nodiscard]] bool done() const { return m_out->has_value(); }
    bool wait(int timeoutMs = 5000)
    {
        // Runs the event loop while it polls, which is what lets the download proceed. It gives
        // false if there is still no result when the time is up.
        return QTest::qWaitFor([this] { return done(); }, timeoutMs);
    }
    // Call this only once done() is true: it dereferences the optional without a check.
    [[nodiscard]] T value() const { return **m_out; }

private:
    // Must stay declared before m_runner, because members are initialised in this order and the
    // runner is built from a copy of this pointer.
    std::shared_ptr<std::optional<T>> m_out;
    QCoro::Task<> m_runner;
};

MaybeFile fetchPicture(const QString &url, MaybeFile unreadable = std::nullopt)
{
    // The outer optional is empty when the task did not finish in time, and value_or() folds that
    // into "no file". A test that has to tell the two apart calls runTaskFor() itself, as the
    // oversized download test does.
    return runTaskFor(MediaCache::fetch(url, std::move(unreadable))).value_or(MaybeFile());
}

MaybeFile fetchAudio(const QString &url)
{
    return runTaskFor(AudioCache::fetch(url)).value_or(MaybeFile());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array, so compare against
    // non-empty content to prove that a file is there.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of the given logical size (sparse, so large caches cost no disk)
// and modification time.
void makeFile(const QString &path, qint64 size, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
    // The time is set last, since resizing would move it, and while the file is still open, which
    // setFileTime() requires.
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

qint64 folderSize(const QString &folder, bool withPartial = false)
{
    // Adds up logical sizes, so a sparse file counts in full. A folder that does not exist has no
    // entries and gives 0.
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        if (withPartial || !info.fileName().endsWith(QLatin1String(".partial")))
            total += info.size();
    }
    return total;
}

// Being 64 bits wide, it keeps products such as 150 * kMiB in 64-bit arithmetic.
constexpr qint64 kMiB = 1024 * 1024;

}  // namespace

class TestCaches : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void keysNeverLeaveTheFolder_data();
    void keysNeverLeaveTheFolder();

    void concurrentFetchesShareOneDownload();
    void signedVariantsShareOneFile();
    void failedDownloadsWriteNothing_data();
    void failedDownloadsWriteNothing();
    void downloadTimesOutOnTheProjectClock();
    void oversizedDownloadsAreRefused_data();
    void oversizedDownloadsAreRefused();
    void filesFromEarlierRunsAreFound();

    void audioEvictionTrimsOldestFirst();
    void pictureEvictionForgetsDeletedFiles();

    void unreadableFileIsDownloadedAgain();
    void unreadableJoinsARunningDownload();
    void clearDuringDownloadLeavesNothing();
    void prefetchFetchesOneAtATime();

    void isCachedOfAssetsAndFiles();
    void offlineCheck_data();
    void offlineCheck();
    void cacheBookOfflineGoesOnAfterAFailure();

private:
    QString mediaFolder() const { return m_dir->path() + QStringLiteral("/media"); }
    QString audioFolder() const { return m_dir->path() + QStringLiteral("/audio_cache"); }
    QString url(const QString &path) const { return m_backend->baseUrl() + path; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    // Owned here and lent to both caches as a plain pointer, so the caches have to let go of it
    // before it is destroyed.
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Gives each test row a new folder, backend and network manager. The two cache folders are only
// named here, not created, so a test that plants files has to make the folder first.
void TestCaches::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_backend = std::make_unique<FakeBackend>();
    m_network = std::make_unique<QNetworkAccessManager>();
    MediaCache::configureForTests(mediaFolder(), m_network.get());
    AudioCache::configureForTests(audioFolder(), m_network.get());
    // The pixmap cache is shared by the whole process, so pictures decoded in an earlier test
    // would otherwise still be found.
    QPixmapCache::clear();
}

void TestCaches::cleanup()
{
    // The caches are detached first, while the network manager they were given still exists. Only
    // then are the manager, the backend and the folder destroyed, in the reverse order of their
    // creation in init().
    MediaCache::configureForTests(QString(), nullptr);
    AudioCache::configureForTests(QString(), nullptr);
    m_network.reset();
    m_backend.reset();
    m_dir.reset();
}

void TestCaches::keys_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("pictureKey");  // "#" + hash input when hashed, "" for none
    QTest::addColumn<QString>("audioKey");

    // A plain media id becomes the file name itself, and audio adds ".audio". The query plays no
    // part in it, so exp and sig may change without changing the file.
    QTest::newRow("backend media") << "https://api.example.com/v1/media/abc_12-X?exp=1&sig=2"
                                   << "abc_12-X"
                                   << "abc_12-X.audio";
    QTest::newRow("media id with a dot is hashed") << "https://h.example/media/a.b"
                                                   << "#https://h.example/media/a.b"
                                                   << "#https://h.example/media/a.b";
    QTest::newRow("trailing slash is hashed") << "https://h.example/media/abc/"
                                              << "#https://h.example/media/abc/"
                                              << "#https://h.example/media/abc/";
    // The two caches differ here. Both leave out the fragment, but the picture key hashes the
    // whole query while the audio key hashes only "?w=3", with exp and sig taken out.
    QTest::newRow("picture keeps its query, audio drops the signature")
        << "https://cdn.example/p/1.png?w=3&exp=9&sig=z#frag"
        << "#https://cdn.example/p/1.png?w=3&exp=9&sig=z"
        << "#https://cdn.example/p/1.png?w=3";
    QTest::newRow("listen-library image drops the signature")
        << "https://h.example/api/listen/library/s1/c2/image?exp=1&sig=2"
        << "#https://h.example/api/listen/library/s1/c2/image"
        << "#https://h.example/api/listen/library/s1/c2/image";
    // For these last three rows neither cache has a key: the scheme is not http, the text is an
    // asset key, or the host is missing.
    QTest::newRow("not http") << "ftp://h.example/media/abc"
                              << ""
                              << "";
    QTest::newRow("asset key") << "night-wash"
                               << ""
                               << "";
    QTest::newRow("no host") << "https:///media/abc"
                             << ""
                             << "";
}

void TestCaches::keys()
{
    QFETCH(QString, url);
    QFETCH(QString, pictureKey);
    QFETCH(QString, audioKey);

    const auto expected = [](const QString &spec, const QString &prefix, const QString &suffix) -> MaybeFile {
        if (spec.isEmpty())
            return std::nullopt;
        if (!spec.startsWith(QLatin1Char('#')))
            return spec;
        const QByteArray hash = QCryptographicHash::hash(spec.mid(1).toUtf8(), QCryptographicHash::Sha256).toHex();
        return prefix + QString::fromLatin1(hash) + suffix;
    };
    QCOMPARE(MediaCache::keyOf(url), expected(pictureKey, QStringLiteral("url-"), QString()));
    QCOMPARE(AudioCache::keyOf(url), expected(audioKey, QStringLiteral("aud-"), QStringLiteral(".audio")));
}

void TestCaches::keysNeverLeaveTheFolder_data()
{
    QTest::addColumn<QString>("url");
    // Percent-encoded forms matter because they turn into path characters once decoded: %2E is a
    // dot, %2F a slash and %5C a backslash.
    QTest::newRow("encoded dots") << "https://h.example/media/%2E%2E";
    QTest::newRow("encoded slash") << "https://h.example/media/..%2F..%2Fetc%2Fpasswd";
    QTest::newRow("dot segments") << "https://h.example/x/media/../../../etc";
    QTest::newRow("backslash") << "https://h.example/media/a%5C..%5Cb";
    QTest::newRow("plain dots") << "https://h.example/media/..";
}

void TestCaches::keysNeverLeaveTheFolder()
{
    QFETCH(QString, url);
    for (const MaybeFile &key : {MediaCache::keyOf(url), AudioCache::keyOf(url)}) {
        // These URLs are not refused: each must still get a key, and that key must work as a
        // single file name. The check also guards the dereferences below.
        QVERIFY(key);
        QVERIFY2(CacheKey::isSafeFileName(*key), qPrintable(*key));
        QVERIFY2(!key->contains(QLatin1String("..")), qPrintable(*key));
    }
}

void TestCaches::concurrentFetchesShareOneDownload()
{
    const QByteArray picture("picture bytes");
    // The held reply keeps the first download open while the second fetch starts. With an
    // immediate answer the second could simply find the finished file, and the test would say
    // nothing about sharing.
    m_backend->on("GET", QStringLiteral("/v1/media/p1"), FakeReply::raw(picture, 200, "image/png").held());
    Started<MaybeFile> first(MediaCache::fetch(url(QStringLiteral("/v1/media/p1"))));
    // Another query but the same media id, so both calls have the key p1 and should wait for the
    // same download.
    Started<MaybeFile> second(MediaCache::fetch(url(QStringLiteral("/v1/media/p1?sig=other"))));
    QVERIFY(m_backend->waitForRequests(1));
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
    QVERIFY(!first.done() && !second.done());
    m_backend->releaseHeld();
    QVERIFY(first.wait());
    QVERIFY(second.wait());

    QCOMPARE(m_backend->requests().size(), 1);
    QCOMPARE(first.value(), MaybeFile(mediaFolder() + QStringLiteral("/p1")));
    QCOMPARE(second.value(), first.value());
    QCOMPARE(readAll(*first.value()), picture);
    // The partial file must be gone once the download is complete, leaving only the final name.
    QVERIFY(!QFileInfo::exists(*first.value() + QStringLiteral(".partial")));
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/v1/media/p1"))), first.value());

    // The same for narration audio.
    m_backend->on("GET", QStringLiteral("/v1/media/n1"), FakeReply::raw("voice", 200, "audio/mpeg").held());
    Started<MaybeFile> a(AudioCache::fetch(url(QStringLiteral("/v1/media/n1?exp=1"))));
    Started<MaybeFile> b(AudioCache::fetch(url(QStringLiteral("/v1/media/n1?exp=2"))));
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
    m_backend->releaseHeld();
    QVERIFY(a.wait() && b.wait());
    // Counts the requests to this path alone, because the backend's full list still holds the
    // picture request from above.
    QCOMPARE(m_backend->requestsTo("GET", QStringLiteral("/v1/media/n1")).size(), 1);
    QCOMPARE(a.value(), MaybeFile(audioFolder() + QStringLiteral("/n1.audio")));
    QCOMPARE(b.value(), a.value());
    QCOMPARE(AudioCache::lookup(url(QStringLiteral("/v1/media/n1?sig=3"))), a.value());
}

void TestCaches::signedVariantsShareOneFile()
{
    m_backend->on("GET", QStringLiteral("/audio/x.mp3"), FakeReply::raw("voice", 200, "audio/mpeg"));
    const MaybeFile first = fetchAudio(url(QStringLiteral("/audio/x.mp3?exp=1&sig=a")));
    // The same two signature parameters with other values and in another order. Both are dropped
    // from the audio key, so the second call is answered from the stored file and the backend sees
    // one request.
    const MaybeFile second = fetchAudio(url(QStringLiteral("/audio/x.mp3?sig=b&exp=2")));
    QVERIFY(first);
    QCOMPARE(second, first);
    QCOMPARE(m_backend->requests().size(), 1);

    // A picture outside the listen library keeps its query: re-signing makes a new key.
    m_backend->on("GET", QStringLiteral("/img/y.png"), FakeReply::raw("pic", 200, "image/png"));
    const MaybeFile p1 = fetchPicture(url(QStringLiteral("/img/y.png?sig=a")));
    const MaybeFile p2 = fetchPicture(url(QStringLiteral("/img/y.png?sig=b")));
    QVERIFY(p1 && p2);
    QVERIFY(*p1 != *p2);
    QCOMPARE(m_backend->requestsTo("GET", QStringLiteral("/img/y.png")).size(), 2);
}

void TestCaches::failedDownloadsWriteNothing_data()
{
    // A status of -1 is this table's own mark for a connection that is dropped instead of
    // answered.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404") << 404 << QByteArray("missing");
    // A successful status with no body counts as a failure too, so no empty file may be stored.
    QTest::newRow("200 empty") << 200 << QByteArray();
    QTest::newRow("500") << 500 << QByteArray("oops");
    QTest::newRow("dropped") << -1 << QByteArray();
}

void TestCaches::failedDownloadsWriteNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const FakeReply reply = status < 0 ? FakeReply::raw("x").dropped() : FakeReply::raw(body, status);
    m_backend->on("GET", QStringLiteral("/media/bad"), reply);

    QCOMPARE(fetchPicture(url(QStringLiteral("/media/bad"))), MaybeFile());
    QCOMPARE(fetchAudio(url(QStringLiteral("/media/bad"))), MaybeFile());
    // Also holds when the folder was never created, so a cache may create it or not as long as no
    // file stays behind, partial files included.
    QVERIFY(QDir(mediaFolder()).isEmpty());
    QVERIFY(QDir(audioFolder()).isEmpty());
    QVERIFY(!MediaCache::isCached(url(QStringLiteral("/media/bad"))));

    // Nothing is left in flight: the next fetch asks again.
    m_backend->on("GET", QStringLiteral("/media/bad"), FakeReply::raw("good", 200));
    QVERIFY(fetchPicture(url(QStringLiteral("/media/bad"))));
}

void TestCaches::oversizedDownloadsAreRefused_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("announced");
    QTest::newRow("picture of 1 GiB, announced") << true << (qint64(1) << 30) << true;
    QTest::newRow("picture of 1 GiB, endless") << true << (qint64(1) << 30) << false;
    // One byte above the ceiling is the smallest size that has to be refused.
    QTest::newRow("picture just over") << true << MediaCache::kMaxFileBytes + 1 << true;
    QTest::newRow("audio of 1 GiB, endless") << false << (qint64(1) << 30) << false;
    QTest::newRow("audio just over") << false << AudioCache::kMaxFileBytes + 1 << false;
}

// A download longer than its type's ceiling is dropped as soon as it is
// known to be, stores nothing and takes no more memory than the ceiling.
void TestCaches::oversizedDownloadsAreRefused()
{
    QFETCH(bool, picture);
    QFETCH(qint64, bytes);
    QFETCH(bool, announced);
    const QString path = QStringLiteral("/media/huge");
    m_backend->on("GET", path, FakeReply::streamed(bytes, 200, announced, "application/octet-stream"));
    const qint64 peakBefore = process_memory::peakResident();
    // An endless body is read up to the ceiling: that takes a while on a busy machine.
    constexpr int kCeilingReadMs = 120'000;
    const MaybeFile file = (picture ? runTaskFor(MediaCache::fetch(url(path)), nullptr, kCeilingReadMs)
                                    : runTaskFor(AudioCache::fetch(url(path)), nullptr, kCeilingReadMs))
                               .value_or(MaybeFile(QStringLiteral("unfinished")));
    QCOMPARE(file, MaybeFile());
    // Each type has its own ceiling, and both checks below allow 64 MiB on top of it. The one on
    // memory is made only where the platform's figure means something.
    const qint64 ceiling = picture ? MediaCache::kMaxFileBytes : AudioCache::kMaxFileBytes;
    // The sender stops well short of the body; how far past the ceiling it got
    // depends on the socket buffers it filled before the drop reached it.
    QVERIFY2(m_backend->streamedBytes() < ceiling + 64 * 1024 * 1024, QByteArray::number(m_backend->streamedBytes()));
    const qint64 grown = process_memory::peakResident() - peakBefore;
    if (process_memory::kMeaningful)
        QVERIFY2(grown < ceiling + 64 * 1024 * 1024, QByteArray::number(grown));
    QVERIFY(QDir(mediaFolder()).isEmpty());
    QVERIFY(QDir(audioFolder()).isEmpty());

    // A file within the ceiling is stored as before.
    m_backend->on("GET", path, FakeReply::raw("fine", 200));
    QVERIFY(picture ? fetchPicture(url(path)) : fetchAudio(url(path)));
}

void TestCaches::downloadTimesOutOnTheProjectClock()
{
    // Has to exist before the fetches start, so that their time-outs are set on this clock and
    // pass only when the test advances it.
    FakeClock clock;
    m_backend->on("GET", QStringLiteral("/media/slow"), FakeReply::raw("late").never());
    Started<MaybeFile> picture(MediaCache::fetch(url(QStringLiteral("/media/slow"))));
    Started<MaybeFile> audio(AudioCache::fetch(url(QStringLiteral("/media/slow"))));
    // The same URL gives two requests, because pictures and audio are cached separately and do not
    // share downloads.
    QVERIFY(m_backend->waitForRequests(2));

    // A time-out that came due aborts its download there and then.
    clock.advance(AudioCache::kTimeoutMs - 1);
    // Read straight after the advance, before any events are processed: a time-out that fired one
    // millisecond early would already have lowered the count.
    QCOMPARE(repliesInFlight(m_network.get()), 2);
    QCoreApplication::processEvents();
    QVERIFY(!audio.done());
    clock.advance(1);
    QVERIFY(audio.wait());
    QCOMPARE(audio.value(), MaybeFile());
    QVERIFY(!picture.done());
    // The clock already stands at the audio limit, so adding the difference brings it exactly to
    // the picture limit. This needs the picture limit to be the longer one, as the check above
    // also shows.
    clock.advance(MediaCache::kTimeoutMs - AudioCache::kTimeoutMs);
    QVERIFY(picture.wait());
    QCOMPARE(picture.value(), MaybeFile());
    QVERIFY(QDir(mediaFolder()).isEmpty());
}

void TestCaches::filesFromEarlierRunsAreFound()
{
    QVERIFY(QDir().mkpath(mediaFolder()));
    QVERIFY(QDir().mkpath(audioFolder()));
    QFile picture(mediaFolder() + QStringLiteral("/old"));
    QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("p") == 1);
    picture.close();
    QFile audio(audioFolder() + QStringLiteral("/old.audio"));
    QVERIFY(audio.open(QIODevice::WriteOnly) && audio.write("a") == 1);
    audio.close();

    // knownFile() does not see the planted file until fetch() has found it on disk. From then on
    // it gives the path, still without a request to the backend.
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/media/old"))), MaybeFile());
    QCOMPARE(fetchPicture(url(QStringLiteral("/media/old"))), MaybeFile(picture.fileName()));
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/media/old"))), MaybeFile(picture.fileName()));
    // Unlike knownFile() for pictures, lookup() finds the audio file on disk without a fetch
    // before it.
    QCOMPARE(AudioCache::lookup(url(QStringLiteral("/media/old"))), MaybeFile(audio.fileName()));
    QCOMPARE(fetchAudio(url(QStringLiteral("/media/old"))), MaybeFile(audio.fileName()));
    QVERIFY(m_backend->requests().isEmpty());

    // lookup never downloads.
    QCOMPARE(AudioCache::lookup(url(QStringLiteral("/media/none"))), MaybeFile());
    QVERIFY(m_backend->requests().isEmpty());
}

void TestCaches::audioEvictionTrimsOldestFirst()
{
    QVERIFY(QDir().mkpath(audioFolder()));
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
    // 121 MiB in eleven files of 11 MiB, oldest first: f00 ... f10.
    for (int i = 0; i < 11; ++i)
        makeFile(audioFolder() + QStringLiteral("/f%1.audio").arg(i, 2, 10, QLatin1Char('0')), 11 * kMiB,
                 base.addSecs(i * 60));
    // A partial file is neither counted nor deleted, however old.
    makeFile(audioFolder() + QStringLiteral("/ancient.audio.partial"), 50 * kMiB, base.addDays(-30));

    m_backend->on("GET", QStringLiteral("/media/new"), FakeReply::raw(QByteArray(1024, 'a'), 200));
    // Storing this file is what sets off the trimming; the planted files alone are over the limit
    // but nothing has looked at them yet.
    const MaybeFile stored = fetchAudio(url(QStringLiteral("/media/new")));
    QVERIFY(stored);
    // Polled, because the trimming may end after the fetch has returned. The 50 MiB partial file
    // is left out of the sum: with it the folder would stay at about 138 MiB and never get down to
    // the target.
    QTRY_VERIFY(folderSize(audioFolder()) <= AudioCache::kTargetBytes);

    // 121 MiB + 1 KiB down to at most 96 MiB: the three oldest go (88 MiB + 1 KiB is left).
    QCOMPARE(folderSize(audioFolder()), 8 * 11 * kMiB + 1024);
    for (int i = 0; i < 11; ++i) {
        const QString name = audioFolder() + QStringLiteral("/f%1.audio").arg(i, 2, 10, QLatin1Char('0'));
        // Files f00 to f02 are gone and f03 to f10 remain.
        QCOMPARE(QFileInfo::exists(name), i >= 3);
    }
    QVERIFY(QFileInfo::exists(audioFolder() + QStringLiteral("/ancient.audio.partial")));
    QVERIFY(QFileInfo::exists(*stored));
}

void TestCaches::pictureEvictionForgetsDeletedFiles()
{
    m_backend->on("GET", QStringLiteral("/media/old1"), FakeReply::raw("o", 200));
    const MaybeFile old = fetchPicture(url(QStringLiteral("/media/old1")));
    QVERIFY(old);
    QFile oldFile(*old);
    // Opened for reading and writing because write-only mode would empty the file.
    QVERIFY(oldFile.open(QIODevice::ReadWrite));
    // Dated before the big file, so that it is the first to go. One byte frees next to nothing, so
    // the big file has to follow it.
    QVERIFY(oldFile.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    oldFile.close();
    // The folder exists already, made by the fetch above. At 150 MiB this file is what brings the
    // cache over its limit.
    makeFile(mediaFolder() + QStringLiteral("/big"), 150 * kMiB, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // The cache must know the file at this point, otherwise the empty answer after the eviction
    // would prove nothing.
    QVERIFY(MediaCache::knownFile(url(QStringLiteral("/media/old1"))));

    m_backend->on("GET", QStringLiteral("/media/fresh"), FakeReply::raw("f", 200));
    QVERIFY(fetchPicture(url(QStringLiteral("/media/fresh"))));
    // Deletion runs from the oldest on, so once the big file of 2025 is gone the one of 2020 must
    // be gone as well, and it can be checked without waiting.
    QTRY_VERIFY(!QFileInfo::exists(mediaFolder() + QStringLiteral("/big")));
    QVERIFY(!QFileInfo::exists(*old));
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/media/old1"))), MaybeFile());
    QVERIFY(MediaCache::knownFile(url(QStringLiteral("/media/fresh"))));
}

void TestCaches::unreadableFileIsDownloadedAgain()
{
    const QString link = url(QStringLiteral("/media/art"));
    m_backend->on("GET", QStringLiteral("/media/art"), FakeReply::raw("broken", 200));
    const MaybeFile file = fetchPicture(link);
    QVERIFY(file);
    QPixmap decoded(4, 4);
    decoded.fill(Qt::red);
    // Stands for a picture decoded from the broken file. It must not outlive that file, or the
    // screen would go on showing the old pixmap after the new download.
    QPixmapCache::insert(MediaCache::decodedKey(*file), decoded);

    // Known and on disk: a plain fetch asks nothing.
    QCOMPARE(fetchPicture(link), file);
    QCOMPARE(m_backend->requests().size(), 1);

    m_backend->on("GET", QStringLiteral("/media/art"), FakeReply::raw("fixed", 200));
    // Passing the path as unreadable makes the cache download again although the file is on disk.
    // The new bytes land under the same name, so only the content and the request count tell the
    // difference.
    QCOMPARE(fetchPicture(link, file), file);
    QCOMPARE(m_backend->requests().size(), 2);
    QCOMPARE(readAll(*file), QByteArray("fixed"));
    QPixmap found;
    QVERIFY(!QPixmapCache::find(MediaCache::decodedKey(*file), &found));
}

void TestCaches::unreadableJoinsARunningDownload()
{
    const QString link = url(QStringLiteral("/media/j"));
    m_backend->on("GET", QStringLiteral("/media/j"), FakeReply::raw("j", 200).held());
    Started<MaybeFile> plain(MediaCache::fetch(link));
    // Names the path that the running download is about to fill. The retry must wait for that
    // download, not start a second one for the same file.
    Started<MaybeFile> retry(MediaCache::fetch(link, mediaFolder() + QStringLiteral("/j")));
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
    m_backend->releaseHeld();
    QVERIFY(plain.wait() && retry.wait());
    QCOMPARE(retry.value(), plain.value());
    QCOMPARE(m_backend->requests().size(), 1);
}

void TestCaches::clearDuringDownloadLeavesNothing()
{
    m_backend->on("GET", QStringLiteral("/media/keep"), FakeReply::raw("k", 200));
    QVERIFY(fetchPicture(url(QStringLiteral("/media/keep"))));
    m_backend->on("GET", QStringLiteral("/media/run"), FakeReply::raw("r", 200).held());
    Started<MaybeFile> running(MediaCache::fetch(url(QStringLiteral("/media/run"))));
    // The request must have reached the backend before the clear, so that the clear really falls
    // in the middle of a download.
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));

    // Compared as a difference, since the counter belongs to the static cache and may already have
    // been raised by earlier tests.
    const int before = MediaCache::generation();
    QVERIFY(runTask(MediaCache::clear()).ok());
    QCOMPARE(MediaCache::generation(), before + 1);
    QVERIFY(!QDir(mediaFolder()).exists());
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/media/keep"))), MaybeFile());

    m_backend->releaseHeld();
    QVERIFY(running.wait());
    // The late reply is a good one, yet its fetch ends without a file: a download begun before the
    // clear must neither store anything nor bring the folder back.
    QCOMPARE(running.value(), MaybeFile());
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/media/run"))), MaybeFile());
    QVERIFY(!QDir(mediaFolder()).exists());

    // A fetch after the clear downloads into a recreated folder.
    m_backend->on("GET", QStringLiteral("/media/run"), FakeReply::raw("r2", 200));
    const MaybeFile again = fetchPicture(url(QStringLiteral("/media/run")));
    QVERIFY(again);
    QCOMPARE(readAll(*again), QByteArray("r2"));
}

void TestCaches::prefetchFetchesOneAtATime()
{
    const QStringList paths{QStringLiteral("/media/a"), QStringLiteral("/media/b"), QStringLiteral("/media/c")};
    QStringList urls;
    for (const QString &path : paths) {
        m_backend->on("GET", path, FakeReply::raw(path.toUtf8(), 200).held());
        urls << url(path);
    }
    // An asset key needs no download, so it adds no request, and the check at the end still finds
    // it cached.
    urls << QStringLiteral("night-wash");
    RunningTask prefetch(MediaCache::prefetch(urls));
    for (int i = 0; i < paths.size(); ++i) {
        // With every reply held, a second parallel download would show at once as two held replies
        // or as more than i + 1 requests. The next request can come only after the release at the
        // end of each round.
        QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
        QCOMPARE(m_backend->requests().size(), i + 1);
        QCOMPARE(m_backend->lastRequest().path, paths.at(i));
        m_backend->releaseHeld();
    }
    QVERIFY(prefetch.wait());
    for (const QString &link : std::as_const(urls))
        QVERIFY(MediaCache::isCached(link));
}

void TestCaches::isCachedOfAssetsAndFiles()
{
    // Asset keys and asset paths count as cached without any file in the folder, while an http URL
    // needs its file there.
    QVERIFY(MediaCache::isCached(QStringLiteral("night-wash")));
    QVERIFY(MediaCache::isCached(QStringLiteral("assets/images/mascot-lulu.webp")));
    QVERIFY(!MediaCache::isCached(url(QStringLiteral("/media/x"))));
    QVERIFY(QDir().mkpath(mediaFolder()));
    QFile file(mediaFolder() + QStringLiteral("/x"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();
    QVERIFY(MediaCache::isCached(url(QStringLiteral("/media/x"))));
    // The check above found the file on disk and also made it known, so no fetch is needed before
    // knownFile() answers.
    QCOMPARE(MediaCache::knownFile(url(QStringLiteral("/media/x"))), MaybeFile(file.fileName()));
}

void TestCaches::offlineCheck_data()
{
    // A picture that starts with "/" becomes a backend URL; other names are used as asset keys. An
    // empty narration leaves the page without one, and both lists need the same length. The cached
    // lists hold bare file names, so "/media/n1" pairs with "n1.audio".
    QTest::addColumn<QStringList>("illustrations");
    QTest::addColumn<QStringList>("narrations");
    QTest::addColumn<QStringList>("cachedPictures");
    QTest::addColumn<QStringList>("cachedAudio");
    QTest::addColumn<bool>("offline");

    // A book without pages is not offline, although nothing is missing from it.
    QTest::newRow("no pages") << QStringList() << QStringList() << QStringList() << QStringList() << false;
    QTest::newRow("asset pictures, no narration")
        << QStringList{"night-wash", "seed-mystery"} << QStringList{"", ""} << QStringList() << QStringList() << true;
    QTest::newRow("all cached") << QStringList{"/media/p1", "/media/p2"} << QStringList{"/media/n1", ""}
                                << QStringList{"p1", "p2"} << QStringList{"n1.audio"} << true;
    QTest::newRow("second picture missing")
        << QStringList{"/media/p1", "/media/p2"} << QStringList{"", ""} << QStringList{"p1"} << QStringList() << false;
    QTest::newRow("narration missing") << QStringList{"/media/p1"} << QStringList{"/media/n1"} << QStringList{"p1"}
                                       << QStringList() << false;
}

void TestCaches::offlineCheck()
{
    QFETCH(QStringList, illustrations);
    QFETCH(QStringList, narrations);
    QFETCH(QStringList, cachedPictures);
    QFETCH(QStringList, cachedAudio);
    QFETCH(bool, offline);

    // Creates the folder even for an empty list, and fills each file with one byte so that none is
    // empty.
    const auto touch = [](const QString &folder, const QStringList &names) {
        QDir().mkpath(folder);
        for (const QString &name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    };
    touch(mediaFolder(), cachedPictures);
    touch(audioFolder(), cachedAudio);

    Book book;
    book.id = QStringLiteral("b1");
    // The cover and the voice-overs are not looked at.
    book.cover = url(QStringLiteral("/media/never-cached"));
    for (int i = 0; i < illustrations.size(); ++i) {
        StoryPage page;
        page.index = i + 1;
        const QString picture = illustrations.at(i);
        page.illustration = picture.startsWith(QLatin1Char('/')) ? url(picture) : picture;
        if (!narrations.at(i).isEmpty())
            page.narr = url(narrations.at(i));
        page.parentNarr = url(QStringLiteral("/media/voice-over-never-cached"));
        book.pages.append(page);
    }
    QCOMPARE(AudioCache::isBookCachedOffline(book), offline);
    // The check may look only at what is stored and must not start a download for what is missing.
    QVERIFY(m_backend->requests().isEmpty());
}

void TestCaches::cacheBookOfflineGoesOnAfterAFailure()
{
    for (const char *path : {"/media/cover", "/media/p1", "/media/p2", "/media/n1", "/media/n2", "/media/v1"})
        m_backend->on("GET", QString::fromLatin1(path), FakeReply::raw(QByteArray(path), 200));
    // The one failure sits in the middle of the list, so that the downloads after it show that the
    // work goes on.
    m_backend->on("GET", QStringLiteral("/media/rec1"), FakeReply::raw("gone", 404));

    Book book;
    book.id = QStringLiteral("b1");
    book.cover = url(QStringLiteral("/media/cover"));
    StoryPage first;
    first.illustration = url(QStringLiteral("/media/p1"));
    first.narr = url(QStringLiteral("/media/n1"));
    first.parentNarr = url(QStringLiteral("/media/v1"));
    first.recUrl = url(QStringLiteral("/media/rec1"));
    StoryPage second;
    second.index = 2;
    second.illustration = url(QStringLiteral("/media/p2"));
    second.narr = url(QStringLiteral("/media/n2"));
    second.parentNarr = QStringLiteral("/tmp/local-voice-over.wav");  // not http: skipped
    StoryPage third = second;                                         // the same URLs again are fetched once
    third.index = 3;
    book.pages = {first, second, third};

    // false means that the run finished but something failed; a run that did not finish would give
    // an empty optional.
    QCOMPARE(runTaskFor(AudioCache::cacheBookOffline(book)), std::optional<bool>(false));
    QStringList order;
    for (const FakeRequest &request : m_backend->requests())
        order << request.path;
    // The order is the cover, then the pictures of all pages, then the sounds page by page:
    // narration, voice-over, recording. The failed rec1 is followed by n2, and the third page adds
    // nothing.
    QCOMPARE(order, (QStringList{"/media/cover", "/media/p1", "/media/p2", "/media/n1", "/media/v1", "/media/rec1",
                                 "/media/n2"}));
    // Already true without rec1, because the offline check does not ask for the child's recording.
    QVERIFY(AudioCache::isBookCachedOffline(book));

    m_backend->on("GET", QStringLiteral("/media/rec1"), FakeReply::raw("back", 200));
    QCOMPARE(runTaskFor(AudioCache::cacheBookOffline(book)), std::optional<bool>(true));
    // The first run made 7 requests and the second repeats only the failed one, which gives 8; the
    // rest comes from the stored files.
    QCOMPARE(m_backend->requests().size(), 8);
}

PELLORIA_TEST(TestCaches)

}  // namespace tst_caches

#include "tst_caches.moc"
