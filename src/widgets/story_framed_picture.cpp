/*
 * Draws a picture cropped into a sticker frame, loading it on demand. Each build refreshes the
 * overflow and the accessible name and then calls load(), which takes an image already at hand or
 * waits for one; paint() draws the frame alone until there is a picture.
 */
#include "widgets/story_framed_picture.h"

#include "theme/tokens.h"
#include "ui/semantics.h"
#include "widgets/story_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr qreal kFramedDepth = 4;
constexpr qreal kFramedBorder = 3;

BoxDecoration framedPictureFrame(qreal radius)
{
    return T::sticker(T::kPaperBase, kFramedDepth, radius, {.borderW = kFramedBorder});
}

}  // namespace

StoryFramedPicture::StoryFramedPicture(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setOverflow(framedPictureFrame(m_props.radius).overflowPixels());
    requestBuild();
}

void StoryFramedPicture::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void StoryFramedPicture::build()
{
    setOverflow(framedPictureFrame(m_props.radius).overflowPixels());
    if (m_props.label.isEmpty())
        Semantics::set(this, {.role = QAccessible::Graphic, .hidden = true});
    else
        Semantics::set(this, {.role = QAccessible::Graphic, .label = m_props.label});
    load();
    markNeedsPaint();
}

void StoryFramedPicture::load()
{
    if (m_loaded == m_props.src)
        return;
    // Recorded before the result arrives, so rebuilds with the same src don't start another load,
    // even after a failed one.
    m_loaded = m_props.src;
    m_picture = storyAssetImage(m_props.src);
    if (!m_picture.isNull() || m_props.src.isEmpty())
        return;
    QPointer<StoryFramedPicture> self(this);
    const QString src = m_props.src;
    QCoro::connect(storyLoadPicture(src), this, [self, src](const QImage &image) {
        // A late result counts only if its src is still the wanted one: after a change from A to
        // B, A's picture is dropped.
        if (self && self->m_loaded == src) {
            self->m_picture = image;
            self->markNeedsPaint();
        }
    });
}

void StoryFramedPicture::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    const BoxDecoration frame = framedPictureFrame(m_props.radius);
    frame.paint(painter, box);
    if (m_picture.isNull())
        return;
    painter.save();
    // Without the clip the picture would cover the frame's corners.
    painter.setClipPath(frame.innerShape(box));
    storyDrawCover(painter, box, m_picture);
    painter.restore();
}
