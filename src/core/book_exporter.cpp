/*
 * Lays out a book with QPainter at fixed pixel positions and writes the result as a hand-built PDF
 * or as one PNG. Both exports are coroutines that await their pictures one by one, with a missing
 * picture passed on as none, and then draw through the shared drawCoverArt and drawText. The PDF
 * path turns each page into raw RGB bytes, wraps them into numbered PDF objects and saves the
 * file; the poster path paints a single canvas and encodes it. Picture failures end as
 * placeholders, while painting, encoding and writing failures throw BookExportError out of the
 * awaited task.
 */
#include "core/book_exporter.h"

#include "core/book_export_error.h"
#include "core/media_cache.h"
#include "data/book.h"
#include "paint/box_fit.h"
#include "paint/text_painter.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "platform/standard_dirs.h"
#include "theme/export_palette.h"
#include "theme/tokens.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <zlib.h>

namespace {

const QString kDefaultTitle = QStringLiteral("我的故事书");
const QString kAiNotice = QStringLiteral("内容由 AI 生成 · Pelloria");
constexpr qreal kPanelRadius = 18;

// PDF page size in points; each page image is stretched over it.
constexpr int kMediaWidth = 595;
constexpr int kMediaHeight = 420;
// The matrix stretches the unit square, in which PDF draws an image, to 595 by 420 points. These
// numbers repeat kMediaWidth and kMediaHeight as text, so all must change together or the picture
// no longer fills the page.
const QByteArray kContent("q 595 0 0 420 0 0 cm /Im0 Do Q");

// Takes two corners, not a corner and a size: ltrb(28, 28, 612, 346) is 584 wide and 318 high.
QRectF ltrb(qreal left, qreal top, qreal right, qreal bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TextStyle style(const QColor &color, qreal size, int weight = 400, std::optional<qreal> height = std::nullopt)
{
    TextStyle s;
    s.color = color;
    s.size = size;
    s.weight = weight;
    s.height = height;
    return s;
}

bool showsAuthor(const QString &authorName, bool hideAuthor)
{
    // Trimming serves only this test, so a name of blanks counts as none; a name that passes is
    // printed as given.
    return !hideAuthor && !authorName.trimmed().isEmpty();
}

// The id as it may stand in a file name: letters, digits, "_" and "-" only
// (no separator, no dot), and not longer than any id this backend hands out.
constexpr qsizetype kExportIdLength = 64;

// Other characters are dropped, not replaced: "ab/../c-1" becomes "abc-1". An id with no allowed
// character gives an empty part, and the file name then keeps just its prefix and extension.
QString idPart(const QString &bookId)
{
    QString out;
    for (const QChar c : bookId) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-')
            out.append(c);
        if (out.size() == kExportIdLength)
            break;
    }
    return out;
}

std::optional<QImage> decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The format is taken from the bytes themselves, so a picture whose file name has a wrong or
    // unfamiliar extension can still be read.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();  // the first frame
    if (image.isNull())
        return std::nullopt;
    return image;
}

// None means the file could not be opened. An empty file gives an empty array instead, which
// decode turns into none.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The user's documents folder: a keepsake is for the parent to keep, so it
// must outlive this run (the temporary directory goes when the process ends).
// The folder itself is the user's and keeps its mode; the files are 0600.
QString outputFolder()
{
    try {
        return Platform::standardDirs().documentsDirectory();
    } catch (const std::exception &error) {
        // Turns whatever standard exception the lookup throws into the one type that callers of an
        // export handle.
        throw BookExportError(std::string("no documents folder: ") + error.what());
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile collects the bytes in a temporary file. When a throw below leaves before the
    // commit, its destructor discards that file and an earlier export under the same name stays as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw BookExportError("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    // The length check comes first, so a short write is never committed.
    if (file.write(bytes) != bytes.size() || !PrivateFiles::commit(file))
        throw BookExportError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

QByteArray deflate(const QByteArray &raw)
{
    // compressBound gives the largest size the result can have, so the buffer suffices even for
    // pixels that do not compress. The variable is then both input and output: compress2 reads the
    // capacity from it and leaves the real length there for the truncate.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    // compress2 writes the zlib format (RFC 1950) with a 15-bit window and
    // memory level 8.
    const int status = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                                 reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 6);
    if (status != Z_OK)
        throw BookExportError("cannot compress a page image");
    out.truncate(qsizetype(size));
    return out;
}

}  // namespace

QString BookExporter::titleOf(const Book &book)
{
    return book.title.isEmpty() ? kDefaultTitle : book.title;
}

QString BookExporter::coverFooter(const QString &authorName, bool hideAuthor)
{
    QString footer;
    if (showsAuthor(authorName, hideAuthor))
        footer = QStringLiteral("小作者：") + authorName + QStringLiteral(" · ");
    return footer + kAiNotice;
}

// The number counts from 1 and leaves out the cover: the first of eight story pages prints 1 / 8.
QString BookExporter::pageFooter(const QString &title, int number, int pageCount)
{
    return QStringLiteral("《") + title + QStringLiteral("》 第 ") + QString::number(number) + QStringLiteral(" / ")
           + QString::number(pageCount) + QStringLiteral(" 页 · AI 生成");
}

QString BookExporter::pdfFileName(const QString &bookId)
{
    return QStringLiteral("vellowen_book_") + idPart(bookId) + QStringLiteral(".pdf");
}

QString BookExporter::posterFileName(const QString &bookId)
{
    return QStringLiteral("vellowen_poster_") + idPart(bookId) + QStringLiteral(".png");
}

// The order of the tests decides what a source means. A name without any slash is taken as an
// asset key before the file test, so "fox" reads ":/assets/images/fox.webp" and a file "fox" in
// the working directory is not considered; a local file needs a path with a separator. A source
// that fits no branch leaves bytes empty and gives none.
QCoro::Task<std::optional<QImage>> BookExporter::loadIllustration(QString source)
{
    std::optional<QByteArray> bytes;
    try {
        if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
            std::optional<QString> file = MediaCache::knownFile(source);
            // A remembered path may point to a file that has since been deleted, so the disk is
            // checked before the path is used, and again after the fetch.
            if (!file || !QFileInfo::exists(*file)) {
                auto fetch = MediaCache::fetch(source);
                file = co_await std::move(fetch);
            }
            if (file && QFileInfo::exists(*file))
                bytes = readFile(*file);
        } else if (source.startsWith(QLatin1String("assets/"))) {
            bytes = readFile(QStringLiteral(":/") + source);
        } else if (!source.isEmpty() && !source.contains(QLatin1Char('/')) && !source.contains(QLatin1Char('\\'))) {
            bytes = readFile(QStringLiteral(":/assets/images/") + source + QStringLiteral(".webp"));
        } else if (!source.isEmpty() && QFileInfo::exists(source)) {
            bytes = readFile(source);
        }
    } catch (const std::exception &) {
        // An exception from the cache counts as a missing picture, so one bad download costs a
        // panel and not the whole export.
        bytes.reset();
    }
    if (!bytes)
        co_return std::nullopt;
    co_return decode(*bytes);
}

void BookExporter::drawCoverArt(QPainter &painter, const QRectF &rect, const std::optional<QImage> &picture,
                                const QColor &placeholder)
{
    // The clip and render hints set below must not leak into what the caller draws next; restore
    // undoes them.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, kPanelRadius, kPanelRadius);
    painter.setClipPath(clip);
    if (!picture || picture->isNull()) {
        painter.fillRect(rect, placeholder);
    } else {
        const FittedRects rects = fitRects(BoxFit::cover, QSizeF(picture->size()), rect);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rects.target, *picture, rects.source);
    }
    painter.restore();
}

qreal BookExporter::drawText(QPainter &painter, const QString &text, QPointF topLeft, const TextStyle &textStyle,
                             qreal width, Qt::Alignment alignment, int maxLines)
{
    TextPainter layout({.text = text, .style = textStyle, .alignment = alignment, .maxLines = maxLines});
    // The layout must run before paint and height, since both depend on the lines broken at this
    // width.
    layout.layout(width);
    layout.paint(painter, topLeft);
    return layout.height();
}

// Paints in RGBA but returns three bytes per pixel, as buildPdf14 expects: 640 × 460 × 3 =
// 883,200.
QByteArray BookExporter::renderPdfPageRgba(bool cover, const QString &text, const QString &footer,
                                           const std::optional<QImage> &picture)
{
    // This format stores red, green, blue, alpha in that byte order on every machine, which the
    // copy loop relies on. An ARGB32 image would have an order that depends on the processor.
    QImage canvas(kPageWidth, kPageHeight, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        throw BookExportError("cannot allocate a page image");
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&canvas);
        if (!painter.isActive())
            throw BookExportError("cannot paint a page image");
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (cover) {
            // A new QImage holds undefined pixels, so the background fill over the whole canvas
            // has to come first; the same holds for a story page.
            painter.fillRect(canvas.rect(), ExportPalette::kCoverPage);
            drawCoverArt(painter, ltrb(28, 28, 612, 346), picture, ExportPalette::kPictureWaiting);
            drawText(painter, text, {36, 360}, style(ExportPalette::kCoverTitle, 28, 800), 568, Qt::AlignHCenter, 1);
            drawText(painter, footer, {36, 404}, style(ExportPalette::kCoverFooter, 15), 568, Qt::AlignHCenter);
        } else {
            painter.fillRect(canvas.rect(), ExportPalette::kPage);
            drawCoverArt(painter, ltrb(28, 24, 612, 338), picture, ExportPalette::kPagePictureWaiting);
            drawText(painter, text, {34, 352}, style(T::kText, 19, 700, 1.45), 572, Qt::AlignLeft, 3);
            drawText(painter, footer, {34, 428}, style(ExportPalette::kPageFooter, 13), 572, Qt::AlignRight);
        }
    }
    // The page is opaque, so dropping alpha from the premultiplied pixels
    // gives the plain colours.
    QByteArray raster(kRasterBytes, Qt::Uninitialized);
    char *out = raster.data();
    for (int y = 0; y < kPageHeight; ++y) {
        // Each row is fetched by its own address, so the copy does not depend on how rows are
        // spaced in memory.
        const uchar *row = canvas.constScanLine(y);
        for (int x = 0; x < kPageWidth; ++x) {
            *out++ = char(row[4 * x]);
            *out++ = char(row[4 * x + 1]);
            *out++ = char(row[4 * x + 2]);
        }
    }
    return raster;
}

// Object numbers follow from the order of the addObj calls: 1 is the catalog, 2 the page tree, and
// raster k takes 3 + 3k for its image, 4 + 3k for its content and 5 + 3k for its page. The
// references are computed from these formulas, so an object added or moved shifts them all. Each
// raster must be kRasterBytes long; this is not checked here.
QByteArray BookExporter::buildPdf14(const QList<QByteArray> &rasters)
{
    QByteArray pdf;
    QList<qsizetype> offsets;
    // The four bytes above 127 in the second line mark the file as binary for tools that would
    // otherwise treat it as text.
    pdf.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");

    const auto addObj = [&pdf, &offsets](const QByteArray &body) {
        // The offset is stored before anything is written, so it points at the object's number.
        // The list's new size is that number, which makes the first object 1.
        offsets.append(pdf.size());
        pdf.append(QByteArray::number(offsets.size()));
        pdf.append(" 0 obj\n");
        pdf.append(body);
        pdf.append("\nendobj\n");
    };

    const qsizetype count = rasters.size();
    addObj("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArrayList kids;
    // The page tree names its pages before they are written: two rasters give "5 0 R 8 0 R".
    for (qsizetype k = 0; k < count; ++k)
        kids.append(QByteArray::number(5 + 3 * k) + " 0 R");
    addObj("<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids [" + kids.join(' ') + "] >>");

    for (qsizetype k = 0; k < count; ++k) {
        // Length has to be the compressed size, so the raster is deflated before its dictionary is
        // put together.
        const QByteArray data = deflate(rasters.at(k));
        addObj("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(kPageWidth) + " /Height "
               + QByteArray::number(kPageHeight)
               + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length "
               + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
        addObj("<< /Length " + QByteArray::number(kContent.size()) + " >>\nstream\n" + kContent + "\nendstream");
        addObj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(kMediaWidth) + " "
               + QByteArray::number(kMediaHeight) + "] /Resources << /XObject << /Im0 " + QByteArray::number(3 + 3 * k)
               + " 0 R >> >> /Contents " + QByteArray::number(4 + 3 * k) + " 0 R >>");
    }

    // Taken before the table is appended, because startxref must give the position of the word
    // xref.
    const qsizetype xref = pdf.size();
    // One more than the objects written, since entry 0 heads the free list. Three rasters make 2 +
    // 3 × 3 = 11 objects and a size of 12.
    const QByteArray size = QByteArray::number(offsets.size() + 1);
    pdf.append("xref\n0 " + size + "\n");
    pdf.append("0000000000 65535 f \n");
    // A table entry must be exactly 20 bytes long: ten digits, a space, five digits, a space, the
    // letter, a space and the newline. The space before the newline is therefore part of the
    // format.
    for (const qsizetype offset : std::as_const(offsets))
        pdf.append(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    pdf.append("trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return pdf;
}

namespace {

// The poster as painted, before encoding.
QImage paintPoster(const Book &book, const QString &title, const QString &authorName, bool hideAuthor,
                   const std::optional<QImage> &coverPicture, const QList<std::optional<QImage>> &pictures)
{
    const int pageCount = int(book.pages.size());
    // The height must match the positions used below. With three pages it is 530 × 3 + 614 = 2204,
    // the closing text starts at 502 + 1590 + 10 = 2102, and 102 pixels remain for it.
    const int height = BookExporter::posterHeight(pageCount);
    QImage canvas(BookExporter::kPosterWidth, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        throw BookExportError("cannot allocate the poster image");
    QPainter painter(&canvas);
    if (!painter.isActive())
        throw BookExportError("cannot paint the poster image");
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, 0, height);
    background.setColorAt(0.0, ExportPalette::kPosterTop);
    background.setColorAt(0.55, ExportPalette::kPosterMiddle);
    background.setColorAt(1.0, ExportPalette::kPosterBottom);
    painter.fillRect(canvas.rect(), background);

    const QRectF coverRect = ltrb(34, 34, 716, 474);
    BookExporter::drawCoverArt(painter, coverRect, coverPicture, ExportPalette::kPictureWaiting);
    QPainterPath rounded;
    rounded.addRoundedRect(coverRect, kPanelRadius, kPanelRadius);
    // The gradient spans the same 34 to 474 as the cover. It darkens the top and the bottom behind
    // the texts and is clear at 45 percent, about y = 232. It has to be painted after the picture
    // and before the texts.
    QLinearGradient shade(0, 34, 0, 474);
    shade.setColorAt(0.0, T::withAlpha(ExportPalette::kPosterShade, 204));
    shade.setColorAt(0.45, T::withAlpha(ExportPalette::kPosterShade, 0));
    shade.setColorAt(1.0, T::withAlpha(ExportPalette::kPosterShade, 0xDD));
    painter.fillPath(rounded, shade);
    painter.strokePath(rounded, QPen(ExportPalette::kPosterFrame, 3.0));

    BookExporter::drawText(painter, title, {58, 66}, style(ExportPalette::kPosterTitle, 40, 800), 634, Qt::AlignHCenter,
                           2);
    // The notice below has a fixed position, so a hidden author leaves a gap and moves nothing.
    if (showsAuthor(authorName, hideAuthor))
        BookExporter::drawText(painter, QStringLiteral("小作者：") + authorName, {58, 390},
                               style(ExportPalette::kPosterAuthor, 21, 700), 634, Qt::AlignHCenter);
    BookExporter::drawText(painter, kAiNotice, {58, 430}, style(ExportPalette::kPosterNotice, 16, 600), 634,
                           Qt::AlignHCenter);

    for (int k = 0; k < pageCount; ++k) {
        // Cards are 506 high and start 530 apart, which leaves 24 between them: the second runs
        // from 1032 to 1538 and the third starts at 1562.
        const qreal y0 = 502 + 530 * k;
        QPainterPath card;
        card.addRoundedRect(ltrb(34, y0, 716, y0 + 506), 20, 20);
        painter.fillPath(card, ExportPalette::kPosterCard);
        // Drawn over the top 380 pixels of the card, leaving the rest for the text. An index past
        // the end of the list yields none and so the placeholder.
        BookExporter::drawCoverArt(painter, ltrb(34, y0, 716, y0 + 380), pictures.value(k),
                                   ExportPalette::kPosterCardPictureWaiting);
        QPainterPath badge;
        badge.addRoundedRect(ltrb(48, y0 + 14, 120, y0 + 44), 15, 15);
        painter.fillPath(badge, T::withAlpha(ExportPalette::kPosterMiddle, 204));
        BookExporter::drawText(painter, QString::number(k + 1) + QStringLiteral(" / ") + QString::number(pageCount),
                               {48, y0 + 19}, style(ExportPalette::kPosterBadgeText, 15, 700), 72, Qt::AlignHCenter);
        BookExporter::drawText(painter, book.pages.at(k).text, {56, y0 + 398}, style(T::kText, 22, 700, 1.48), 638,
                               Qt::AlignLeft, 3);
    }

    BookExporter::drawText(painter, QStringLiteral("— 完 —\n这个故事是孩子讲的，插画由 AI 生成 · 来自 Pelloria"),
                           {34, qreal(502 + 530 * pageCount + 10)}, style(ExportPalette::kPosterEnd, 17, 400, 1.7), 682,
                           Qt::AlignHCenter);
    // Ends painting before the image is handed out, since the return value is set up before the
    // local painter would be destroyed.
    painter.end();
    return canvas;
}

}  // namespace

// The arguments are taken by value because the coroutine suspends while pictures load; its own
// copy of the book keeps the page references valid across each await.
QCoro::Task<BookExporter::PdfResult> BookExporter::exportPrintablePdf(Book book, QString authorName, bool hideAuthor)
{
    const QString title = titleOf(book);
    auto coverLoad = loadIllustration(book.coverAsset());
    const std::optional<QImage> coverPicture = co_await std::move(coverLoad);
    const QString footer = coverFooter(authorName, hideAuthor);

    QList<QByteArray> rasters;
    rasters.append(renderPdfPageRgba(true, title, footer, coverPicture));
    const qsizetype pages = book.pages.size();
    for (qsizetype i = 0; i < pages; ++i) {
        const StoryPage &page = book.pages.at(i);
        // Loaded and rendered page by page, so one decoded story picture is held at a time. The
        // rasters do add up: 20 pages and a cover take 21 × 883,200 = 18,547,200 bytes until they
        // are cleared below.
        auto pictureLoad = loadIllustration(page.illustration);
        const std::optional<QImage> picture = co_await std::move(pictureLoad);
        const QString footerText = pageFooter(title, int(i) + 1, int(pages));
        rasters.append(renderPdfPageRgba(false, page.text, footerText, picture));
    }

    const QByteArray pdf = buildPdf14(rasters);
    rasters.clear();
    const QString path = outputFolder() + QLatin1Char('/') + pdfFileName(book.id);
    writeFile(path, pdf);
    PdfResult result{path, int(pages) + 1};
    co_return result;
}

QCoro::Task<BookExporter::PosterResult> BookExporter::exportPosterPng(Book book, QString authorName, bool hideAuthor)
{
    const QString title = titleOf(book);
    auto coverLoad = loadIllustration(book.coverAsset());
    std::optional<QImage> coverPicture = co_await std::move(coverLoad);
    QList<std::optional<QImage>> pictures;
    for (const StoryPage &page : std::as_const(book.pages)) {
        auto load = loadIllustration(page.illustration);
        std::optional<QImage> picture = co_await std::move(load);
        // A failed load is appended as well, so that entry k stays the picture of page k.
        pictures.append(std::move(picture));
    }

    // Painting starts once the awaits are over, so no QPainter is alive while the coroutine is
    // suspended.
    QImage canvas = paintPoster(book, title, authorName, hideAuthor, coverPicture, pictures);

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!canvas.save(&buffer, "PNG"))
            throw BookExportError("cannot encode the poster");
    }
    // The pixels are no longer needed once encoded, and they are large: ten pages make 750 × 5914
    // × 4 = 17,742,000 bytes.
    canvas = QImage();
    coverPicture.reset();
    pictures.clear();
    const QString path = outputFolder() + QLatin1Char('/') + posterFileName(book.id);
    writeFile(path, png);
    PosterResult result{png, path};
    co_return result;
}
