/*
 * Exports picture books to PDF and poster PNG against a fake platform and a fake HTTP backend,
 * then reads the results back byte by byte and pixel by pixel. Small helpers make the input
 * pictures, take the PDF apart again and find the area a colour covers. Each test gets its own
 * platform, backend and media cache, set up before it and taken down after it. The cache is
 * configured through static calls and borrows the network manager, so it has to be detached before
 * the manager is destroyed. Expected positions are fixed numbers that follow the exporter's
 * layout, so a layout change has to be carried over here.
 */
#include "core/book_export_error.h"
#include "core/book_exporter.h"
#include "core/media_cache.h"
#include "data/book.h"
#include "fake_backend.h"
#include "fake_platform.h"
#include "file_mode.h"
#include "platform/platform_error.h"
#include "platform/system_standard_dirs.h"
#include "render_probe.h"
#include "task_outcome.h"
#include "temp_standard_dirs.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <zlib.h>

#include <memory>

namespace tst_book_exporter {

namespace {

// Encodes a one-colour picture in memory, so a test can serve it or write it to disk and later
// recognise it by a single pixel.
QByteArray pngOf(const QColor &color, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The RGB raster of a page as an image, for pixel probes.
QImage rasterImage(const QByteArray &raster)
{
    // The image borrows the raster's memory. The explicit stride of three bytes per pixel is
    // needed because the rows are packed, while QImage by default expects rows padded to four
    // bytes.
    QImage image(reinterpret_cast<const uchar *>(raster.constData()), BookExporter::kPageWidth,
                 BookExporter::kPageHeight, BookExporter::kPageWidth * 3, QImage::Format_RGB888);
    // The deep copy lets the result outlive the byte array, which may be a temporary of the
    // caller.
    return image.copy();
}

// Unpacks a zlib stream whose length the caller knows. The 16 spare bytes let a slightly long
// stream show up with its true size; a longer or damaged one gives an empty array. Either way a
// size comparison by the test fails.
QByteArray inflate(const QByteArray &data, qsizetype expected)
{
    QByteArray out(expected + 16, Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                   uLong(data.size()))
        != Z_OK)
        return {};
    // uncompress has replaced the capacity in size with the number of bytes it really wrote.
    out.truncate(qsizetype(size));
    return out;
}

// What a test reads back from a PDF: offsets and the page images.
struct ParsedPdf
{
    QList<qsizetype> xrefOffsets;  // of objects 1..N-1
    // The trailer's /Size, which also counts the free entry 0: a file with 5 objects has 6 here
    // and 5 offsets above.
    int size = 0;
    qsizetype startxref = -1;
    // The single line after the header of object 2, kept verbatim so that tests can compare the
    // kids and the count at once.
    QByteArray pageTree;
    // Unpacked page images in file order; an element is empty if its stream did not unpack.
    QList<QByteArray> rasters;
    // Empty while the structure holds. A later problem overwrites an earlier one, so tests check
    // this before they trust the other fields.
    QString error;
};

// Reads the exact byte layout the exporter writes and is no general PDF reader: spacing, line ends
// and the order of dictionary keys all matter. It goes from the end of the file to the xref table
// and the trailer, then scans from the front for the page tree and images.
ParsedPdf parsePdf(const QByteArray &pdf)
{
    ParsedPdf parsed;
    const qsizetype start = pdf.lastIndexOf("startxref\n");
    // "startxref\n" is 10 bytes long; the number runs from there to the next line end.
    parsed.startxref = pdf.mid(start + 10, pdf.indexOf('\n', start + 10) - start - 10).toLongLong();
    if (pdf.mid(parsed.startxref, 5) != "xref\n") {
        parsed.error = QStringLiteral("startxref does not point at xref");
        return parsed;
    }
    qsizetype at = parsed.startxref + 5;
    const qsizetype lineEnd = pdf.indexOf('\n', at);
    const QByteArray header = pdf.mid(at, lineEnd - at);  // "0 N"
    // A header without a second field gives 0 entries, so the loop below does not run and the
    // offsets stay empty.
    const int entries = header.split(' ').value(1).toInt();
    at = lineEnd + 1;
    if (pdf.mid(at, 20) != "0000000000 65535 f \n")
        parsed.error = QStringLiteral("first xref entry");
    // Entries are exactly 20 bytes: a ten-digit offset, the generation, a letter and a two-byte
    // line end. Entry i therefore starts at 20 × i, entry 1 right after the free entry checked
    // above.
    for (int i = 1; i < entries; ++i) {
        const QByteArray entry = pdf.mid(at + 20 * i, 20);
        if (!entry.endsWith(" 00000 n \n"))
            parsed.error = QStringLiteral("xref entry %1").arg(i);
        parsed.xrefOffsets.append(entry.left(10).toLongLong());
    }
    // The search starts behind the last table entry, so it sees the trailer and not the objects
    // before it.
    const QRegularExpression sizeRe(QStringLiteral("/Size (\\d+) /Root 1 0 R"));
    parsed.size = sizeRe.match(QString::fromLatin1(pdf.mid(at + 20 * entries))).captured(1).toInt();
    // The first match counts, so object 2 has to come before any object 12, whose header ends in
    // the same bytes.
    const qsizetype treeAt = pdf.indexOf("2 0 obj\n");
    parsed.pageTree = pdf.mid(treeAt + 8, pdf.indexOf('\n', treeAt + 8) - treeAt - 8);

    qsizetype search = 0;
    while (true) {
        // Page images are the streams with this key order. The short content streams carry a plain
        // /Length and are passed over.
        const qsizetype lengthAt = pdf.indexOf("/FlateDecode /Length ", search);
        if (lengthAt < 0)
            break;
        // The marker is 21 bytes long, so the digits of the length start right behind it.
        const qsizetype numberAt = lengthAt + 21;
        const qsizetype length = pdf.mid(numberAt, pdf.indexOf(' ', numberAt) - numberAt).toLongLong();
        const qsizetype dataAt = pdf.indexOf(">>\nstream\n", numberAt) + 10;
        parsed.rasters.append(inflate(pdf.mid(dataAt, length), BookExporter::kRasterBytes));
        // The declared length must lead exactly to the end marker; one byte too many or too few is
        // reported.
        if (pdf.mid(dataAt + length, 11) != "\nendstream\n")
            parsed.error = QStringLiteral("stream length");
        // Continues behind the compressed data, so bytes in it that happen to look like the marker
        // cannot be taken for another image.
        search = dataAt + length;
    }
    return parsed;
}

// A file that cannot be opened reads as empty, which then fails the caller's comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rectangle of pixels close to a colour, inside a band of rows.
QRect boundsOfColor(const QImage &image, const QColor &color, int tolerance, int top = 0, int bottom = -1, int left = 0,
                    int right = -1)
{
    // Bottom and right are exclusive, and a negative value means the image's own edge. Cutting the
    // band out first keeps the same colour elsewhere from widening the result.
    const QImage band = image.copy(left, top, (right < 0 ? image.width() : right) - left,
                                   (bottom < 0 ? image.height() : bottom) - top);
    const QRect found = RenderProbe::boundsWhere(band.convertToFormat(QImage::Format_ARGB32), [&](const QColor &c) {
        return RenderProbe::sameColor(c, color, tolerance);
    });
    // Found positions count from the band's corner; moving them back gives coordinates of the
    // whole image.
    return found.isEmpty() ? found : found.translated(left, top);
}

StoryPage page(const QString &text, const QString &illustration)
{
    StoryPage p;
    p.text = text;
    p.illustration = illustration;
    return p;
}

// The platform names no documents folder.
class NoDocumentsDirs final : public StandardDirs
{
public:
    [[nodiscard]] QString temporaryDirectory() const override { return m_dirs.temporaryDirectory(); }
    [[nodiscard]] QString applicationSupportDirectory() const override { return m_dirs.applicationSupportDirectory(); }
    // The other two folders work, so an export that fails with this class fails over the documents
    // folder.
    [[nodiscard]] QString documentsDirectory() const override { throw PlatformError(QStringLiteral("no documents")); }

private:
    // Supplies real folders for the two lookups above and lives as long as they are in use.
    TempStandardDirs m_dirs;
};

}  // namespace

// Qt Test calls init before and cleanup after each test slot, so no cached picture, request log or
// exported file of the fake platform carries over to the next test.
class TestBookExporter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bookWithoutPages();
    void twoPagesLayout();
    void textsOfTheExport();
    void fileNamesKeepOnlySafeCharacters();
    void longPageTextStopsAfterThreeLines();
    void storyFooterEndsAtTheRightEdge();
    void posterAuthorLine();
    void picturesFromTheCacheAndLocalFiles();
    void failuresReachTheCaller();
    void keepsakesOutliveTheRun();

private:
    // Full address of a path on this test's fake backend, the form in which a book names a remote
    // picture.
    QString url(const QString &path) const { return m_backend->baseUrl() + path; }

    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void TestBookExporter::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_backend = std::make_unique<FakeBackend>();
    m_network = std::make_unique<QNetworkAccessManager>();
    // The cache lies below the fake platform's root and gets a raw pointer to the network manager,
    // which stays owned here.
    MediaCache::configureForTests(m_platform->dirs().root() + QStringLiteral("/media"), m_network.get());
}

void TestBookExporter::cleanup()
{
    // Detaches the cache first: the next line destroys the manager it points to, and the last one
    // the platform whose folder it uses.
    MediaCache::configureForTests(QString(), nullptr);
    m_network.reset();
    m_backend.reset();
    m_platform.reset();
}

// The smallest export: without story pages the PDF still has its cover.
void TestBookExporter::bookWithoutPages()
{
    Book book;
    book.id = QStringLiteral("b0");
    book.title = QStringLiteral("小熊");
    const BookExporter::PdfResult pdf = waitForTask(
        BookExporter::exportPrintablePdf(book, QStringLiteral("乐乐"), false));
    QCOMPARE(pdf.pageCount, 1);
    QCOMPARE(pdf.file, m_platform->dirs().documentsDirectory() + QStringLiteral("/vellowen_book_b0.pdf"));
    // Readable and writable by the owner alone, as the file may carry a child's name.
    QCOMPARE(fileMode(pdf.file), 0600);
    const ParsedPdf parsed = parsePdf(readAll(pdf.file));
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Two shared objects, the catalog and the page tree, plus three for the one page: image 3,
    // content 4 and page 5.
    QCOMPARE(parsed.xrefOffsets.size(), 5);
    QCOMPARE(parsed.size, 6);
    QCOMPARE(parsed.pageTree, QByteArray("<< /Type /Pages /Count 1 /Kids [5 0 R] >>"));
    QCOMPARE(parsed.rasters.size(), 1);
    QCOMPARE(parsed.rasters.at(0).size(), BookExporter::kRasterBytes);
    // The cover: its background, and the "night-wash" picture of the assets
    // in place of the placeholder.
    const QImage cover = rasterImage(parsed.rasters.at(0));
    QCOMPARE(RenderProbe::checkPixel(cover, {5, 5}, QColor(0x22, 0x1C, 0x3D), 0), QString());
    QVERIFY(RenderProbe::checkPixel(cover, {320, 180}, QColor(0x33, 0x29, 0x5A), 0) != QString());
    // Rounded panel corners show the background.
    QCOMPARE(RenderProbe::checkPixel(cover, {29, 29}, QColor(0x22, 0x1C, 0x3D), 0), QString());

    // A cover naming a picture the assets lack gets the placeholder.
    book.cover = QStringLiteral("no-such-picture");
    const BookExporter::PdfResult missing = waitForTask(
        BookExporter::exportPrintablePdf(book, QStringLiteral("乐乐"), false));
    const ParsedPdf missingParsed = parsePdf(readAll(missing.file));
    QVERIFY2(missingParsed.error.isEmpty(), qPrintable(missingParsed.error));
    const QImage placeholderCover = rasterImage(missingParsed.rasters.at(0));
    QCOMPARE(RenderProbe::checkPixel(placeholderCover, {320, 180}, QColor(0x33, 0x29, 0x5A), 0), QString());
    // Back to a book without a cover, so the poster below does not depend on the missing picture.
    book.cover.reset();

    const BookExporter::PosterResult poster = waitForTask(
        BookExporter::exportPosterPng(book, QStringLiteral("乐乐"), false));
    QCOMPARE(poster.file, m_platform->dirs().documentsDirectory() + QStringLiteral("/vellowen_poster_b0.png"));
    // The caller gets the same bytes that were written to disk.
    QCOMPARE(readAll(poster.file), poster.bytes);
    const QImage image = QImage::fromData(poster.bytes, "PNG");
    QCOMPARE(image.size(), QSize(750, 614));
    // The search starts at row 474 to leave out similar colours higher up; the first row of the
    // closing text must then fall within 512 to 529.
    const QRect closing = boundsOfColor(image, QColor(0xE6, 0xD4, 0xC0), 6, 474);
    QVERIFY2(closing.top() >= 512 && closing.top() < 530,
             qPrintable(QStringLiteral("closing text at %1").arg(closing.top())));
}

// Covers the object numbering, the exact page dictionaries and the placement of pictures, with one
// picture that loads and one answered with 404.
void TestBookExporter::twoPagesLayout()
{
    m_backend->on("GET", QStringLiteral("/media/p1"), FakeReply::raw(pngOf(QColor(0, 200, 0)), 200, "image/png"));
    m_backend->on("GET", QStringLiteral("/media/p2"), FakeReply::raw("gone", 404));
    Book book;
    book.id = QStringLiteral("b2");
    book.pages = {page(QStringLiteral("第一页"), url(QStringLiteral("/media/p1"))),
                  page(QStringLiteral("第二页"), url(QStringLiteral("/media/p2")))};

    const BookExporter::PdfResult result = waitForTask(BookExporter::exportPrintablePdf(book, QString(), false));
    QCOMPARE(result.pageCount, 3);
    const QByteArray pdf = readAll(result.file);
    QVERIFY(pdf.startsWith(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")));
    QVERIFY(pdf.endsWith("\n%%EOF\n"));
    const ParsedPdf parsed = parsePdf(pdf);
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Each page adds three objects and its page object is the last of them, so the kids are 5, 8
    // and 11. With the two shared objects that makes 2 + 3 × 3 = 11, and a /Size of 12.
    QCOMPARE(parsed.pageTree, QByteArray("<< /Type /Pages /Count 3 /Kids [5 0 R 8 0 R 11 0 R] >>"));
    QCOMPARE(parsed.xrefOffsets.size(), 11);
    QCOMPARE(parsed.size, 12);
    // Offset i belongs to object i + 1 and must point at the first byte of its header.
    for (int i = 0; i < parsed.xrefOffsets.size(); ++i) {
        const QByteArray header = QByteArray::number(i + 1) + " 0 obj\n";
        QCOMPARE(pdf.mid(parsed.xrefOffsets.at(i), header.size()), header);
    }
    QVERIFY(pdf.contains("5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 420] /Resources << /XObject << "
                         "/Im0 3 0 R >> >> /Contents 4 0 R >>\nendobj\n"));
    // The matrix stretches the image over the full 595 × 420 media box. The drawing command is
    // exactly 30 bytes long, so a change to it also changes /Length.
    QVERIFY(pdf.contains("4 0 obj\n<< /Length 30 >>\nstream\nq 595 0 0 420 0 0 cm /Im0 Do Q\nendstream\nendobj\n"));

    QCOMPARE(parsed.rasters.size(), 3);
    for (const QByteArray &raster : parsed.rasters)
        QCOMPARE(raster.size(), BookExporter::kRasterBytes);
    // The cover is the first page's picture; page 1 shows it, page 2 the placeholder.
    const QImage cover = rasterImage(parsed.rasters.at(0));
    const QImage first = rasterImage(parsed.rasters.at(1));
    const QImage second = rasterImage(parsed.rasters.at(2));
    QCOMPARE(RenderProbe::checkPixel(cover, {320, 180}, QColor(0, 200, 0), 1), QString());
    QCOMPARE(RenderProbe::checkPixel(first, {5, 5}, QColor(0xFF, 0xFA, 0xF1), 0), QString());
    QCOMPARE(RenderProbe::checkPixel(first, {320, 180}, QColor(0, 200, 0), 1), QString());
    // Pages have a light placeholder of their own, unlike the dark one of the cover.
    QCOMPARE(RenderProbe::checkPixel(second, {320, 180}, QColor(0xEA, 0xDF, 0xCC), 0), QString());
    // The picture panel's edges: (28, 24) to (612, 338).
    QCOMPARE(RenderProbe::checkPixel(first, {30, 180}, QColor(0, 200, 0), 1), QString());
    // Green at x 30 also shows that the picture fills the panel: 40 × 30 fitted whole into 584 ×
    // 314 would be about 419 wide and start near x 110.
    QCOMPARE(RenderProbe::checkPixel(first, {26, 180}, QColor(0xFF, 0xFA, 0xF1), 0), QString());
    QCOMPARE(RenderProbe::checkPixel(first, {320, 340}, QColor(0xFF, 0xFA, 0xF1), 0), QString());
}

void TestBookExporter::textsOfTheExport()
{
    Book book;
    // A book without a title gets the default one.
    QCOMPARE(BookExporter::titleOf(book), QStringLiteral("我的故事书"));
    book.title = QStringLiteral("月亮船");
    QCOMPARE(BookExporter::titleOf(book), QStringLiteral("月亮船"));

    // The name is printed as given, with its spaces; trimming matters just for deciding whether it
    // is blank, as the third case shows.
    QCOMPARE(BookExporter::coverFooter(QStringLiteral(" 乐乐 "), false),
             QStringLiteral("小作者： 乐乐  · 内容由 AI 生成 · Pelloria"));
    QCOMPARE(BookExporter::coverFooter(QStringLiteral("乐乐"), true), QStringLiteral("内容由 AI 生成 · Pelloria"));
    QCOMPARE(BookExporter::coverFooter(QStringLiteral("   "), false), QStringLiteral("内容由 AI 生成 · Pelloria"));
    QCOMPARE(BookExporter::pageFooter(QStringLiteral("我的故事书"), 2, 5),
             QStringLiteral("《我的故事书》 第 2 / 5 页 · AI 生成"));
}

void TestBookExporter::fileNamesKeepOnlySafeCharacters()
{
    // Slash and colon are dropped, not replaced, while underscore, hyphen and digits stay.
    QCOMPARE(BookExporter::pdfFileName(QStringLiteral("a/b:c_d-9")), QStringLiteral("vellowen_book_abc_d-9.pdf"));
    QCOMPARE(BookExporter::posterFileName(QStringLiteral("../x:y")), QStringLiteral("vellowen_poster_xy.png"));
    // Nothing else of a server's id reaches the name, and only so much of it.
    QCOMPARE(BookExporter::pdfFileName(QStringLiteral("书.\\\n b")), QStringLiteral("vellowen_book_b.pdf"));
    // 200 letters are cut to 64; the prefix and the extension are not part of that limit.
    QCOMPARE(BookExporter::pdfFileName(QString(200, QLatin1Char('a'))),
             QStringLiteral("vellowen_book_") + QString(64, QLatin1Char('a')) + QStringLiteral(".pdf"));

    // The same rule through a whole export: the path parts of the id vanish and the file lands
    // directly in the documents folder.
    Book book;
    book.id = QStringLiteral("../../evil:id");
    const BookExporter::PdfResult pdf = waitForTask(BookExporter::exportPrintablePdf(book, QString(), true));
    QCOMPARE(pdf.file, m_platform->dirs().documentsDirectory() + QStringLiteral("/vellowen_book_evilid.pdf"));
    QVERIFY(QFile::exists(pdf.file));
}

void TestBookExporter::longPageTextStopsAfterThreeLines()
{
    // 120 full-width characters. At size 19 they need about 2280 pixels, more than three lines of
    // even the 584-pixel panel, which hold 1752.
    const QString fiveLines = QStringLiteral("一二三四五六七八九十").repeated(12);
    const QColor ink(0x2D, 0x20, 0x3C);
    const QImage raster = rasterImage(BookExporter::renderPdfPageRgba(false, fiveLines, QString(), std::nullopt));
    // Starts at row 340, below the picture panel that ends at 338.
    const QRect text = boundsOfColor(raster, ink, 40, 340);
    QVERIFY(!text.isEmpty());
    // Three lines of 19 × 1.45 from y 352 end before 436; a fourth would reach further.
    QVERIFY2(text.bottom() < 436, qPrintable(QStringLiteral("text reaches y %1").arg(text.bottom())));
    // The second line's box ends near 407, so ink below 406 shows that the third line is there and
    // the text was not cut too early.
    QVERIFY(text.bottom() > 352 + 2 * 27);

    // The poster cuts the same text after three lines of 22 × 1.48 from y0 + 398
    // (looked for inside the card, away from its rounded corners).
    Book book;
    book.pages = {page(fiveLines, QString())};
    const BookExporter::PosterResult poster = waitForTask(BookExporter::exportPosterPng(book, QString(), true));
    const QImage image = QImage::fromData(poster.bytes, "PNG");
    // The card starts at y 502, so the search covers rows 892 to 1007 and columns 60 to 689.
    const QRect posterText = boundsOfColor(image, ink, 40, 502 + 390, 502 + 506, 60, 690);
    QVERIFY(!posterText.isEmpty());
    // Three lines take 3 × 32.56, about 98 pixels, and so end by row 998.
    QVERIFY2(posterText.bottom() < 502 + 398 + 98,
             qPrintable(QStringLiteral("poster text reaches y %1").arg(posterText.bottom())));
    // The third line starts near 965; ink below 964 proves it was drawn.
    QVERIFY(posterText.bottom() > 502 + 398 + 2 * 32);
}

void TestBookExporter::storyFooterEndsAtTheRightEdge()
{
    const QImage raster = rasterImage(
        BookExporter::renderPdfPageRgba(false, QString(), BookExporter::pageFooter(QStringLiteral("书"), 1, 2),
                                        std::nullopt));
    // The page has no story text, and the search from row 420 down leaves the footer as what can
    // match.
    const QRect footer = boundsOfColor(raster, QColor(0x7A, 0x6A, 0x85), 40, 420);
    QVERIFY(!footer.isEmpty());
    QVERIFY2(footer.right() <= 606 && footer.right() >= 598,
             qPrintable(QStringLiteral("footer ends at x %1").arg(footer.right())));
    // A short footer that starts right of x 300 is aligned to the right, not stretched or begun at
    // the left margin.
    QVERIFY(footer.left() > 300);
}

void TestBookExporter::posterAuthorLine()
{
    Book book;
    book.title = QStringLiteral("星星");
    const QColor authorInk(0xFF, 0xE4, 0xB5);
    // Exports a whole poster and returns where the author's colour appears in rows 386 to 427; an
    // empty rectangle means no author line.
    const auto authorPixels = [&](const QString &name, bool hide) {
        const BookExporter::PosterResult poster = waitForTask(BookExporter::exportPosterPng(book, name, hide));
        return boundsOfColor(QImage::fromData(poster.bytes, "PNG"), authorInk, 10, 386, 428);
    };
    // This positive case gives the two empty ones below their meaning: it proves that the colour
    // and the rows are the right ones.
    QVERIFY(!authorPixels(QStringLiteral("乐乐"), false).isEmpty());
    QVERIFY(authorPixels(QStringLiteral("乐乐"), true).isEmpty());
    QVERIFY(authorPixels(QStringLiteral("  "), false).isEmpty());
}

void TestBookExporter::picturesFromTheCacheAndLocalFiles()
{
    // A picture the cache already holds needs no network.
    m_backend->on("GET", QStringLiteral("/media/c1"), FakeReply::raw(pngOf(Qt::blue), 200, "image/png"));
    // Fills the cache through the network once. The value_or turns a run without a result into an
    // empty optional, so that fails here too.
    QVERIFY(runTaskFor(MediaCache::fetch(url(QStringLiteral("/media/c1")))).value_or(std::nullopt));
    // Forgets the request that filled the cache, so the empty log checked below speaks for
    // loadIllustration alone.
    m_backend->clearLog();
    const std::optional<QImage> cached = waitForTask(BookExporter::loadIllustration(url(QStringLiteral("/media/c1"))));
    QVERIFY(cached);
    QCOMPARE(cached->pixelColor(1, 1), QColor(Qt::blue));
    QVERIFY(m_backend->requests().isEmpty());

    const QString local = m_platform->dirs().root() + QStringLiteral("/picture.png");
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngOf(Qt::yellow));
    // Closing flushes the bytes to disk before the exporter opens the file by its path.
    file.close();
    const std::optional<QImage> fromFile = waitForTask(BookExporter::loadIllustration(local));
    QVERIFY(fromFile);
    QCOMPARE(fromFile->pixelColor(0, 0), QColor(Qt::yellow));

    // Opening for writing empties the file, so the same path that gave a yellow picture now holds
    // undecodable bytes.
    QFile broken(local);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // An undecodable file, an unknown name and an empty reference all give an empty optional
    // instead of an exception, so a caller can draw the placeholder.
    QCOMPARE(waitForTask(BookExporter::loadIllustration(local)), std::optional<QImage>());
    QCOMPARE(waitForTask(BookExporter::loadIllustration(QStringLiteral("no-such-picture"))), std::optional<QImage>());
    QCOMPARE(waitForTask(BookExporter::loadIllustration(QString())), std::optional<QImage>());
}

void TestBookExporter::failuresReachTheCaller()
{
    // A file where the documents folder should be: nothing can be written.
    const QString documents = m_platform->dirs().documentsDirectory();
    // The folder has to go first, since a file cannot be created under the name of an existing
    // directory.
    QDir(documents).removeRecursively();
    QFile blocker(documents);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Book book;
    book.id = QStringLiteral("b1");
    QVERIFY_THROWS_EXCEPTION(BookExportError, waitForTask(BookExporter::exportPrintablePdf(book, QString(), false)));
    QVERIFY_THROWS_EXCEPTION(BookExportError, waitForTask(BookExporter::exportPosterPng(book, QString(), false)));
    // Neither export wrote into the blocking file.
    QCOMPARE(QFileInfo(documents).size(), 0);

    // A platform that names no documents folder.
    m_platform->registry().registerStandardDirs(std::make_unique<NoDocumentsDirs>());
    // The folder lookup throws a PlatformError; the caller must still see a BookExportError, the
    // one type it has to handle for both kinds of failure.
    QVERIFY_THROWS_EXCEPTION(BookExportError, waitForTask(BookExporter::exportPrintablePdf(book, QString(), false)));
}

// Exports into the real documents folder of whoever runs the test, hence the distinctive id and
// the removal at the end.
void TestBookExporter::keepsakesOutliveTheRun()
{
    // The desktop's own folders: the temporary one goes with them, as it
    // does when the application quits; the documents folder is the user's.
    auto system = std::make_unique<SystemStandardDirs>();
    // Both paths are read before the move below, after which this pointer is empty.
    const QString runFolder = system->temporaryDirectory();
    const QString documents = system->documentsDirectory();
    m_platform->registry().registerStandardDirs(std::move(system));

    Book book;
    book.id = QStringLiteral("keepsake-test");
    book.pages.append(page(QStringLiteral("从前有一只小熊。"), QString()));
    const BookExporter::PdfResult pdf = waitForTask(BookExporter::exportPrintablePdf(book, QString(), true));
    const BookExporter::PosterResult poster = waitForTask(BookExporter::exportPosterPng(book, QString(), true));
    // A failed check returns from the test early; the guard still removes both files from the
    // user's folder.
    const auto removeExports = qScopeGuard([&] {
        QFile::remove(pdf.file);
        QFile::remove(poster.file);
    });
    QCOMPARE(pdf.file, documents + QStringLiteral("/vellowen_book_keepsake-test.pdf"));
    QCOMPARE(poster.file, documents + QStringLiteral("/vellowen_poster_keepsake-test.png"));

    // The run ends.
    m_platform->registry().registerStandardDirs(std::make_unique<TempStandardDirs>());
    // Registering the replacement has let go of the system folders, and the temporary one is
    // deleted with them.
    QVERIFY(!QFileInfo::exists(runFolder));
    QVERIFY(QFileInfo::exists(pdf.file));
    QVERIFY(QFileInfo::exists(poster.file));
    QCOMPARE(fileMode(pdf.file), 0600);
    QCOMPARE(fileMode(poster.file), 0600);
    QVERIFY2(parsePdf(readAll(pdf.file)).error.isEmpty(), "the PDF is whole");
    QCOMPARE(readAll(poster.file), poster.bytes);
    // No leftover of the atomic writes beside them.
    const QStringList beside = QDir(documents).entryList({QStringLiteral("vellowen_*keepsake-test*")}, QDir::Files);
    // Exactly the PDF and the poster; the wildcards on both sides of the id would also match a
    // temporary name built around theirs.
    QCOMPARE(beside.size(), 2);
}

PELLORIA_TEST(TestBookExporter)

}  // namespace tst_book_exporter

#include "tst_book_exporter.moc"
