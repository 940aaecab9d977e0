// Developer tool: draws every picture the application names and writes them
// into the assets folder. Flat shapes only, no text, fixed random seeds: a
// second run writes the same bytes.
//
//   asset_gen [output folder]   (default: the source tree's assets/images)
#include "backdrops.h"
#include "characters.h"
#include "story_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace {

// One output file and how to paint it. The rows in pictures() fill the fields by position, so a
// new field belongs at the end or needs every row changed.
struct Picture
{
    const char *name;    // file name without extension
    const char *format;  // "png" or "webp"
    QSize size;          // output pixels
    QSize design;        // the canvas the drawing is laid out on
    bool transparent;
    // Gets a painter already scaled to the design canvas, so a drawing never needs to know the
    // output size.
    std::function<void(QPainter &)> draw;
};

constexpr QSize kMascot(512, 512);
constexpr QSize kBackdrop(1200, 800);
constexpr QSize kSeed(720, 490);
constexpr QSize kStory(1024, 768);

// Turns a mood into a drawing function with the signature the table needs. The mood is captured by
// value because the function is called after this one has returned.
std::function<void(QPainter &)> guide(GuideMood mood)
{
    return [mood](QPainter &p) { drawGuide(p, mood); };
}

// The files are written in the order of the rows. Name and format together must be unique, or a
// later row overwrites an earlier file.
QList<Picture> pictures()
{
    return {
        {"mascot-wave", "png", {384, 384}, kMascot, true, guide(GuideMood::wave)},
        {"mascot-ask", "png", {384, 384}, kMascot, true, guide(GuideMood::ask)},
        {"mascot-listen", "png", {384, 384}, kMascot, true, guide(GuideMood::listen)},
        {"mascot-think", "png", {384, 384}, kMascot, true, guide(GuideMood::think)},
        {"mascot-surprise", "png", {384, 384}, kMascot, true, guide(GuideMood::surprise)},
        {"mascot-cheer", "png", {384, 384}, kMascot, true, guide(GuideMood::cheer)},
        {"mascot-retry", "png", {384, 384}, kMascot, true, guide(GuideMood::retry)},
        {"mascot-rest", "png", {384, 384}, kMascot, true, guide(GuideMood::rest)},
        {"mascot-lulu", "webp", {384, 384}, kMascot, true, drawLulu},
        {"mascot-duoduo", "webp", {384, 384}, kMascot, true, drawDuoduo},
        {"mascot-kaka", "webp", {384, 384}, kMascot, true, drawKaka},
        {"nook", "webp", kBackdrop, kBackdrop, false, drawNook},
        {"night-wash", "webp", kBackdrop, kBackdrop, false, drawNightWash},
        {"theme-fireflies", "webp", kBackdrop, kBackdrop, false, drawFirefliesForest},
        {"theme-clouds", "webp", kBackdrop, kBackdrop, false, drawCloudStation},
        {"theme-hangar", "webp", kBackdrop, kBackdrop, false, drawStarHangar},
        {"seed-adventure", "webp", kSeed, kSeed, false, drawSeedAdventure},
        {"seed-mystery", "webp", kSeed, kSeed, false, drawSeedMystery},
        {"seed-funny", "webp", kSeed, kSeed, false, drawSeedFunny},
        {"seed-transform", "webp", kSeed, kSeed, false, drawSeedTransform},
        {"seed-kindness", "webp", kSeed, kSeed, false, drawSeedKindness},
        {"rabbit-ladder", "webp", kStory, kStory, false, drawRabbitLadder},
        {"rabbit-meadow", "webp", kStory, kStory, false, drawRabbitMeadow},
        {"forest", "webp", kStory, kStory, false, drawForest},
        {"sailboat", "webp", kStory, kStory, false, drawSailboat},
    };
}

QImage render(const Picture &picture)
{
    // The premultiplied format suits QPainter's blending of translucent glows. A new QImage holds
    // undefined pixels, so it has to be filled before drawing.
    QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps design units to output pixels: a mascot is scaled by 384 / 512 = 0.75, the other
    // pictures by 1. Each axis has its own factor, so a size with other proportions than its
    // design would stretch the picture.
    p.scale(double(picture.size.width()) / picture.design.width(),
            double(picture.size.height()) / picture.design.height());
    picture.draw(p);
    // Painting has to end before the image is converted below.
    p.end();
    // Opaque pictures carry no alpha channel: smaller files, and a stray
    // transparent pixel cannot show the widget below.
    return picture.transparent ? image.convertToFormat(QImage::Format_ARGB32)
                               : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Stops at the first failure with exit code 1; files written before it stay in the folder.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ASSET_GEN_DEFAULT_OUTPUT);
    // Creates missing parent folders too, and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    // Checked before the first picture, so a missing plugin does not leave a half-written set.
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
        std::fprintf(stderr, "this Qt has no WebP writer (install the image formats plugins)\n");
        return 1;
    }
    qint64 total = 0;
    for (const Picture &picture : pictures()) {
        const QString file = folder + QLatin1Char('/') + QLatin1String(picture.name) + QLatin1Char('.')
                             + QLatin1String(picture.format);
        QImageWriter writer(file, picture.format);
        // The view compares the characters; comparing the bare pointers would compare addresses.
        if (QByteArrayView(picture.format) == "webp")
            writer.setQuality(80);
        else
            writer.setQuality(0);  // PNG: quality 0 asks for the strongest deflate
        if (!writer.write(render(picture))) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(writer.errorString()));
            return 1;
        }
        // Read back from the disk after the write, so the total counts encoded bytes and not
        // pixels.
        total += QFileInfo(file).size();
        std::printf("%s\n", qPrintable(file));
    }
    std::printf("%lld bytes in all\n", total);
    return 0;
}
