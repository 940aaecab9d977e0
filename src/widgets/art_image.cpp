#include "widgets/art_image.h"

#include "theme/kid_palette.h"
#include "ui/semantics.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QtMath>

#include <exception>

namespace {

QString assetCacheKey(const QString &path)
{
    return QStringLiteral("asset:") + path;
}

// Asset pictures are compiled into the resources; a missing one gives a null
// pixmap (an empty box).
QPixmap assetPixmap(const QString &path)
{
    QPixmap pixmap;
    if (QPixmapCache::find(assetCacheKey(path), &pixmap))
        return pixmap;
    QImageReader reader(QStringLiteral(":/") + path);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(assetCacheKey(path), pixmap);
    return pixmap;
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

void ArtImage::build()
{
    const qint64 shown = m_picture.cacheKey();
    if (!remote()) {
        m_picture = assetPixmap(assetPath(m_props.src));
        m_decodedFile.reset();
    } else if (!m_file) {
        m_picture = QPixmap();
        m_decodedFile.reset();
    } else if (m_decodedFile != m_file) {
        decodeRemote();
    }
    updateSemantics();
    markNeedsPaint();
    if (m_picture.cacheKey() != shown)
        emit pictureChanged();
}

void ArtImage::decodeRemote()
{
    const QString file = *m_file;
    m_decodedFile = file;
    const QString key = MediaCache::decodedKey(file);
    if (QPixmapCache::find(key, &m_picture))
        return;
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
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
