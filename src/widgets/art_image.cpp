#include "widgets/art_image.h"

#include "base/background_pool.h"
#include "theme/kid_palette.h"
#include "ui/semantics.h"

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

QString artSizedKey(const QString &base, QSize box, BoxFit fit)
{
    return base + QStringLiteral("@%1:%2x%3").arg(int(fit)).arg(box.width()).arg(box.height());
}

QString artAssetKey(const QString &path, QSize box, BoxFit fit)
{
    return artSizedKey(QStringLiteral("asset:") + path, box, fit);
}

// Asset pictures are compiled into the resources; a missing one gives a null
// pixmap (an empty box).
QPixmap assetPixmap(const QString &path, QSize box, BoxFit fit)
{
    const QString key = artAssetKey(path, box, fit);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QImage image = artDecode(QStringLiteral(":/") + path, box, fit);
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The asset pictures being decoded on the background pool, by sized key: the
// widgets that show the same picture at the same size share one decode.
QHash<QString, QFuture<QImage>> &artAssetDecodes()
{
    static QHash<QString, QFuture<QImage>> decodes;
    return decodes;
}

QFuture<QImage> artDecodeInBackground(const QString &path, QSize box, BoxFit fit, const QString &key)
{
    if (const auto it = artAssetDecodes().constFind(key); it != artAssetDecodes().constEnd())
        return *it;
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    BackgroundPool::instance()->start([promise, path, box, fit] {
        QImage image = artDecode(QStringLiteral(":/") + path, box, fit);
        // In the form the screen draws, so that making the pixmap copies nothing.
        if (!image.isNull())
            image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        promise->addResult(std::move(image));
        promise->finish();
    });
    artAssetDecodes().insert(key, future);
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

void ArtImage::reset()
{
    ++m_generation;
    m_loading = false;
    m_retried = false;
    m_file = remote() ? MediaCache::knownFile(m_props.src) : std::nullopt;
    m_decodedFile.reset();
    m_decodingKey.clear();
    m_picture = QPixmap();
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
        m_picture = QPixmap();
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
    return box.width() <= m_decodedBox.width() && box.height() <= m_decodedBox.height()
           && 2 * box.width() >= m_decodedBox.width() && 2 * box.height() >= m_decodedBox.height();
}

void ArtImage::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    if (!decodedFits(decodeBox()))
        requestBuild();
}

void ArtImage::build()
{
    const qint64 shown = m_picture.cacheKey();
    const QSize box = decodeBox();
    if (!remote()) {
        // For an asset, m_decodedFile names the asset the picture is of.
        const QString path = assetPath(m_props.src);
        if (m_picture.isNull() || m_decodedFile != path || !decodedFits(box))
            showAsset(path, box);
    } else if (!m_file) {
        m_picture = QPixmap();
        m_decodedFile.reset();
    } else if (m_decodedFile != m_file || !decodedFits(box)) {
        decodeRemote();
    }
    updateSemantics();
    markNeedsPaint();
    if (m_picture.cacheKey() != shown)
        emit pictureChanged();
}

void ArtImage::showAsset(const QString &path, QSize box)
{
    const QString key = artAssetKey(path, box, m_props.fit);
    if (m_decodingKey == key)
        return;  // on its way
    QPixmap cached;
    if (!m_props.decodeInBackground || QPixmapCache::find(key, &cached)) {
        m_decodingKey.clear();
        m_picture = m_props.decodeInBackground ? cached : assetPixmap(path, box, m_props.fit);
    } else {
        // Another picture goes at once; the same one at another size stays
        // until its new copy is there.
        if (m_decodedFile != path)
            m_picture = QPixmap();
        m_decodingKey = key;
        auto task = decodeAssetInBackground(path, box, m_props.fit, key);
        Q_UNUSED(task);  // runs on by itself; a result that finds the widget gone is dropped
    }
    m_decodedBox = box;
    m_decodedFile = path;
}

QCoro::Task<> ArtImage::decodeAssetInBackground(QString path, QSize box, BoxFit fit, QString key)
{
    QPointer<ArtImage> self(this);
    QFuture<QImage> decoding = artDecodeInBackground(path, box, fit, key);
    const QImage image = co_await decoding;
    // The first widget back puts the picture in the cache, where later ones find it.
    artAssetDecodes().remove(key);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap) && !image.isNull()) {
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    if (!self || self->m_decodingKey != key)
        co_return;
    self->m_decodingKey.clear();
    const qint64 shown = self->m_picture.cacheKey();
    self->m_picture = pixmap;
    self->updateSemantics();
    self->markNeedsPaint();
    if (self->m_picture.cacheKey() != shown)
        emit self->pictureChanged();
}

void ArtImage::decodeRemote()
{
    const QString file = *m_file;
    m_decodedFile = file;
    const QSize box = decodeBox();
    m_decodedBox = box;
    const QString key = artSizedKey(MediaCache::decodedKey(file), box, m_props.fit);
    if (QPixmapCache::find(key, &m_picture))
        return;
    const QImage image = artDecode(file, box, m_props.fit);
    if (!image.isNull()) {
        m_picture = QPixmap::fromImage(image);
        QPixmapCache::insert(key, m_picture);
        return;
    }
    m_picture = QPixmap();
    if (m_retried)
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
