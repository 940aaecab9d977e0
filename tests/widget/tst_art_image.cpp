/*
 * Exercises the ArtImage widget against a fake HTTP backend and a media cache in a temporary
 * folder. A test builds a widget from props, forces its build, lets the event loop deliver
 * downloads or decodes, then checks state, painted pixels and the backend's request log. The cache
 * is reached through static calls, so it is pointed at new objects before each test and detached
 * afterwards. Remote pictures are covered by loading, failure, re-signed URLs and corrupt files;
 * asset pictures by decoding size, background decoding and how long a decoded picture is kept.
 */
#include "fake_backend.h"
#include "fake_clock.h"
#include "render_probe.h"
#include "replies_handled.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "theme/kid_palette.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPixmapCache>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_art_image {

namespace {

// Encodes a 20 x 20 picture of one colour. PNG is lossless and RGB32 is opaque, so the colour
// comes back unchanged and tests can compare the painted pixel for equality.
QByteArray pngOf(const QColor &color)
{
    QImage image(QSize(20, 20), QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the widget if needed, paints it and returns the middle pixel. Tests also read its alpha:
// 255 means something opaque was drawn there, 0 means the box was left empty.
QColor centre(ArtImage &art)
{
    art.ensureBuilt();
    const QImage image = art.renderPainted();
    return RenderProbe::pixel(image, image.width() / 2, image.height() / 2);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it supplies the rows for the slot of the same name without the suffix.
class TestArtImage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row, so rows share neither cached files nor request logs.
    void init();
    void cleanup();

    void assetPaths();
    void assetPictureStartsNoDownload();
    void knownFileIsDrawnInTheFirstBuild();
    void placeholderUntilTheDownloadEnds();
    void failedDownloadKeepsThePlaceholder();
    void reSignedUrlKeepsThePictureOnShow();
    void reSignedUrlLoadsWhenNothingIsShown();
    void newPictureWhileTheOldOneDownloads();
    void disposedDuringADownload();
    void corruptFileIsDownloadedOnce_data();
    void corruptFileIsDownloadedOnce();
    void semanticsFollowTheLabel();
    void pictureIsHeldAtTheSizeShown_data();
    void pictureIsHeldAtTheSizeShown();
    void backgroundDecodeShowsThePictureWhenReady();
    void pictureGoesWithTheLastWidgetShowingIt_data();
    void pictureGoesWithTheLastWidgetShowingIt();

private:
    // The path starts with a slash and may carry a query, as in "/media/s?sig=1". The base comes
    // from the current backend, so a URL must not be kept from one test to the next.
    QString url(const QString &path) const { return m_backend->baseUrl() + path; }
    QString mediaFolder() const { return m_dir->path() + QStringLiteral("/media"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The order matters: the cache is given the folder path and the network manager, so both must
// exist before it is configured.
void TestArtImage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_backend = std::make_unique<FakeBackend>();
    m_network = std::make_unique<QNetworkAccessManager>();
    MediaCache::configureForTests(mediaFolder(), m_network.get());
    // QPixmapCache is shared by the whole application. Emptying it keeps pixmaps from one test out
    // of the next: two tests show "forest" at 80 x 60, and one of them expects to catch it still
    // decoding.
    QPixmapCache::clear();
}

// Undoes init() in reverse. The cache lets go of the network manager before that is destroyed, and
// the temporary folder goes last, once nothing is left to write into it.
void TestArtImage::cleanup()
{
    MediaCache::configureForTests(QString(), nullptr);
    m_network.reset();
    m_backend.reset();
    m_dir.reset();
}

// A bare key gets the folder and the .webp ending, while a full asset path passes through
// unchanged, so both forms can be used as src. The http or https scheme is what marks a source as
// remote.
void TestArtImage::assetPaths()
{
    QCOMPARE(ArtImage::assetPath(QStringLiteral("night-wash")), QStringLiteral("assets/images/night-wash.webp"));
    QCOMPARE(ArtImage::assetPath(QStringLiteral("assets/images/mascot-lulu.webp")),
             QStringLiteral("assets/images/mascot-lulu.webp"));
    QVERIFY(ArtImage::isRemote(QStringLiteral("https://h/x")));
    QVERIFY(ArtImage::isRemote(QStringLiteral("http://h/x")));
    QVERIFY(!ArtImage::isRemote(QStringLiteral("night-wash")));
}

void TestArtImage::assetPictureStartsNoDownload()
{
    // Starts from a remote picture that has fully arrived, so the later steps also show that its
    // file and pixels do not linger after the switch to an asset.
    m_backend->on("GET", QStringLiteral("/media/r"), FakeReply::raw(pngOf(Qt::red), 200, "image/png"));
    ArtImage art({.src = url(QStringLiteral("/media/r")), .width = 40, .height = 30});
    QTRY_VERIFY(art.hasPicture());
    QCOMPARE(art.size(), QSize(40, 30));

    // To an asset key: drawn at once from the assets, no download, no
    // placeholder; an asset this build lacks leaves the box empty.
    m_backend->clearLog();
    art.setProps({.src = QStringLiteral("night-wash"), .width = 40, .height = 30});
    art.ensureBuilt();
    QVERIFY(!art.isLoading());
    // The file belongs to remote pictures only; with an asset on show it is empty.
    QCOMPARE(art.file(), std::optional<QString>());
    QVERIFY(!art.showsPlaceholder());
    QCOMPARE(centre(art).alpha(), 255);
    art.setProps({.src = QStringLiteral("no-such-picture"), .width = 40, .height = 30});
    art.ensureBuilt();
    QVERIFY(!art.isLoading());
    QVERIFY(!art.showsPlaceholder());
    QCOMPARE(centre(art).alpha(), 0);
    // Pending replies are let through before the log is read, so that a download started by
    // mistake has time to show up in it.
    QVERIFY(waitForRepliesHandled(m_network.get()));
    QVERIFY(m_backend->requests().isEmpty());
}

void TestArtImage::knownFileIsDrawnInTheFirstBuild()
{
    m_backend->on("GET", QStringLiteral("/media/k"), FakeReply::raw(pngOf(Qt::blue), 200, "image/png"));
    // Puts the file in the cache before any widget exists. The result is an optional inside an
    // optional: value_or turns a task that gave no result into an empty file, so either kind of
    // failure stops the test here.
    QVERIFY(runTaskFor(MediaCache::fetch(url(QStringLiteral("/media/k")))).value_or(std::nullopt));
    m_backend->clearLog();

    // The file was fetched without a query and is asked for with "?sig=new". It is found all the
    // same, because the cache does not tell URLs apart by their signature.
    ArtImage art({.src = url(QStringLiteral("/media/k?sig=new")), .width = 40, .height = 30});
    QVERIFY(!art.isLoading());
    QCOMPARE(art.file(), MediaCache::knownFile(url(QStringLiteral("/media/k"))));
    QCOMPARE(RenderProbe::describe(centre(art)), RenderProbe::describe(QColor(Qt::blue)));
    QVERIFY(m_backend->requests().isEmpty());
}

void TestArtImage::placeholderUntilTheDownloadEnds()
{
    // A held reply stays at the backend until releaseHeld(), which keeps the widget in its loading
    // state for as long as the checks need.
    m_backend->on("GET", QStringLiteral("/media/p"), FakeReply::raw(pngOf(Qt::green), 200, "image/png").held());
    ArtImage art({.src = url(QStringLiteral("/media/p")), .width = 100, .height = 100});
    QVERIFY(art.isLoading());
    art.ensureBuilt();
    QVERIFY(art.showsPlaceholder());
    const QImage placeholder = art.renderPainted();
    // The placeholder passes through three colours from the top left to the bottom right, sampled
    // at the first pixel, the middle and the last pixel of the 100 x 100 box.
    QCOMPARE(RenderProbe::checkPixel(placeholder, {0, 0}, KidPalette::kArtPlaceholder[0], 3), QString());
    QCOMPARE(RenderProbe::checkPixel(placeholder, {50, 50}, KidPalette::kArtPlaceholder[1], 3), QString());
    QCOMPARE(RenderProbe::checkPixel(placeholder, {99, 99}, KidPalette::kArtPlaceholder[2], 3), QString());

    // The request leaves through the event loop, so it has to reach the backend before there is a
    // reply to release.
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
    m_backend->releaseHeld();
    QTRY_VERIFY(art.hasPicture());
    QVERIFY(!art.isLoading());
    QCOMPARE(RenderProbe::describe(centre(art)), RenderProbe::describe(QColor(Qt::green)));
}

void TestArtImage::failedDownloadKeepsThePlaceholder()
{
    // Made before the widget, so the fake clock is already in place when the download starts and
    // fails.
    FakeClock clock;
    m_backend->on("GET", QStringLiteral("/media/f"), FakeReply::raw("missing", 404));
    ArtImage art({.src = url(QStringLiteral("/media/f")), .width = 20, .height = 20});
    // There will be no picture to wait for, so the end of loading is the sign that the 404 has
    // been dealt with.
    QTRY_VERIFY(!art.isLoading());
    art.ensureBuilt();
    QVERIFY(art.showsPlaceholder());
    // No timed retry, however long the picture stays on show.
    clock.advance(60 * 60 * 1000);
    QVERIFY(waitForRepliesHandled(m_network.get()));
    QCOMPARE(m_backend->requests().size(), 1);
}

void TestArtImage::reSignedUrlKeepsThePictureOnShow()
{
    m_backend->on("GET", QStringLiteral("/media/s"), FakeReply::raw(pngOf(Qt::red), 200, "image/png"));
    ArtImage art({.src = url(QStringLiteral("/media/s?sig=1")), .width = 20, .height = 20});
    QTRY_VERIFY(art.hasPicture());
    // The build count is taken after the picture has arrived, so the difference below is due to
    // the new props alone: one rebuild, with no return to the loading state and no second request.
    const int builds = art.buildCount();
    art.setProps({.src = url(QStringLiteral("/media/s?sig=2")), .width = 20, .height = 20});
    art.ensureBuilt();
    QVERIFY(!art.isLoading());
    QVERIFY(art.hasPicture());
    QCOMPARE(art.buildCount(), builds + 1);
    QCOMPARE(m_backend->requests().size(), 1);
}

// The counterpart of the test above: a new signature is ignored while a picture is on show, but
// after a failed load it is the chance to try again. The first URL ends in 403, the second is
// requested at once.
void TestArtImage::reSignedUrlLoadsWhenNothingIsShown()
{
    m_backend->on("GET", QStringLiteral("/media/s"), FakeReply::raw("expired", 403));
    ArtImage art({.src = url(QStringLiteral("/media/s?sig=old")), .width = 20, .height = 20});
    QTRY_VERIFY(!art.isLoading());
    QCOMPARE(art.file(), std::optional<QString>());

    // Registering the same path again replaces the earlier answer, so the second request gets the
    // picture.
    m_backend->on("GET", QStringLiteral("/media/s"), FakeReply::raw(pngOf(Qt::red), 200, "image/png"));
    art.setProps({.src = url(QStringLiteral("/media/s?sig=new")), .width = 20, .height = 20});
    QVERIFY(art.isLoading());
    QTRY_VERIFY(art.hasPicture());
    QCOMPARE(m_backend->requests().size(), 2);
    QCOMPARE(m_backend->lastRequest().query.queryItemValue(QStringLiteral("sig")), QStringLiteral("new"));
}

void TestArtImage::newPictureWhileTheOldOneDownloads()
{
    m_backend->on("GET", QStringLiteral("/media/old"), FakeReply::raw(pngOf(Qt::red), 200, "image/png").held());
    m_backend->on("GET", QStringLiteral("/media/new"), FakeReply::raw(pngOf(Qt::blue), 200, "image/png").held());
    ArtImage art({.src = url(QStringLiteral("/media/old")), .width = 20, .height = 20});
    // The old request must have arrived before the source changes. That fixes the order of the
    // held replies, which releaseHeld(1) below relies on to let the old one go first.
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
    art.setProps({.src = url(QStringLiteral("/media/new")), .width = 20, .height = 20});
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 2; }));

    m_backend->releaseHeld(1);  // the old picture arrives first and is dropped
    QVERIFY(QTest::qWaitFor([&] { return MediaCache::knownFile(url(QStringLiteral("/media/old"))).has_value(); }));
    // The cache may know the file before the widget has been told. Running the queued events gives
    // a late notice its chance to reach the widget, which must still show no file and go on
    // loading.
    QCoreApplication::processEvents();
    QCOMPARE(art.file(), std::optional<QString>());
    QVERIFY(art.isLoading());

    m_backend->releaseHeld();
    QTRY_VERIFY(art.hasPicture());
    QCOMPARE(art.file(), MediaCache::knownFile(url(QStringLiteral("/media/new"))));
    QCOMPARE(RenderProbe::describe(centre(art)), RenderProbe::describe(QColor(Qt::blue)));
}

// The download outlives the widget that asked for it: the file still ends up in the cache, and the
// notice of its arrival must not touch the deleted widget.
void TestArtImage::disposedDuringADownload()
{
    m_backend->on("GET", QStringLiteral("/media/d"), FakeReply::raw(pngOf(Qt::red), 200, "image/png").held());
    QPointer<ArtImage> art = new ArtImage({.src = url(QStringLiteral("/media/d")), .width = 20, .height = 20});
    QVERIFY(QTest::qWaitFor([&] { return m_backend->heldCount() == 1; }));
    delete art;
    m_backend->releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return MediaCache::knownFile(url(QStringLiteral("/media/d"))).has_value(); }));
    QCoreApplication::processEvents();
    QVERIFY(art.isNull());
}

// In both rows the file on disk cannot be decoded; they differ in what the backend then sends. The
// second row guards against an endless loop of downloading and failing to decode.
void TestArtImage::corruptFileIsDownloadedOnce_data()
{
    QTest::addColumn<bool>("freshFileIsGood");
    QTest::newRow("fresh file decodes") << true;
    QTest::newRow("fresh file is corrupt too") << false;
}

void TestArtImage::corruptFileIsDownloadedOnce()
{
    QFETCH(bool, freshFileIsGood);
    // A corrupt file from an earlier run, found on disk.
    QVERIFY(QDir().mkpath(mediaFolder()));
    // The file is named after the last part of the URL path, "c" for "/media/c", which is how the
    // cache finds it; the isCached check below confirms the match.
    QFile corrupt(mediaFolder() + QStringLiteral("/c"));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("garbage, not a picture");
    corrupt.close();
    QVERIFY(MediaCache::isCached(url(QStringLiteral("/media/c"))));

    const QByteArray fresh = freshFileIsGood ? pngOf(Qt::green) : QByteArray("still garbage");
    m_backend->on("GET", QStringLiteral("/media/c"), FakeReply::raw(fresh, 200, "image/png"));
    ArtImage art({.src = url(QStringLiteral("/media/c")), .width = 20, .height = 20});
    // The file is taken up at construction simply because it exists. That it holds no picture
    // comes out only when the build tries to decode it.
    QCOMPARE(art.file(), std::optional<QString>(corrupt.fileName()));
    art.ensureBuilt();
    QVERIFY(art.showsPlaceholder());

    // Waiting for the request first keeps the next check from passing before the new download has
    // begun.
    QVERIFY(m_backend->waitForRequests(1));
    QTRY_VERIFY(!art.isLoading());
    art.ensureBuilt();
    QCOMPARE(art.hasPicture(), freshFileIsGood);
    // The fresh download takes the place of the corrupt file under the same path, so the path
    // alone does not show that the content changed.
    QCOMPARE(art.file(), std::optional<QString>(corrupt.fileName()));
    if (freshFileIsGood)
        QCOMPARE(RenderProbe::describe(centre(art)), RenderProbe::describe(QColor(Qt::green)));
    // Gives a second download the chance to start, through pending replies, queued events and one
    // more build, before the log is checked for exactly one request.
    QVERIFY(waitForRepliesHandled(m_network.get()));
    QCoreApplication::processEvents();
    art.ensureBuilt();
    QCOMPARE(m_backend->requests().size(), 1);
}

// A picture without a label counts as decoration and is hidden from assistive technology. With a
// label it is exposed, and the same text becomes the widget's accessible name.
void TestArtImage::semanticsFollowTheLabel()
{
    m_backend->on("GET", QStringLiteral("/media/l"), FakeReply::raw(pngOf(Qt::red), 200, "image/png"));
    ArtImage unlabelled({.src = url(QStringLiteral("/media/l")), .width = 20, .height = 20});
    ArtImage labelled({.src = url(QStringLiteral("/media/l")),
                       .semanticLabel = QStringLiteral("绘本插画"),
                       .width = 20,
                       .height = 20});
    QTRY_VERIFY(unlabelled.hasPicture());
    QTRY_VERIFY(labelled.hasPicture());
    unlabelled.ensureBuilt();
    labelled.ensureBuilt();
    QVERIFY(Semantics::of(&unlabelled)->hidden);
    QVERIFY(!Semantics::of(&labelled)->hidden);
    QCOMPARE(Semantics::of(&labelled)->label, QStringLiteral("绘本插画"));
    QCOMPARE(labelled.accessibleName(), QStringLiteral("绘本插画"));
}

// Decoded on a worker: the box stays empty until the picture is there, then
// shows it without a rebuild from outside; two widgets showing the same
// picture at the same size share the decode, and one that comes later finds
// it decoded and draws it at once. A new size keeps the former copy on show
// until its own is there.
void TestArtImage::backgroundDecodeShowsThePictureWhenReady()
{
    const ArtImage::Props props{.src = QStringLiteral("forest"), .width = 80, .height = 60, .decodeInBackground = true};
    ArtImage first(props);
    ArtImage second(props);
    // The spy is in place before the first build, so it counts the arrival from the start: one
    // signal for the one picture.
    QSignalSpy arrived(&first, &ArtImage::pictureChanged);
    first.ensureBuilt();
    second.ensureBuilt();
    // No events have run since the builds, so the worker's result cannot have been delivered yet
    // and the empty state can be checked without a race.
    QVERIFY(first.isDecoding());
    QVERIFY(!first.hasPicture());
    QVERIFY(!first.showsPlaceholder());
    QCOMPARE(centre(first).alpha(), 0);
    QTRY_VERIFY(first.hasPicture());
    QTRY_VERIFY(second.hasPicture());
    QCOMPARE(arrived.count(), 1);
    QVERIFY(!first.isDecoding());
    QCOMPARE(first.pictureSize(), QSize(80, 60));
    QCOMPARE(centre(first).alpha(), 255);

    ArtImage later(props);
    later.ensureBuilt();
    QVERIFY(!later.isDecoding());
    QVERIFY(later.hasPicture());

    first.setProps({.src = QStringLiteral("forest"), .width = 400, .height = 300, .decodeInBackground = true});
    first.ensureBuilt();
    QVERIFY(first.isDecoding());
    // While the 400 x 300 copy is being decoded the widget still holds the 80 x 60 one, so growing
    // does not flash an empty box.
    QCOMPARE(first.pictureSize(), QSize(80, 60));
    QTRY_COMPARE(first.pictureSize(), QSize(400, 300));
}

PELLORIA_TEST(TestArtImage)

// A picture (the forest, 1024 x 768) is held at the size its box shows, up
// to its own size, and decoded anew only when the box grows past that or
// shrinks under half of it. Held whole, it is not decoded again for a box
// that grows further (a page pushing in slowly grows on every frame).
void TestArtImage::pictureIsHeldAtTheSizeShown_data()
{
    QTest::addColumn<BoxFit>("fit");
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("firstHeld");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<QSize>("secondHeld");
    QTest::addColumn<bool>("decodedAgain");
    // Cover takes the larger of the two scales: for a 400 x 200 box, 400/1024 beats 200/768, which
    // gives 400 x 300, taller than the box. The 200 x 150 copy is too small for that, so it is
    // decoded again.
    QTest::newRow("cover, grown") << BoxFit::cover << QSize(200, 150) << QSize(200, 150) << QSize(400, 200)
                                  << QSize(400, 300) << true;
    // 300 x 225 is three quarters of the held 400 x 300, above the half at which a smaller copy
    // would be made.
    QTest::newRow("cover, a little smaller keeps")
        << BoxFit::cover << QSize(400, 300) << QSize(400, 300) << QSize(300, 225) << QSize(400, 300) << false;
    // Contain takes the smaller scale: 400/1024 gives 400 x 300 in the square box, then 100/1024
    // gives 100 x 75. That is a quarter of the held size, so a new copy is made.
    QTest::newRow("contain, much smaller")
        << BoxFit::contain << QSize(400, 400) << QSize(400, 300) << QSize(100, 100) << QSize(100, 75) << true;
    // The 100 x 100 box needs scale 100/768, so the width is 1024 x 100 / 768, or 133 when
    // rounded. The 2000 x 1500 box would need more than the picture has, so it stops at 1024 x
    // 768.
    QTest::newRow("never above its own size")
        << BoxFit::cover << QSize(100, 100) << QSize(133, 100) << QSize(2000, 1500) << QSize(1024, 768) << true;
    QTest::newRow("whole at its own size, grown further keeps")
        << BoxFit::cover << QSize(1280, 800) << QSize(1024, 768) << QSize(1340, 836) << QSize(1024, 768) << false;
    QTest::newRow("contain, whole, grown further keeps")
        << BoxFit::contain << QSize(1280, 900) << QSize(1024, 768) << QSize(1400, 1000) << QSize(1024, 768) << false;
}

void TestArtImage::pictureIsHeldAtTheSizeShown()
{
    QFETCH(BoxFit, fit);
    QFETCH(QSize, first);
    QFETCH(QSize, firstHeld);
    QFETCH(QSize, second);
    QFETCH(QSize, secondHeld);
    QFETCH(bool, decodedAgain);
    // No width or height is given, so resize() alone decides the box. Nor is background decoding
    // asked for, so the new size can be read straight after ensureBuilt().
    ArtImage art({.src = QStringLiteral("forest"), .fit = fit});
    QSignalSpy changed(&art, &ArtImage::pictureChanged);
    // Qt holds back resize events for a hidden widget until it is shown, so the widget is shown
    // first and sees both resizes as they happen.
    art.show();
    art.resize(first);
    art.ensureBuilt();
    QCOMPARE(art.pictureSize(), firstHeld);
    // pictureChanged stands for a fresh decode. Counting from here leaves out the signals of the
    // first build, so a higher count later means that the second size caused one.
    const int before = changed.count();
    art.resize(second);
    art.ensureBuilt();
    QCOMPARE(art.pictureSize(), secondHeld);
    QCOMPARE(changed.count() > before, decodedAgain);
    QCOMPARE(centre(art).alpha(), 255);
}

// Widgets showing one picture at one size share it. A picture the size of
// a page goes once the last widget showing it has gone (one made again in
// the same turn of the event loop takes it back); a small one (a cover)
// stays for the next screen that shows it.
void TestArtImage::pictureGoesWithTheLastWidgetShowingIt_data()
{
    // Both rows have the same 4:3 shape as the picture, so only the size of the box decides
    // whether the decoded copy is kept.
    QTest::addColumn<QSize>("box");
    QTest::addColumn<bool>("keptAfter");
    QTest::newRow("a page") << QSize(400, 300) << false;
    QTest::newRow("a cover") << QSize(80, 60) << true;
}

void TestArtImage::pictureGoesWithTheLastWidgetShowingIt()
{
    QFETCH(QSize, box);
    QFETCH(bool, keptAfter);
    const ArtImage::Props props{.src = QStringLiteral("forest"),
                                .width = box.width(),
                                .height = box.height(),
                                .decodeInBackground = true};
    auto first = std::make_unique<ArtImage>(props);
    auto second = std::make_unique<ArtImage>(props);
    first->ensureBuilt();
    second->ensureBuilt();
    QTRY_VERIFY(first->hasPicture() && second->hasPicture());
    // From here until processEvents() no events run, so the new widget is made in the same turn in
    // which the last two went. It must have the picture at once, even at page size.
    first.reset();
    second.reset();
    auto again = std::make_unique<ArtImage>(props);
    again->ensureBuilt();
    QVERIFY(again->hasPicture());
    QVERIFY(!again->isDecoding());
    again.reset();
    // Ends the turn with no widget showing the picture, which is when the page-sized copy is let
    // go while the cover stays.
    QCoreApplication::processEvents();

    ArtImage later(props);
    later.ensureBuilt();
    // The cover is there from the first build; the page has to be decoded again, so the widget
    // starts out decoding. Both rows end with a picture.
    QCOMPARE(later.hasPicture(), keptAfter);
    QCOMPARE(later.isDecoding(), !keptAfter);
    QTRY_VERIFY(later.hasPicture());
}

}  // namespace tst_art_image

#include "tst_art_image.moc"
