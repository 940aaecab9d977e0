#include "widgets/art_image.h"

#include "base/background_pool.h"
#include "theme/kid_palette.h"
#include "ui/semantics.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtMath>

#include <QCoro/QCoroFuture>

#include <exception>
#include <memory>

namespace {

// The size a picture of `natural` size is decoded at to be shown in `box`
// (device pixels) with `fit`: what the box shows of it, never more than the
// picture itself.
QSize artDecodeSize(QSize natural, QSize box, BoxFit fit)
{
    if (!natural.isValid() || natural.isEmpty() || box.isEmpty())
        return natural;
    const double sx = double(box.width()) / natural.width();
    const double sy = double(box.height()) / natural.height();
    QSize size;
    switch (fit) {
    case BoxFit::fill:
        size = QSize(std::min(box.width(), natural.width()), std::min(box.height(), natural.height()));
        break;
    case BoxFit::contain:
    case BoxFit::cover: {
        const double s = std::min(1.0, fit == BoxFit::cover ? std::max(sx, sy) : std::min(sx, sy));
        size = QSize(std::max(1, qRound(natural.width() * s)), std::max(1, qRound(natural.height() * s)));
        break;
    }
    }
    return size;
}

// The picture of `path` decoded for `box` (device pixels; empty: its own size).
QImage artDecode(const QString &path, QSize box, BoxFit fit)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize natural = reader.size();
    const QSize wanted = artDecodeSize(natural, box, fit);
    if (wanted.isValid() && wanted != natural)
        reader.setScaledSize(wanted);
    return reader.read();
}

// A picture this large or larger is held only while a widget shows it: a
// page or a backdrop goes with its screen. Smaller ones (covers, thumbnails)
// stay in QPixmapCache for the next screen that shows them.
constexpr qsizetype kArtKeptAfterShowBytes = 256 * 1024;

// The pictures widgets show now, by sized key: widgets that show the same
// picture at the same size share one copy. An entry that no widget shows any
// more is swept once the event loop comes round (a widget made again in the
// same turn takes it back).
struct ArtShown
{
    QPixmap pixmap;
    int users = 0;
};

QHash<QString, ArtShown> &artShown()
{
    static QHash<QString, ArtShown> shown;
    return shown;
}

bool artSweepPending = false;

void artSweepShown()
{
    artSweepPending = false;
    auto &shown = artShown();
    for (auto it = shown.begin(); it != shown.end();) {
        if (it->users > 0) {
            ++it;
            continue;
        }
        if (it->pixmap.width() * qsizetype(it->pixmap.height()) * it->pixmap.depth() / 8 < kArtKeptAfterShowBytes)
            QPixmapCache::insert(it.key(), it->pixmap);
        it = shown.erase(it);
    }
}

// The picture decoded for `key`, shown by a widget or kept; null when none.
QPixmap artFind(const QString &key)
{
    if (const auto it = artShown().constFind(key); it != artShown().constEnd())
        return it->pixmap;
    QPixmap kept;
    QPixmapCache::find(key, &kept);
    return kept;
}

// A widget shows `pixmap` as `key`; the copy it gets is the one every widget
// showing that key shares.
QPixmap artShowing(const QString &key, const QPixmap &pixmap)
{
    ArtShown &entry = artShown()[key];
    if (entry.pixmap.isNull())
        entry.pixmap = pixmap;
    ++entry.users;
    // Held here now: one copy, not one here and one in QPixmapCache.
    QPixmapCache::remove(key);
    return entry.pixmap;
}

void artNoLongerShowing(const QString &key)
{
    const auto it = artShown().find(key);
    if (it == artShown().end() || --it->users > 0 || artSweepPending)
        return;
    artSweepPending = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &artSweepShown, Qt::QueuedConnection);
}

// The pictures being decoded on the background pool, by sized key: the
// widgets that show the same picture at the same size share one decode.
QHash<QString, QFuture<QImage>> &artDecodes()
{
    static QHash<QString, QFuture<QImage>> decodes;
    return decodes;
}

QFuture<QImage> artDecodeInBackground(const QString &file, QSize box, BoxFit fit, const QString &key)
{
    if (const auto it = artDecodes().constFind(key); it != artDecodes().constEnd())
        return *it;
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    BackgroundPool::instance()->start([promise, file, box, fit] {
        QImage image = artDecode(file, box, fit);
        // In the form the screen draws, so that making the pixmap copies nothing.
        if (!image.isNull())
            image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        promise->addResult(std::move(image));
        promise->finish();
    });
    artDecodes().insert(key, future);
    return future;
}

std::optional<QString> cacheKeyOf(const QString &src)
{
    return ArtImage::isRemote(src) ? MediaCache::keyOf(src) : std::nullopt;
}

}  // namespace

ArtImage::ArtImage(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a width or height the parent decides.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    applySize();
    reset();
    requestBuild();
}

bool ArtImage::isRemote(const QString &src)
{
    return src.startsWith(QLatin1String("http://")) || src.startsWith(QLatin1String("https://"));
}

QString ArtImage::assetPath(const QString &src)
{
    if (src.startsWith(QLatin1String("assets/")))
        return src;
    return QStringLiteral("assets/images/") + src + QStringLiteral(".webp");
}

QSize ArtImage::sizeHint() const
{
    return {m_props.width ? qCeil(*m_props.width) : 0, m_props.height ? qCeil(*m_props.height) : 0};
}

void ArtImage::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    if (old.width != m_props.width || old.height != m_props.height)
        applySize();
    if (old.fit != m_props.fit)
        m_decodedBox = QSize();  // decoded for another fit: decoded again
    if (cacheKeyOf(old.src) == cacheKeyOf(m_props.src)) {
        // A re-signed URL of the picture on show changes nothing; it only
        // loads when nothing is shown and nothing is on its way.
        if (remote() && old.src != m_props.src && !m_file && !m_loading)
            startLoad(std::nullopt);
    } else {
        reset();
    }
    requestBuild();
}

void ArtImage::applySize()
{
    if (m_props.width)
        setFixedWidth(qCeil(*m_props.width));
    else
        setMinimumWidth(0), setMaximumWidth(QWIDGETSIZE_MAX);
    if (m_props.height)
        setFixedHeight(qCeil(*m_props.height));
    else
        setMinimumHeight(0), setMaximumHeight(QWIDGETSIZE_MAX);
    updateGeometry();
}

ArtImage::~ArtImage()
{
    if (!m_pictureKey.isEmpty())
        artNoLongerShowing(m_pictureKey);
}

void ArtImage::reset()
{
    ++m_generation;
    m_loading = false;
    m_retried = false;
    m_file = remote() ? MediaCache::knownFile(m_props.src) : std::nullopt;
    m_decodedFile.reset();
    m_decodingKey.clear();
    hold({}, {});
    if (remote() && !m_file)
        startLoad(std::nullopt);
}

void ArtImage::startLoad(std::optional<QString> unreadable)
{
    auto task = load(std::move(unreadable));
    Q_UNUSED(task);  // runs on by itself; a result that finds the widget gone is dropped
}

QCoro::Task<> ArtImage::load(std::optional<QString> unreadable)
{
    QPointer<ArtImage> self(this);
    const int number = ++m_generation;
    const QString src = m_props.src;
    m_loading = true;
    std::optional<QString> result;
    try {
        auto fetch = MediaCache::fetch(src, unreadable);
        result = co_await std::move(fetch);
    } catch (const std::exception &) {
        result.reset();
    }
    if (!self || m_generation != number)
        co_return;
    m_loading = false;
    if (!result && m_props.src != src) {
        // A new URL of the same picture arrived meanwhile: try that one.
        startLoad(unreadable);
        co_return;
    }
    // A re-download keeps the file's name, so it counts as new as well.
    if (result != m_file || (result && unreadable)) {
        m_file = result;
        m_decodedFile.reset();
        hold({}, {});
        requestBuild();
    }
}

QSize ArtImage::decodeBox() const
{
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    return QSize(qCeil(width() * dpr), qCeil(height() * dpr));
}

bool ArtImage::decodedFits(QSize box) const
{
    // A box that is not laid out yet takes the picture at its own size.
    if (box.isEmpty() || m_decodedBox.isEmpty())
        return box.isEmpty() == m_decodedBox.isEmpty();
    if (2 * box.width() < m_decodedBox.width() || 2 * box.height() < m_decodedBox.height())
        return false;
    // A picture held at its own size has nothing more to give a larger box
    // (a page pushing in slowly grows its box on every frame).
    return (box.width() <= m_decodedBox.width() && box.height() <= m_decodedBox.height()) || holdsWholePicture();
}

bool ArtImage::holdsWholePicture() const
{
    // A picture is decoded at most at its own size: held smaller than the
    // box asked for (where the fit would have filled it), it is whole.
    const QSize held = m_picture.size();
    if (m_picture.isNull())
        return false;
    if (m_props.fit == BoxFit::cover)
        return held.width() < m_pictureBox.width() || held.height() < m_pictureBox.height();
    return held.width() < m_pictureBox.width() && held.height() < m_pictureBox.height();
}

void ArtImage::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (!decodedFits(decodeBox()))
        requestBuild();
}

std::optional<QString> ArtImage::readableFile() const
{
    if (remote())
        return m_file;
    if (m_props.src.isEmpty())
        return std::nullopt;
    return QStringLiteral(":/") + assetPath(m_props.src);
}

QString ArtImage::decodedKey(const QString &file, QSize box) const
{
    const QString base = remote() ? MediaCache::decodedKey(file) : QStringLiteral("asset:") + file;
    return base + QStringLiteral("@%1:%2x%3").arg(int(m_props.fit)).arg(box.width()).arg(box.height());
}

void ArtImage::hold(const QString &key, const QPixmap &pixmap, QSize box)
{
    if (key.isEmpty() || pixmap.isNull()) {
        if (!m_pictureKey.isEmpty())
            artNoLongerShowing(std::exchange(m_pictureKey, QString()));
        m_picture = QPixmap();
        return;
    }
    if (key == m_pictureKey)
        return;
    m_pictureBox = box;
    // The new one is taken before the old one is let go: both may be one.
    m_picture = artShowing(key, pixmap);
    const QString old = std::exchange(m_pictureKey, key);
    if (!old.isEmpty())
        artNoLongerShowing(old);
}

void ArtImage::build()
{
    const qint64 shown = m_picture.cacheKey();
    const std::optional<QString> file = readableFile();
    if (!file) {
        m_decodedFile.reset();
        m_decodingKey.clear();
        hold({}, {});
    } else if (m_decodedFile != file || !decodedFits(decodeBox())) {
        showFile(*file);
    }
    updateSemantics();
    markNeedsPaint();
    if (m_picture.cacheKey() != shown)
        emit pictureChanged();
}

void ArtImage::showFile(const QString &file)
{
    const QSize box = decodeBox();
    const QString key = decodedKey(file, box);
    if (m_decodingKey == key)
        return;  // on its way
    const bool another = m_decodedFile != file;
    m_decodedFile = file;
    m_decodedBox = box;
    m_decodingKey.clear();
    if (const QPixmap decoded = artFind(key); !decoded.isNull()) {
        hold(key, decoded, box);
        return;
    }
    if (m_props.decodeInBackground) {
        // Another picture goes at once; the same one at another size stays
        // until its new copy is there.
        if (another)
            hold({}, {});
        m_decodingKey = key;
        auto task = decodeInBackground(file, box, m_props.fit, key);
        Q_UNUSED(task);  // runs on by itself; a result that finds the widget gone is dropped
        return;
    }
    const QImage image = artDecode(file, box, m_props.fit);
    if (image.isNull()) {
        hold({}, {});
        unreadable(file);
        return;
    }
    hold(key, QPixmap::fromImage(image), box);
}

QCoro::Task<> ArtImage::decodeInBackground(QString file, QSize box, BoxFit fit, QString key)
{
    QPointer<ArtImage> self(this);
    QFuture<QImage> decoding = artDecodeInBackground(file, box, fit, key);
    const QImage image = co_await decoding;
    artDecodes().remove(key);
    if (!self || self->m_decodingKey != key)
        co_return;
    self->m_decodingKey.clear();
    const qint64 shown = self->m_picture.cacheKey();
    // A widget that came back first has made the pixmap already.
    QPixmap pixmap = artFind(key);
    if (pixmap.isNull() && !image.isNull())
        pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) {
        self->hold({}, {});
        self->unreadable(file);
    } else {
        self->hold(key, pixmap, box);
    }
    self->updateSemantics();
    self->markNeedsPaint();
    if (self->m_picture.cacheKey() != shown)
        emit self->pictureChanged();
}

void ArtImage::unreadable(const QString &file)
{
    // An asset that does not decode leaves the box empty.
    if (!remote() || m_retried)
        return;
    m_retried = true;
    // After this frame: fetch the picture again, marking the file unreadable.
    QPointer<ArtImage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, file] {
            if (self && self->m_file == file)
                self->startLoad(file);
        },
        Qt::QueuedConnection);
}

void ArtImage::updateSemantics()
{
    Semantics::Props node;
    node.role = QAccessible::Graphic;
    if (m_props.semanticLabel && !m_picture.isNull())
        node.label = *m_props.semanticLabel;
    else
        node.hidden = true;
    Semantics::set(this, node);
}

void ArtImage::paint(QPainter &painter)
{
    const QRectF box = rect();
    if (box.isEmpty())
        return;
    if (m_picture.isNull()) {
        if (!remote())
            return;
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0.0, KidPalette::kArtPlaceholder[0]);
        gradient.setColorAt(0.5, KidPalette::kArtPlaceholder[1]);
        gradient.setColorAt(1.0, KidPalette::kArtPlaceholder[2]);
        painter.fillRect(box, gradient);
        return;
    }
    const FittedRects rects = fitRects(m_props.fit, m_picture.deviceIndependentSize(), box, m_props.alignment);
    painter.save();
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rects.target, m_picture, rects.source);
    painter.restore();
}
