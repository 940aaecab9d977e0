/*
 * Builds a book tile from three layers: the widget paints the frame colour and shadows, a child
 * shows the picture masked to the rounded inside, and an overlay raised above it paints shade,
 * splash, title, badges and border. New props and theme changes request a build, which refreshes
 * the button semantics and the picture source, places both children and marks both painted layers.
 * A press moves the splash value, and that repaints just the overlay. Border widths and corner
 * radii are repeated in place(), paint() and paintOverlay(), so a change to one must be made in
 * the others.
 */
#include "widgets/book_cover.h"

#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/art_image.h"
#include "widgets/outlined_title.h"
#include "widgets/paint_layer.h"
#include "widgets/story_theme_watch.h"

#include <QPainter>
#include <QRegion>
#include <QtMath>

namespace {

constexpr int kSplashMs = 200;
constexpr qreal kRoleTurn = 0.045;
constexpr qreal kStickerTurn = 0.06;

// A sticker badge of an icon and a one-line label.
struct Badge
{
    KI icon;
    qreal iconSize;
    QString label;
    qreal textSize;
    qreal gap;
    QMarginsF padding;
    BoxDecoration decoration;

    [[nodiscard]] TextPainter::Props text(qreal textScale) const
    {
        return {.text = label,
                .style = T::fun(textSize, {.color = T::kText, .height = 1.2}),
                .maxLines = 1,
                .textScale = textScale};
    }
    // Laid out no wider than maxWidth.
    [[nodiscard]] QSizeF size(qreal maxWidth, qreal textScale) const
    {
        const QSizeF box = KidIcon::boxSize(icon, iconSize);
        TextPainter tp(text(textScale));
        // The text gets what padding, icon and gap leave of maxWidth; the clamp keeps a very
        // narrow tile from asking for a negative width.
        tp.layout(std::max<qreal>(0, maxWidth - padding.left() - padding.right() - box.width() - gap));
        return {padding.left() + box.width() + gap + tp.width() + padding.right(),
                padding.top() + std::max(box.height(), tp.height()) + padding.bottom()};
    }
    // Expects a rect of the size that size() returned for the same textScale: the text is laid out
    // again in the width left over, which then matches the measured one.
    void paint(QPainter &p, const QRectF &rect, qreal textScale) const
    {
        decoration.paint(p, rect);
        const QSizeF box = KidIcon::boxSize(icon, iconSize);
        const qreal innerTop = rect.top() + padding.top();
        const qreal innerH = rect.height() - padding.top() - padding.bottom();
        // Icon and text are each centred in the height inside the padding, so the shorter of the
        // two sits level with the taller.
        KidIcon::paintIcon(p, icon, iconSize, T::kText,
                           QPointF(rect.left() + padding.left(), innerTop + (innerH - box.height()) / 2));
        TextPainter tp(text(textScale));
        const qreal x = rect.left() + padding.left() + box.width() + gap;
        tp.layout(std::max<qreal>(0, rect.right() - padding.right() - x));
        tp.paint(p, QPointF(x, innerTop + (innerH - tp.height()) / 2));
    }
};

}  // namespace

BookCover::BookCover(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_art(new ArtImage({}, this))
    , m_overlay(new PaintLayer(this))
    , m_theme(new StoryThemeWatch(this))
    , m_tap(new TapHandler(this))
    , m_splash(this, 0.0, kSplashMs, Curve(), [this] { m_overlay->markNeedsPaint(); })
{
    // Presses over the picture must land on the tile itself, since the tap handler is attached
    // there.
    m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setPaint([this](QPainter &p, const QRectF &box) { paintOverlay(p, box); });
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    // The callback is looked up at the moment of the tap, so setProps() can replace it without
    // connecting again; an empty one is skipped.
    m_tap->setOnTap([this] {
        if (m_props.onTap)
            m_props.onTap();
    });
    connect(m_tap, &TapHandler::pressedChanged, this, [this](bool down) { m_splash.setTarget(down ? 1.0 : 0.0); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Qt layouts consult heightForWidth() through this flag in the size policy; without it the
    // aspect ratio would not be kept.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    requestBuild();
}

BookCover::~BookCover() = default;

void BookCover::setProps(Props props)
{
    m_props = std::move(props);
    // The aspect ratio may have changed, so the parent layout has to ask for the size again.
    updateGeometry();
    requestBuild();
}

bool BookCover::phone() const
{
    return layoutOf(this) == DeviceLayout::phone;
}

// True for a phone in both layouts, whereas phone() leaves out phoneLandscape. The frame follows
// phone() and the badges follow compact(), so phoneLandscape combines the wide frame with small
// badges.
bool BookCover::compact() const
{
    const DeviceLayout layout = layoutOf(this);
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

// The book's own title wins; an untitled draft copied from another draft gets its own wording, and
// every other untitled book the general one.
QString BookCover::titleText(const Book &book)
{
    if (!book.title.isEmpty())
        return book.title;
    if (book.life == BookLifecycle::draft && book.copiedFromDraftId)
        return QStringLiteral("我刚才编的");
    return QStringLiteral("没讲完的故事");
}

QString BookCover::countText(const Book &book)
{
    if (book.pages.isEmpty())
        return QStringLiteral("草稿");
    return QStringLiteral("已画 ") + QString::number(book.pages.size()) + QStringLiteral(" 页");
}

// Assembles the spoken label from the same texts the tile draws. A draft titled "小熊" with 3 pages,
// no badge and no sync state reads "小熊，已画 3 页，接着编". With a draft badge the role and optional
// progress take the place of the title. Without a book the label is empty.
QString BookCover::semanticLabel(const Props &props)
{
    if (!props.book)
        return {};
    const Book &book = *props.book;
    const QString comma = QStringLiteral("，");
    if (book.life != BookLifecycle::draft)
        return titleText(book) + comma + props.actionLabel.value_or(QStringLiteral("读一读"));
    QString label;
    if (props.draftBadge) {
        label = props.draftBadge->role.label() + comma;
        if (props.draftBadge->progress)
            label += *props.draftBadge->progress + comma;
        label += countText(book);
    } else
        label = titleText(book) + comma + countText(book);
    if (props.sync)
        label += comma + props.sync->label();
    return label + QStringLiteral("，接着编");
}

// The first match wins: a draft badge on a compact layout, then the caller's size, then the phone
// size. Otherwise the size grows with the block: 160 wide gives about 14.5, and the limits of 14
// and 22 are reached at widths of 154 and 242.
qreal BookCover::titleSize(qreal blockWidth) const
{
    if (m_props.draftBadge && compact())
        return 14;
    if (m_props.titleSize)
        return *m_props.titleSize;
    if (phone())
        return 13;
    return std::clamp(blockWidth / 11, 14.0, 22.0);
}

int BookCover::heightForWidth(int width) const
{
    // Width divided by aspect ratio: 180 at 0.75 gives 240. The floor of 0.05 keeps a zero or
    // negative ratio from breaking the division.
    return qRound(width / std::max(0.05, m_props.aspectRatio));
}

QSize BookCover::sizeHint() const
{
    return {180, heightForWidth(180)};
}

void BookCover::build()
{
    const QString label = semanticLabel(m_props);
    Semantics::set(this, {.role = QAccessible::Button, .label = label, .onTap = m_props.onTap});
    // The home and the shelf come up without waiting for their covers.
    m_art->setProps({.src = m_props.book ? m_props.book->coverAsset() : QString(), .decodeInBackground = true});
    const BoxDecoration shadows{
        .shadows = {BoxShadow{T::kNightLedge, QPointF(0, 6), 0, 0}, BoxShadow{T::kShadow, QPointF(0, 12), 16, 0}}};
    // The room reserved outside the tile uses the larger ledge offset of 6, so it also covers the
    // offset of 4 painted on phones.
    setOverflow(shadows.overflowPixels());
    // Placing is repeated here and not just on resize, because border and radius depend on the
    // device layout as well as on the size.
    place();
    markNeedsPaint();
    m_overlay->markNeedsPaint();
}

void BookCover::place()
{
    const qreal border = phone() ? 2.5 : 3;
    const qreal inner = phone() ? 11 : 15;
    // Rounding outwards lets the picture reach slightly under the border instead of leaving a gap:
    // with a 2.5 border on a tile 100 wide, it spans 2 to 98 rather than 2.5 to 97.5.
    const QRect area = QRectF(rect()).adjusted(border, border, -border, -border).toAlignedRect();
    m_art->setGeometry(area);
    // The picture is cut to the tile's rounded inside; the border drawn over it hides the stair-steps.
    const QPainterPath shape = CanvasPath::roundedRect(QRectF(QPointF(0, 0), QSizeF(area.size())), inner);
    // A mask is in the child's own coordinates, which is why the shape starts at (0, 0) and not at
    // the area's position. It depends on the size and must be rebuilt whenever the geometry
    // changes.
    m_art->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void BookCover::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

// A parent paints before its children, so this frame lies beneath the picture and the overlay.
void BookCover::paint(QPainter &painter)
{
    const bool small = phone();
    BoxDecoration{.color = KidPalette::kCoverFrame,
                  .radius = small ? 14.0 : 18.0,
                  .shadows = {BoxShadow{T::kNightLedge, QPointF(0, small ? 4 : 6), 0, 0},
                              BoxShadow{T::kShadow, QPointF(0, 12), 16, 0}}}
        .paint(painter, QRectF(rect()));
}

void BookCover::paintOverlay(QPainter &painter, const QRectF &box)
{
    // Without a book the overlay stays empty, border included.
    if (!m_props.book)
        return;
    const Book &book = *m_props.book;
    const bool small = phone();
    const bool tight = compact();
    const qreal textScale = media().textScale;
    const StoryTheme theme = m_theme->theme();
    // The pale tint sets apart the secondary states: a role other than latest, and a sync state
    // other than synced.
    const QColor pale = T::over(theme.accent(), 38, T::kPaperBase);
    const qreal border = small ? 2.5 : 3;
    const qreal innerRadius = small ? 11 : 15;
    const QRectF inner = box.adjusted(border, border, -border, -border);

    painter.save();
    // The clip holds for the shade and the splash alone; it is undone before the title, badges and
    // border, which are drawn across the whole box.
    painter.setClipPath(CanvasPath::roundedRect(inner, innerRadius), Qt::IntersectClip);
    // The shade leaves the top third clear and darkens towards the title.
    const qreal clear = box.top() + 0.34 * box.height();
    // On a tile 240 high the shade starts at 81.6 and covers the remaining 158.4.
    const QRectF shadeRect(box.left(), clear, box.width(), box.bottom() - clear);
    painter.fillRect(shadeRect, Gradient::vertical(Qt::transparent, KidPalette::kCoverShade).brush(shadeRect));
    // A full splash is white at 16 percent, an alpha of 41 out of 255.
    if (m_splash.value() > 0)
        painter.fillRect(inner, T::withAlpha(T::kWhite, qRound(0.16 * 255 * m_splash.value())));
    painter.restore();

    // Title block, growing upwards from the bottom.
    const QMarginsF place = small ? QMarginsF(7, 0, 5, 7) : QMarginsF(11, 0, 9, 10);
    const qreal blockLeft = box.left() + place.left();
    const qreal blockWidth = std::max<qreal>(0, box.width() - place.left() - place.right());
    QString title = titleText(book);
    // Progress replaces the title text here, just as the badge replaces it in semanticLabel().
    if (m_props.draftBadge && m_props.draftBadge->progress)
        title = *m_props.draftBadge->progress;
    const OutlinedTitle::Props titleProps{.text = title,
                                          .size = titleSize(blockWidth),
                                          .maxLines = 2,
                                          .textAlign = Qt::AlignLeft};
    // Measured before painting because the block is anchored at the bottom: a second line pushes
    // its top up. From here on y is the top edge of what has been stacked so far.
    const QSizeF titleBox = m_title.measure(titleProps, blockWidth, textScale);
    qreal y = box.bottom() - place.bottom() - titleBox.height();
    m_title.paint(painter, titleProps, QRectF(blockLeft, y, blockWidth, titleBox.height()), textScale);
    if (m_props.sync) {
        const bool synced = *m_props.sync == DraftCoverSync::synced;
        const Badge badge{m_props.sync->icon(),
                          tight ? 11.0 : 14.0,
                          m_props.sync->label(),
                          tight ? T::Type::tiny : T::Type::small,
                          3,
                          tight ? QMarginsF(6, 2, 6, 2) : QMarginsF(8, 3, 8, 3),
                          T::sticker(synced ? theme.accent() : pale, 1, 9, {.ledge = theme.ledge()})};
        const QSizeF size = badge.size(blockWidth, textScale);
        // Moves y up by the badge's height and a gap of 3, so the sync badge sits directly above
        // the title whether that has one line or two.
        y -= 3 + size.height();
        badge.paint(painter, QRectF(QPointF(blockLeft, y), size), textScale);
    }

    if (m_props.draftBadge) {
        const DraftCoverRole role = m_props.draftBadge->role;
        const bool latest = role == DraftCoverRole::latest;
        const Badge badge{role.icon(),
                          tight ? 12.0 : 17.0,
                          role.label(),
                          tight ? T::Type::fine : T::Type::bodyLarge,
                          4,
                          tight ? QMarginsF(6, 4, 6, 4) : QMarginsF(9, 6, 9, 6),
                          T::sticker(latest ? theme.accent() : pale, 2, 12, {.ledge = theme.ledge()})};
        // The limit leaves 7 free on both sides, matching the offset of 7 in the next line.
        const QSizeF size = badge.size(box.width() - 14, textScale);
        const QRectF at(QPointF(box.left() + 7, box.top() + 7), size);
        painter.save();
        // Moving the origin to the badge's centre first makes it turn about its own middle; the
        // badge is then drawn around (0, 0).
        painter.translate(at.center());
        // Positive angles turn clockwise in QPainter, so the latest copy leans left and the other
        // roles lean right.
        painter.rotate(qRadiansToDegrees(latest ? -kRoleTurn : kRoleTurn));
        badge.paint(painter, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), textScale);
        painter.restore();
    } else if (book.life == BookLifecycle::draft) {
        TextPainter tp({.text = countText(book),
                        .style = T::fun(small ? T::Type::fine : T::Type::small, {.color = T::kInk, .height = 1.1}),
                        .maxLines = 1,
                        .textScale = textScale});
        tp.layout();
        // The extra 16 and 8 are padding of 8 at the sides and 4 above and below, which is where
        // the text offset of (8, 4) comes from.
        const QSizeF size(tp.width() + 16, tp.height() + 8);
        const QRectF at(QPointF(box.right() - 7 - size.width(), box.top() + 7), size);
        painter.save();
        painter.translate(at.center());
        painter.rotate(qRadiansToDegrees(kStickerTurn));
        const QRectF local(QPointF(-size.width() / 2, -size.height() / 2), size);
        BoxDecoration{.color = theme.accent(),
                      .borderColor = T::kInk,
                      .borderWidth = 2,
                      .radius = 9,
                      .shadows = {BoxShadow{T::kAmberLedge, QPointF(0, 2), 0, 0}}}
            .paint(painter, local);
        tp.paint(painter, local.topLeft() + QPointF(8, 4));
        painter.restore();
    }

    // The frame's border over the picture's cut edge.
    painter.setPen(QPen(T::kInk, border));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half the border keeps the stroke inside the
    // box. With a border of 3 and a radius of 18 the path has radius 16.5, and the stroke's inner
    // edge meets the picture's radius of 15.
    painter.drawPath(CanvasPath::roundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                                             (small ? 14 : 18) - border / 2));
}
