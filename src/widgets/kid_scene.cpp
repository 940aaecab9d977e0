/*
 * Stacks a cross-fading backdrop, optional ambience and the content over a plain surface colour.
 * build() picks picture, shade and surface from the background kind and story theme, and place()
 * sets the geometry and starts decoding the picture ahead of the first paint. Decoded pictures
 * live in file-wide lists shared by the scenes: one for work under way and one for finished
 * images. An entry is found only by the exact key, pixel size and ratio, so place() and
 * paintCover() must compute pixels alike. Each scene registers itself, and its destructor drops
 * images that no remaining scene matches.
 */
#include "widgets/kid_scene.h"

#include "base/early_value.h"
#include "paint/gradient.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/cross_fade.h"
#include "ui/layout.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_art.h"
#include "widgets/paint_layer.h"
#include "widgets/story_theme_ambience.h"
#include "widgets/story_theme_watch.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// Decoded backdrops by key, pixel size and device pixel ratio, shared by
// every scene: a repaint never decodes, a new window size decodes once.
struct SceneBackdropEntry
{
    QString key;
    QSize pixels;
    qreal dpr = 1;
    QImage image;
};

// A backdrop being decoded on the thread pool for a scene about to paint.
struct SceneBackdropMaking
{
    QString key;
    QSize pixels;
    qreal dpr = 1;
    EarlyValue<QImage> image;
};

// Both limits count entries, not bytes, and the entry inserted longest ago is dropped first.
constexpr size_t kSceneBackdropCacheSize = 4;
constexpr size_t kSceneBackdropMakingSize = 2;
// Counts decodes as they are started, whether ahead of time or during a paint.
int sceneBackdropDecodes = 0;

std::deque<SceneBackdropEntry> &sceneBackdropCache()
{
    static std::deque<SceneBackdropEntry> cache;
    return cache;
}

std::deque<SceneBackdropMaking> &sceneBackdropsMaking()
{
    static std::deque<SceneBackdropMaking> making;
    return making;
}

// The picture `key` cover-fitted to `pixels`, at device pixel ratio `dpr`.
// Reads nothing but its arguments: it runs on the thread pool too.
QImage fitSceneBackdrop(const QString &key, QSize pixels, qreal dpr)
{
    QImage fitted;
    const QImage source(QStringLiteral(":/") + art(key));
    if (!source.isNull() && !pixels.isEmpty()) {
        // The picture covers the whole image: an opaque one needs neither
        // an alpha channel nor a clear first, and paints as a plain copy.
        fitted = QImage(pixels, source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (fitted.hasAlphaChannel())
            fitted.fill(Qt::transparent);
        // Scales until both sides are covered and centres the excess: a 1600 × 900 picture for 800
        // × 800 pixels becomes about 1422 × 800, drawn from x = -311.
        const QSizeF size = QSizeF(source.size()).scaled(QSizeF(pixels), Qt::KeepAspectRatioByExpanding);
        QPainter p(&fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF((pixels.width() - size.width()) / 2, (pixels.height() - size.height()) / 2), size),
                    source);
    }
    // Set after the drawing above, which works in raw pixels. It makes a 1600 pixel wide image at
    // ratio 2 paint 800 units wide, so no scaling is needed later.
    fitted.setDevicePixelRatio(dpr);
    return fitted;
}

// The entry (decoded or being decoded) for `key` at `pixels` and `dpr`, or end.
template<typename Entries>
auto findSceneBackdrop(Entries &entries, const QString &key, QSize pixels, qreal dpr)
{
    return std::find_if(entries.begin(), entries.end(), [&](const auto &entry) {
        return entry.key == key && entry.pixels == pixels && entry.dpr == dpr;
    });
}

// Starts decoding a backdrop that a scene will paint, unless it is decoded
// or on its way already.
void prepareSceneBackdrop(const QString &key, QSize pixels, qreal dpr)
{
    auto &cache = sceneBackdropCache();
    auto &making = sceneBackdropsMaking();
    if (pixels.isEmpty() || findSceneBackdrop(cache, key, pixels, dpr) != cache.end()
        || findSceneBackdrop(making, key, pixels, dpr) != making.end())
        return;
    // Counted here and not again when sceneBackdrop() collects the result.
    ++sceneBackdropDecodes;
    // The lambda captures copies because the work may run after this call has returned.
    making.push_front(
        {key, pixels, dpr, EarlyValue<QImage>([key, pixels, dpr] { return fitSceneBackdrop(key, pixels, dpr); })});
    if (making.size() > kSceneBackdropMakingSize)
        making.pop_back();
}

// The backdrop cover-fitted to `pixels`, at device pixel ratio `dpr`.
const QImage &sceneBackdrop(const QString &key, QSize pixels, qreal dpr)
{
    auto &cache = sceneBackdropCache();
    // A hit does not move the entry forward, so eviction follows the order of insertion, not of
    // use. The returned reference points into the cache and is good only until that entry is
    // dropped; paint with it at once.
    if (const auto cached = findSceneBackdrop(cache, key, pixels, dpr); cached != cache.end())
        return cached->image;
    QImage fitted;
    auto &making = sceneBackdropsMaking();
    const auto pending = findSceneBackdrop(making, key, pixels, dpr);
    if (pending != making.end()) {
        fitted = pending->image.take();
        // The image moves on to the cache, so its pending entry must go or it would hold one of
        // the few places there.
        making.erase(pending);
    } else {
        ++sceneBackdropDecodes;
        fitted = fitSceneBackdrop(key, pixels, dpr);
    }
    // A picture that failed to load is cached too, as a null image, so later paints do not try the
    // file again.
    cache.push_front({key, pixels, dpr, fitted});
    if (cache.size() > kSceneBackdropCacheSize)
        cache.pop_back();
    return cache.front().image;
}

// The scenes alive now: a decoded backdrop that none of them paints goes
// with the last scene that painted it.
std::vector<const KidScene *> &sceneBackdropUsers()
{
    static std::vector<const KidScene *> users;
    return users;
}

void releaseUnusedSceneBackdrops()
{
    auto &cache = sceneBackdropCache();
    const auto &users = sceneBackdropUsers();
    // An entry stays if at least one living scene has its key, ratio and pixel size. This runs
    // only when a scene is destroyed; images left over from a resize stay until then or until the
    // size limit pushes them out.
    std::erase_if(cache, [&](const SceneBackdropEntry &entry) {
        return std::none_of(users.begin(), users.end(), [&](const KidScene *scene) {
            const qreal dpr = scene->devicePixelRatioF();
            return scene->backdropKey() == entry.key && dpr == entry.dpr
                   && (QSizeF(scene->size()) * dpr).toSize() == entry.pixels;
        });
    });
}

void paintCover(QPainter &painter, const QString &key, const QRectF &rect)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounds as place() does, so the image prepared there is found: a 1024 × 768 scene at ratio
    // 1.5 asks for 1536 × 1152 in both.
    const QImage &image = sceneBackdrop(key, (rect.size() * dpr).toSize(), dpr);
    if (image.isNull())
        return;
    painter.drawImage(rect.topLeft(), image);
}

}  // namespace

QString sceneBgText(SceneBg bg)
{
    switch (bg) {
    case SceneBg::nightWash:
        return QStringLiteral("SceneBg.nightWash");
    case SceneBg::home:
        return QStringLiteral("SceneBg.home");
    case SceneBg::story:
        return QStringLiteral("SceneBg.story");
    case SceneBg::plain:
        break;
    }
    return QStringLiteral("SceneBg.plain");
}

void KidScene::prepareBackdrop(SceneBg bg, StoryTheme theme, QSize size, qreal dpr)
{
    // Takes the size in logical units, like a widget's size, and converts it to the pixels the
    // cache is keyed by. With the size and ratio the scene will have, its first paint finds the
    // image ready or on its way.
    prepareSceneBackdrop(backdropFor(bg, theme).key, (QSizeF(size) * dpr).toSize(), dpr);
}

int KidScene::backdropDecodeCount()
{
    return sceneBackdropDecodes;
}

KidScene::Backdrop KidScene::backdropFor(SceneBg bg, StoryTheme theme)
{
    // The bedtime theme uses the built-in pictures, and a plain background ignores the theme
    // altogether.
    const bool themed = theme != StoryTheme::bedtime && bg != SceneBg::plain;
    const QColor base = theme.base();
    auto baseAt = [&](int alpha) { return T::withAlpha(base, alpha); };
    if (themed) {
        switch (bg) {
        case SceneBg::home:
            return {theme.artKey(), KidPalette::kThemedHomeShade, {0, 0.44, 0.74, 1}};
        case SceneBg::story:
            return {theme.artKey(), {baseAt(188), baseAt(134)}, {0, 1}};
        default:
            // Only nightWash gets here, since plain is never themed. Its shade is denser than the
            // story one: alpha 206 to 229 against 188 to 134.
            return {theme.artKey(), {baseAt(206), baseAt(229)}, {0, 1}};
        }
    }
    switch (bg) {
    case SceneBg::home:
        return {QStringLiteral("nook"), KidPalette::kHomeShade, {0, 0.44, 0.74, 1}};
    case SceneBg::story:
        return {QStringLiteral("nook"), KidPalette::kStoryShade, {0, 1}};
    // Covers nightWash and plain, which share one picture and shade.
    default:
        return {QStringLiteral("night-wash"), KidPalette::kNightWashShade, {0, 1}};
    }
}

QColor KidScene::surfaceFor(SceneBg bg, StoryTheme theme)
{
    const bool themed = theme != StoryTheme::bedtime && bg != SceneBg::plain;
    // Home takes the theme's base colour even for bedtime; the other backgrounds do so only when
    // themed.
    if (!themed && bg != SceneBg::home)
        return T::kNight;
    return theme.base();
}

KidScene::KidScene(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(new StoryThemeWatch(this))
    , m_switcher(new CrossFade(kBackdropFadeMs, this))
    , m_surface(this, T::kNight, kSurfaceMs, Curve(), [this] { update(); })
{
    // Sets the opening colour directly, replacing the placeholder kNight from the initialiser
    // list; later changes go through setTarget() in build().
    m_surface.jumpTo(surfaceFor(m_props.bg, m_theme->theme()));
    // The scene is opaque: what its content paints past its edges stays inside it.
    setOverflowBoundary(this);
    m_switcher->setAttribute(Qt::WA_TransparentForMouseEvents);
    Semantics::set(m_switcher, {.role = QAccessible::Graphic, .hidden = true});
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    m_child = m_props.child;
    if (m_child)
        m_child->setParent(this);
    MediaScope::attach(this)->setMaxTextScale(m_props.maxTextScale);
    // From here on this scene's backdrop counts as in use; the destructor has to undo it, as the
    // list holds plain pointers.
    sceneBackdropUsers().push_back(this);
    requestBuild();
}

KidScene::~KidScene()
{
    // The scene must leave the list before the release, or its own backdrop would still count as
    // used and stay in the cache.
    std::erase(sceneBackdropUsers(), this);
    releaseUnusedSceneBackdrops();
}

void KidScene::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    if (old.child != m_props.child)
        replaceChildWidget(this, m_child, m_props.child);
    if (old.maxTextScale != m_props.maxTextScale)
        MediaScope::attach(this)->setMaxTextScale(m_props.maxTextScale);
    requestBuild();
}

StoryTheme KidScene::theme() const
{
    return m_theme->theme();
}

QMarginsF KidScene::contentPadding() const
{
    // Padding given in the props wins over the layout defaults; the values below run left, top,
    // right, bottom.
    if (m_props.padding)
        return *m_props.padding;
    switch (layoutOf(this)) {
    case DeviceLayout::tablet:
        return {44, 26, 44, 26};
    case DeviceLayout::tabletPortrait:
        return {38, 26, 38, 26};
    case DeviceLayout::phoneLandscape:
        return {19, 8, 19, 8};
    case DeviceLayout::phone:
        break;
    }
    return {15, 11, 15, 12};
}

void KidScene::build()
{
    const StoryTheme t = theme();
    const Backdrop backdrop = backdropFor(m_props.bg, t);
    // Key and gradient are captured by value, since the layer keeps painting after this function
    // has returned.
    auto painter = [key = backdrop.key,
                    gradient = Gradient::linear(backdrop.colors, backdrop.stops)](QPainter &p, const QRectF &box) {
        paintCover(p, key, box);
        p.fillRect(box, gradient.brush(box));
    };
    // Only a change of picture brings in a new layer and a fade. Going from home to story under
    // the bedtime theme keeps "nook", so the existing layer just gets the new shade.
    if (!m_backdrop || backdrop.key != m_backdropKey) {
        auto *layer = new PaintLayer(nullptr, painter);
        m_backdrop = layer;
        m_backdropKey = backdrop.key;
        // The duration is set before the child so that it applies to this very change; reduced
        // motion makes it 0.
        m_switcher->setDuration(reduceMotion() ? 0 : kBackdropFadeMs);
        m_switcher->setChild(layer);
    } else {
        m_backdrop->setPaint(painter);
    }

    // Ambience needs the home background, the lights prop and motion allowed; when one of them
    // lapses, the next build removes it.
    const bool ambience = m_props.bg == SceneBg::home && m_props.lights && !reduceMotion();
    if (ambience && !m_ambience) {
        m_ambience = new StoryThemeAmbience({.theme = t}, this);
        m_ambience->show();
    } else if (ambience) {
        m_ambience->setProps({.theme = t});
    } else if (m_ambience) {
        delete m_ambience.data();
    }
    m_surface.setTarget(surfaceFor(m_props.bg, t));
    // Comes last because it uses the backdrop key and the ambience settled above.
    place();
}

void KidScene::place()
{
    // The backdrop decodes on the thread pool while the page is laid out;
    // the first paint takes it from there.
    const qreal dpr = devicePixelRatioF();
    prepareSceneBackdrop(m_backdropKey, (QSizeF(size()) * dpr).toSize(), dpr);
    m_switcher->setGeometry(rect());
    // Keeps the order from back to front: backdrop, ambience, content. Raising the ambience would
    // cover the content, so the child is raised after it.
    m_switcher->lower();
    if (m_ambience) {
        m_ambience->setGeometry(rect());
        m_ambience->raise();
        if (m_child)
            m_child->raise();
    }
    // With the phone defaults a 390 × 844 scene gives the child 360 × 821 at (15, 11).
    if (m_child)
        m_child->setGeometry(QRectF(rect()).marginsRemoved(contentPadding()).toRect());
}

void KidScene::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void KidScene::paint(QPainter &painter)
{
    // Child widgets paint over this, so the colour shows only where the backdrop above leaves it
    // visible, as when its picture could not be loaded and just the shade is drawn.
    painter.fillRect(rect(), m_surface.value());
}
