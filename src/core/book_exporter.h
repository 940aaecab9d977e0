#pragma once

#include "paint/text_style.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

struct Book;
class QPainter;

// Turns a finished book into two keepsakes, both drawn by the application:
// a printable PDF 1.4 (a cover page and one page per story page, each page one
// full-page RGB image) and one tall poster PNG. Files go to the user's
// documents folder, where the parent finds them after the application has
// quit, as "vellowen_book_<id>.pdf" and "vellowen_poster_<id>.png", where <id>
// is the book id reduced to letters, digits, "_" and "-" (at most 64 of them).
// Each file is written beside its place and renamed over it once complete,
// readable by this user only (0600). Static members only; nothing is kept
// between calls.
//
// A picture that cannot be loaded leaves its panel in the placeholder colour.
// Rendering and file failures are not swallowed: they reach the caller as
// BookExportError (no documents folder included).
class BookExporter
{
public:
    BookExporter() = delete;

    struct PdfResult
    {
        QString file;
        int pageCount = 0;  // story pages plus the cover
    };
    struct PosterResult
    {
        QByteArray bytes;
        QString file;
    };

    static constexpr int kPageWidth = 640;
    static constexpr int kPageHeight = 460;
    static constexpr int kRasterBytes = kPageWidth * kPageHeight * 3;
    static constexpr int kPosterWidth = 750;

    static QCoro::Task<PdfResult> exportPrintablePdf(Book book, QString authorName, bool hideAuthor);
    static QCoro::Task<PosterResult> exportPosterPng(Book book, QString authorName, bool hideAuthor);

    // The file names an export of a book id writes.
    [[nodiscard]] static QString pdfFileName(const QString &bookId);
    [[nodiscard]] static QString posterFileName(const QString &bookId);
    // The poster's height for a number of story pages.
    [[nodiscard]] static int posterHeight(int pageCount) { return 530 * pageCount + 502 + 112; }

    // The texts the export prints.
    [[nodiscard]] static QString titleOf(const Book &book);  // "我的故事书" when empty
    [[nodiscard]] static QString coverFooter(const QString &authorName, bool hideAuthor);
    [[nodiscard]] static QString pageFooter(const QString &title, int number, int pageCount);

    // The steps, open for tests.

    // The picture a source names (backend URL through the picture cache,
    // asset path, bare asset key, or local file); none when it cannot be had.
    static QCoro::Task<std::optional<QImage>> loadIllustration(QString source);
    // One page as 640 × 460 RGB bytes (883,200).
    [[nodiscard]] static QByteArray renderPdfPageRgba(bool cover, const QString &text, const QString &footer,
                                                      const std::optional<QImage> &picture);
    // The whole PDF file from page rasters.
    [[nodiscard]] static QByteArray buildPdf14(const QList<QByteArray> &rasters);
    // A picture panel: clipped to rect with rounded corners of 18; the
    // placeholder colour without a picture, else the picture scaled to cover.
    static void drawCoverArt(QPainter &painter, const QRectF &rect, const std::optional<QImage> &picture,
                             const QColor &placeholder);
    // A text block at a point within a width; returns its height.
    static qreal drawText(QPainter &painter, const QString &text, QPointF topLeft, const TextStyle &style, qreal width,
                          Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0);
};
