/*
 * Builds a book cover from three layers: the widget's own paint lays down the back and its
 * shadows, a child shows the picture, and a front layer paints the shade, lines, title, author and
 * AI note over it. Sizes come from metricsFor, which place and both painting methods call afresh,
 * so no stored size can go stale. A theme change or setProps requests a build, which updates the
 * picture, the geometry and both painted layers. snapshot flattens the layers into one image.
 */
#include "widgets/story_book_cover.h"

#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "widgets/ai_label.h"
#include "widgets/art_image.h"
#include "widgets/outlined_title.h"
#include "widgets/paint_layer.h"
#include "widgets/story_theme_watch.h"

#include <QPainter>
#include <QRegion>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace {

constexpr qreal kStoryBookCoverBorder = 3;
const QString kAiText = QStringLiteral("内容由 AI 生成");

// Counts characters as a reader sees them by stepping from boundary to boundary, so an emoji made
// of several code units counts once. Empty text gives 0.
int graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

// Shared by paint and the constructor, so the overflow reserved around the cover follows the
// shadows that are drawn.
BoxDecoration frame(const QColor &base, qreal radius)
{
    return BoxDecoration{.color = base,
                         .borderColor = T::kInk,
                         .borderWidth = kStoryBookCoverBorder,
                         .radius = radius,
                         .shadows = {BoxShadow{T::kNightLedge, QPointF(0, 6), 0, 0},
                                     BoxShadow{KidPalette::kStoryCoverShadow, QPointF(0, 12), 22, 0}}};
}

}  // namespace

StoryBookCover::Metrics StoryBookCover::metricsFor(qreal width, const QString &title)
{
    Metrics m;
    m.inset = std::clamp(0.07 * width, 7.0, 16.0);
    m.radius = std::clamp(0.08 * width, 11.0, 22.0);
    m.titleCeiling = std::clamp(0.14 * width, 18.0, 40.0);
    // Titles under 4 characters are sized as if they had 4, and those over 9 stop shrinking and
    // rely on the second line.
    const int n = std::clamp(graphemes(title), 4, 9);
    // A width of 200 has an inset of 14 and a ceiling of 28. Six characters give 172 / 6.5, about
    // 26.5; two count as four and give 38.2, which the ceiling cuts to 28.
    m.titleSize = std::min(m.titleCeiling, (width - 2 * m.inset) / (n + 0.5));
    m.authorSize = std::clamp(0.074 * width, 10.0, 17.0);
    return m;
}

QString StoryBookCover::heroTag(const QString &bookId)
{
    return QStringLiteral("story-book-cover-") + bookId;
}

QString StoryBookCover::semanticLabel(const Props &props)
{
    return props.title + QStringLiteral("，作者：") + props.author + QStringLiteral("，") + kAiText;
}

StoryBookCover::StoryBookCover(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(new StoryThemeWatch(this))
    , m_art(new ArtImage({}, this))
    , m_front(new PaintLayer(this))
{
    // A press on the picture passes through to the cover beneath it.
    m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A widget's own paint lies under its children, so whatever must appear over the picture needs
    // a layer of its own.
    m_front->setPaint([this](QPainter &p, const QRectF &box) { paintFront(p, box); });
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setOverflow(frame(QColor(), 11).overflowPixels());
    requestBuild();
}

StoryBookCover::~StoryBookCover() = default;

void StoryBookCover::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

int StoryBookCover::heightForWidth(int width) const
{
    // A width of 216 gives 216 / 0.72 = 300.
    return qRound(width / kAspect);
}

QSize StoryBookCover::sizeHint() const
{
    return {216, heightForWidth(216)};
}

void StoryBookCover::build()
{
    Semantics::set(this, {.role = QAccessible::Graphic, .label = semanticLabel(m_props)});
    m_art->setProps({.src = m_props.coverUrl});
    place();
    markNeedsPaint();
    // The title, author and accent line are drawn by the front layer, so it is asked to repaint as
    // well.
    m_front->markNeedsPaint();
}

void StoryBookCover::place()
{
    const Metrics m = metricsFor(width(), m_props.title);
    const QRect inner = QRectF(rect())
                            .adjusted(kStoryBookCoverBorder, kStoryBookCoverBorder, -kStoryBookCoverBorder,
                                      -kStoryBookCoverBorder)
                            .toAlignedRect();
    m_art->setGeometry(inner);
    // The mask is in the picture's own coordinates, hence the origin at 0, 0. Its radius is
    // smaller by the border, so the inner and outer corners share a centre: 16 outside becomes 13
    // inside.
    const QPainterPath shape = CanvasPath::roundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())),
                                                       std::max<qreal>(0, m.radius - kStoryBookCoverBorder));
    // A region cuts at whole pixels without smoothing; the ink border has to cover that jagged
    // edge.
    m_art->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m_front->setGeometry(rect());
    // The front layer must stay above the picture.
    m_front->raise();
}

void StoryBookCover::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void StoryBookCover::paint(QPainter &painter)
{
    const Metrics m = metricsFor(width(), m_props.title);
    BoxDecoration back = frame(m_theme->theme().base(), m.radius);
    // paintFront draws the border over the picture, so the back goes without one.
    back.borderWidth = 0;
    back.paint(painter, QRectF(rect()));
}

void StoryBookCover::paintFront(QPainter &painter, const QRectF &box) const
{
    const Metrics m = metricsFor(box.width(), m_props.title);
    const StoryTheme theme = m_theme->theme();
    const qreal textScale = media().textScale;

    painter.save();
    // The clip keeps the shade out of the rounded corners; it is lifted again before the lines are
    // stroked.
    painter.setClipPath(CanvasPath::roundedRect(box, m.radius), Qt::IntersectClip);
    // The shade fades out by 33% of the height and sets in again at 55%, so on a cover 300 high
    // the picture is unshaded from 99 to 165. The clear stops keep their hue and drop only their
    // alpha.
    const Gradient shade = Gradient::linear({T::withAlpha(KidPalette::kStoryCoverShadeTop, 0xDD),
                                             T::withAlpha(KidPalette::kStoryCoverShadeTop, 0),
                                             T::withAlpha(KidPalette::kStoryCoverShadeBottom, 0),
                                             T::withAlpha(KidPalette::kStoryCoverShadeBottom, 0xE8)},
                                            {0, 0.33, 0.55, 1});
    painter.fillRect(box, shade.brush(box));
    painter.restore();

    // The accent line just inside the border.
    painter.setPen(QPen(theme.accent(), 2));
    painter.setBrush(Qt::NoBrush);
    // A pen of 2 centred 4 inside the edge covers 3 to 5, so it meets the inner side of the
    // border.
    painter.drawPath(CanvasPath::roundedRect(box.adjusted(kStoryBookCoverBorder + 1, kStoryBookCoverBorder + 1,
                                                          -kStoryBookCoverBorder - 1, -kStoryBookCoverBorder - 1),
                                             m.radius - kStoryBookCoverBorder));
    // The ink border over the picture's cut edge.
    painter.setPen(QPen(T::kInk, kStoryBookCoverBorder));
    // Moved in by half the pen, the stroke covers 0 to 3 and stays within the widget.
    painter.drawPath(CanvasPath::roundedRect(box.adjusted(kStoryBookCoverBorder / 2, kStoryBookCoverBorder / 2,
                                                          -kStoryBookCoverBorder / 2, -kStoryBookCoverBorder / 2),
                                             m.radius - kStoryBookCoverBorder / 2));

    const qreal textWidth = box.width() - 2 * m.inset;
    OutlinedTitle::paintTitle(
        painter, {.text = m_props.title, .size = m.titleSize, .maxLines = 2, .textAlign = Qt::AlignHCenter},
        QRectF(box.left() + m.inset, box.top() + m.inset, textWidth, box.height()), textScale);

    // Bottom column: author line, a gap of 4, the AI note scaled to fit.
    const OutlinedTitle::Props author{.text = QStringLiteral("作者：") + m_props.author,
                                      .size = m.authorSize,
                                      .maxLines = 1,
                                      .textAlign = Qt::AlignHCenter};
    const QSizeF ai = AiLabel::naturalSize(kAiText, textScale);
    // The note shrinks to fit but never grows: 120 by 20 in a width of 90 gets the factor 0.75 and
    // a height of 15.
    const qreal aiScale = std::min(1.0, textWidth / ai.width());
    const qreal aiHeight = ai.height() * aiScale;
    const qreal authorHeight = OutlinedTitle::measure(author, textWidth, textScale).height();
    const qreal bottom = box.bottom() - m.inset;
    AiLabel::paintLabel(painter, kAiText, QRectF(box.left() + m.inset, bottom - aiHeight, textWidth, aiHeight),
                        textScale);
    OutlinedTitle::paintTitle(painter, author,
                              QRectF(box.left() + m.inset, bottom - aiHeight - 4 - authorHeight, textWidth,
                                     authorHeight),
                              textScale);
}

QImage StoryBookCover::snapshot(qreal devicePixelRatio) const
{
    // This image already has room for the shadows around the cover, so the children are rendered
    // shifted by the left and top overflow to land in the right place. The cast below is needed
    // because QWidget::render is not const.
    QImage image = renderPainted(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Children only: the widget's own paint (frame and shadows) is already there.
    const_cast<StoryBookCover *>(this)->render(&painter, QPoint(overflow().left(), overflow().top()), QRegion(),
                                               QWidget::DrawChildren);
    return image;
}
