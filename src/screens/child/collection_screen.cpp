/*
 * Shows the sticker album: a greeting by the mascot above a grid with one tile per collectible,
 * bright when the active child has earned it. build() reads the earned stickers from AppState,
 * passes them to the counter and the tiles, and ends in place(), which also runs on a resize.
 * place() settles the mascot's size, then how many rows show, and stores the row pitch and count
 * that snapScroll() needs to stop the scroll bar at row edges. Taps on the tiles, the mascot or
 * the bubble have a line spoken by the narrator.
 */
#include "screens/child/collection_screen.h"

#include "base/detached_task.h"
#include "data/app_state.h"
#include "paint/text_painter.h"
#include "story/services.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/keyboard_navigation.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/chip2.h"
#include "widgets/collectible_icon.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_header.h"
#include "widgets/kid_icon.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/scroll_look.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Both the bubble's text and what a tap on it or the mascot speaks.
const QString kAlbumGuideLine = QStringLiteral("这里放创作时得到的贴纸。");

constexpr qreal kAlbumCounterStarSize = 14;
constexpr qreal kAlbumCardRadius = 24;
constexpr qreal kAlbumCardDepth = 6;
constexpr qreal kAlbumDarkDrop = 5;
constexpr qreal kAlbumGridGap = 12;
// The smallest the greeting's guide gets, of its size, to make room for tiles.
constexpr qreal kAlbumMinGuideScale = 0.6;

// True for both phone layouts, while the local phone in place() means the upright one alone.
bool albumPhone(DeviceLayout layout)
{
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

// The two looks have different shadows and so may reach differently far beyond the tile; the
// CollectionItem constructor allows for both.
BoxDecoration albumCard(bool earned)
{
    if (earned)
        return T::sticker(T::kCreamFace, kAlbumCardDepth, kAlbumCardRadius,
                          {.gradient = Gradient::vertical(T::kCreamTop, KidPalette::kAlbumCardBottom)});
    return BoxDecoration{.color = KidPalette::kAlbumCardDark,
                         .borderColor = T::kInk,
                         .borderWidth = 2.5,
                         .radius = kAlbumCardRadius,
                         .shadows = {BoxShadow{.color = T::kNightLedge, .offset = QPointF(0, kAlbumDarkDrop)}}};
}

// The full size of the mascot. place() may shrink it to 0.6 of this: on an upright phone from 98 x
// 93 to 59 x 56 after rounding.
QSizeF albumGuideSize(DeviceLayout layout)
{
    switch (layout) {
    case DeviceLayout::phone:
        return {98, 93};
    case DeviceLayout::phoneLandscape:
        return {90, 77};
    default:
        return {145, 135};
    }
}

}  // namespace

// ============================================================== CollectionItem

CollectionItem::CollectionItem(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    // The callback is looked up at the time of the tap, so one given later through setProps()
    // works without a new handler.
    auto *tap = new TapHandler(this, [this] {
        if (m_props.onTap)
            m_props.onTap();
    });
    Q_UNUSED(tap);
    KeyboardNavigation::setFocusRadius(this, kAlbumCardRadius);
    // The larger reach of the two looks on each side. It stays the same when a sticker is earned,
    // and place() can take the first tile's overflow for the whole grid.
    const QMargins bright = albumCard(true).overflowPixels();
    const QMargins dark = albumCard(false).overflowPixels();
    setOverflow(QMargins(std::max(bright.left(), dark.left()), std::max(bright.top(), dark.top()),
                         std::max(bright.right(), dark.right()), std::max(bright.bottom(), dark.bottom())));
    requestBuild();
}

void CollectionItem::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString CollectionItem::semanticLabel() const
{
    const Collectible &c = m_props.collectible;
    return c.name + QStringLiteral("，") + (m_props.earned ? QStringLiteral("已获得") : QStringLiteral("未获得"))
           + QStringLiteral("，") + c.howEarned;
}

QColor CollectionItem::badgeFill() const
{
    return m_props.earned ? T::kSun : KidPalette::kAlbumBadgeDark;
}

// The tile is painted by hand and has no children to update: a build renews what assistive tools
// read and asks for a repaint.
void CollectionItem::build()
{
    Semantics::set(this, {.label = semanticLabel(), .onTap = m_props.onTap});
    markNeedsPaint();
}

void CollectionItem::paint(QPainter &painter)
{
    const bool earned = m_props.earned;
    const bool phone = albumPhone(layoutOf(this));
    const QRectF box = QRectF(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    albumCard(earned).paint(painter, box);

    const qreal d = m_props.badgeSize;
    const qreal textScale = media().textScale;
    TextPainter name({.text = m_props.collectible.name,
                      .style = T::fun(phone ? T::Type::lead : T::Type::title,
                                      {.color = earned ? T::kInk : KidPalette::kAlbumNameDark}),
                      .alignment = Qt::AlignHCenter,
                      .maxLines = 1,
                      .textScale = textScale});
    TextPainter how({.text = m_props.collectible.howEarned,
                     .style = T::sans(phone ? T::Type::fine : T::Type::small,
                                      {.color = earned ? T::kMuted : KidPalette::kAlbumHowDark, .weight = 600}),
                     .alignment = Qt::AlignHCenter,
                     .maxLines = 2,
                     .textScale = textScale});
    // Seven pixels stay free on either side, matching the offset at which the texts are painted
    // below.
    const qreal innerW = box.width() - 14;
    name.layout(innerW);
    how.layout(innerW);
    // Badge, name and explanation are centred as one block, at least 12 below the top. In a tile
    // 196 high, a badge of 74 with texts of 24 and 36 makes a column of 148 and starts at 24.
    const qreal column = d + 10 + name.height() + 4 + how.height();
    const qreal top = box.top() + std::max<qreal>(12, (box.height() - column) / 2);

    // The badge.
    const QRectF badge(box.center().x() - d / 2, top, d, d);
    painter.setPen(Qt::NoPen);
    // The ledge is drawn first, so that the badge covers all but its lower edge.
    if (earned) {
        painter.setBrush(T::kAmberLedge);
        painter.drawEllipse(badge.translated(0, 4));
    }
    painter.setBrush(badgeFill());
    painter.setPen(QPen(earned ? T::kInk : KidPalette::kAlbumBadgeDarkBorder, 3));
    // Moved in by half the pen's width, which keeps the outline within the badge's diameter.
    painter.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
    const KI icon = CollectibleIcon::iconFor(m_props.collectible.icon);
    // An icon's box need not be square, so it is centred by its real width and height.
    const QSizeF iconBox = KidIcon::boxSize(icon, 0.44 * d);
    KidIcon::paintIcon(painter, icon, 0.44 * d, earned ? T::kInk : KidPalette::kAlbumIconDark,
                       badge.center() - QPointF(iconBox.width() / 2, iconBox.height() / 2));

    // The texts.
    const qreal nameTop = badge.bottom() + 10;
    name.paint(painter, QPointF(box.left() + 7, nameTop));
    how.paint(painter, QPointF(box.left() + 7, nameTop + name.height() + 4));
}

// ============================================================ CollectionScreen

CollectionScreen::CollectionScreen(QWidget *parent)
    : Widget(parent)
{
    m_content = new QWidget;
    m_scene = new KidScene({.child = m_content, .bg = SceneBg::nightWash, .maxTextScale = 1.3}, this);
    // The text stands until the first build() puts in the real counts.
    m_counter = new Chip2(
        {.text = QStringLiteral("0 / 12"), .icon = KI::star, .iconColor = T::kSun, .iconSize = kAlbumCounterStarSize});
    m_header = new KidHeader({.onBack =
                                  [this] {
                                      if (Navigator *router = RootScope::navigatorOf(this))
                                          router->go(QString(Routes::childHome));
                                  },
                              .title = QStringLiteral("收集册"),
                              .actions = {m_counter},
                              .backLabel = QStringLiteral("返回")},
                             m_content);
    m_mascot = new Mascot({.mood = Mood::cheer, .onTap = [this] { speak(kAlbumGuideLine); }, .idle = true}, m_content);
    m_bubble = new GuideBubble({.text = kAlbumGuideLine, .onTap = [this] { speak(kAlbumGuideLine); }}, m_content);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget;
    m_scroll->setWidget(m_grid);
    // place() sizes the grid itself; a resizable one would be fitted to the viewport and leave
    // nothing to scroll.
    m_scroll->setWidgetResizable(false);
    applyScrollLook(m_scroll, ScrollLook::kid);
    // snapScroll() may set the bar again and so be called once more from within itself; the second
    // call finds a valid stop and returns.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { snapScroll(value); });
    // The position in m_items decides a tile's row and column in place().
    for (const Collectible &c : Collectible::all())
        m_items.append(new CollectionItem({.collectible = c}, m_grid));
    if (AppState *app = RootScope::appStateOf(this))
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    requestBuild();
}

CollectionScreen::~CollectionScreen() = default;

// For an earned sticker the line tells what it was given for; for a missing one, what to do to get
// it.
QString CollectionScreen::lineFor(const Collectible &collectible, bool earned)
{
    if (earned)
        return collectible.name + QStringLiteral("，") + collectible.howEarned + QStringLiteral("时得到的。");
    return collectible.howEarned + QStringLiteral("，就能得到") + collectible.name + QStringLiteral("。");
}

// Larger text makes the tiles higher: at a text scale of 1.3 the addition is 4.8 * 2.6 = 12.48, so
// an upright phone's 162 becomes 174.48, which place() rounds to 174.
qreal CollectionScreen::rowHeight(DeviceLayout layout, double textScale)
{
    qreal base = 196;
    if (layout == DeviceLayout::phone)
        base = 162;
    else if (layout == DeviceLayout::phoneLandscape)
        base = 140;
    return base + (16 * textScale - 16) * 2.6;
}

int CollectionScreen::columns(DeviceLayout layout)
{
    return layout == DeviceLayout::phone ? 2 : 3;
}

// The line is started and not waited for; without services the tap stays silent.
void CollectionScreen::speak(const QString &line)
{
    if (Services *services = RootScope::servicesOf(this))
        detachedTask(services->narrator()->speak(line), "album line");
}

void CollectionScreen::build()
{
    AppState *app = RootScope::appStateOf(this);
    const Child *child = app ? app->activeChild() : nullptr;
    // Without an active child the set is empty: the counter shows 0 and the tiles are dark.
    const QSet<QString> earned = child && app ? app->earnedFor(child->id) : QSet<QString>();
    const QString count = QString::number(earned.size());
    m_counter->setProps({.text = count + QStringLiteral(" / ") + QString::number(kStickerCount),
                         .icon = KI::star,
                         .label = QStringLiteral("已获得 ") + count + QStringLiteral(" 枚，共 ")
                                  + QString::number(kStickerCount) + QStringLiteral(" 枚贴纸"),
                         .iconColor = T::kSun,
                         .iconSize = kAlbumCounterStarSize});
    const DeviceLayout layout = layoutOf(this);
    const qreal badge = layout == DeviceLayout::phoneLandscape ? 46 : 74;
    // The tiles stay and get new props. The tap captures the collectible and its state by value,
    // so it speaks the line that fits the look of this build.
    for (CollectionItem *item : std::as_const(m_items)) {
        const Collectible c = item->props().collectible;
        const bool has = earned.contains(c.id);
        item->setProps(
            {.collectible = c, .earned = has, .badgeSize = badge, .onTap = [this, c, has] { speak(lineFor(c, has)); }});
    }
    // A size already chosen by place() is kept. place() updates the mascot only when the size
    // changes, so going back to the standard size here would leave a shrunk mascot too large.
    const QSizeF guide = m_guideSize.isValid() ? m_guideSize : albumGuideSize(layout);
    m_mascot->setProps({.mood = Mood::cheer,
                        .onTap = [this] { speak(kAlbumGuideLine); },
                        .width = guide.width(),
                        .height = guide.height(),
                        .idle = true});
    place();
}

void CollectionScreen::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void CollectionScreen::place()
{
    // The scene holds m_content, so it gets its size before the content's width and height are
    // read.
    m_scene->setGeometry(rect());
    const DeviceLayout layout = layoutOf(this);
    const bool phone = layout == DeviceLayout::phone;
    const qreal width = m_content->width();
    const qreal height = m_content->height();
    const qreal headerH = m_header->sizeHint().height();
    m_header->setGeometry(QRectF(0, 0, width, headerH).toRect());

    // The grid shows as many whole rows of tiles as fit, each with the
    // ledge under it, and scrolls by whole rows (snapScroll()): a tile
    // shows whole or not at all.
    const int cols = columns(layout);
    const int spacing = phone ? 8 : 17;
    const int tileH = qRound(rowHeight(layout, MediaScope::of(this).textScale));
    // Rounded up, so a part row counts: 12 tiles in 3 columns make 4 rows, 13 make 5.
    const int rows = (int(m_items.size()) + cols - 1) / cols;
    const int ledge = qCeil(std::max(kAlbumCardDepth, kAlbumDarkDrop));
    // The gaps lie between rows, and one ledge is added under the last. Two rows of 162 on an
    // upright phone need 324 + 8 + 6 = 338.
    const auto rowsHeight = [&](int n) { return n * tileH + (n - 1) * spacing + ledge; };
    // The most rows that fit, but at least one when there are tiles, even if it has to be cut.
    const auto rowsIn = [&](qreal room) {
        int n = rows;
        while (n > 1 && rowsHeight(n) > room)
            --n;
        return n;
    };

    // The greeting row. Its guide gives way, down to kAlbumMinGuideScale of
    // its size, where a smaller guide lets one more row of tiles show.
    const QSizeF standard = albumGuideSize(layout);
    const qreal gap = phone ? 4 : 15;
    const qreal rowTop = headerH + 8;
    // A smaller guide leaves the bubble more width, which can make it lower too; gridRoom()
    // therefore measures the bubble anew for each size tried.
    const auto bubbleWidth = [&](QSizeF guide) { return std::max<qreal>(0, width - guide.width() - gap); };
    const auto gridRoom = [&](QSizeF guide) {
        const qreal greeting = std::max<qreal>(guide.height(), m_bubble->heightForWidth(int(bubbleWidth(guide))));
        return height - rowTop - greeting - kAlbumGridGap;
    };
    QSizeF guide = standard;
    const int standardRows = rowsIn(gridRoom(standard));
    // The guide shrinks only if its smallest size gains a row; otherwise it would get smaller for
    // nothing.
    if (standardRows < rows && rowsIn(gridRoom(standard * kAlbumMinGuideScale)) > standardRows) {
        // The height left for the greeting with one more row shown. On an upright phone with 80
        // left, the scale is 80 / 93, about 0.86, and the guide becomes roughly 84 x 80.
        const qreal greeting = height - rowTop - kAlbumGridGap - rowsHeight(standardRows + 1);
        guide = standard * std::clamp(greeting / standard.height(), kAlbumMinGuideScale, 1.0);
        // The bubble may still be too high beside a guide of that size. The smallest guide is
        // known to gain the row.
        if (rowsIn(gridRoom(guide)) <= standardRows)
            guide = standard * kAlbumMinGuideScale;
    }
    // Whole pixels keep the comparison below from seeing a change in tiny fractions.
    guide = QSizeF(QSizeF(guide).toSize());
    if (guide != m_guideSize) {
        m_guideSize = guide;
        // Starts from the current props, so the mood and the tap stay as build() set them.
        Mascot::Props mascot = m_mascot->props();
        mascot.width = guide.width();
        mascot.height = guide.height();
        m_mascot->setProps(std::move(mascot));
    }
    const qreal bubbleW = bubbleWidth(guide);
    const qreal bubbleH = m_bubble->heightForWidth(int(bubbleW));
    const qreal rowH = std::max(guide.height(), bubbleH);
    m_mascot->setGeometry(QRectF(0, rowTop + (rowH - guide.height()) / 2, guide.width(), guide.height()).toRect());
    m_bubble->setGeometry(QRectF(guide.width() + gap, rowTop + (rowH - bubbleH) / 2, bubbleW, bubbleH).toRect());

    // The grid takes the rest. What is left beside the whole rows goes to
    // the cards' shadows above and below; when the grid scrolls, the rows
    // next to the shown ones stay out of sight, ledges too, so the shadows
    // are cut to the gap between rows.
    const qreal gridTop = rowTop + rowH + kAlbumGridGap;
    const qreal room = height - gridTop;
    const QMargins reach = m_items.isEmpty() ? QMargins() : m_items.first()->overflow();
    // Counted again, as the rounded guide and the bubble's real height decide the room.
    const int shown = rowsIn(room);
    const int extra = std::max(0, int(room) - rowsHeight(shown));
    const bool scrolls = shown < rows;
    // When scrolled, the row above ends with its ledge inside the gap, so only the gap less the
    // ledge is free: 8 - 6 = 2 on an upright phone.
    const int above = std::min({reach.top(), extra, scrolls ? spacing - ledge : reach.top()});
    // The ledge is part of this. When scrolling, the sum is at most the gap, where the next row's
    // tiles begin.
    const int below = ledge + std::min(extra - above, (scrolls ? spacing : reach.bottom()) - ledge);
    // rowsHeight() and below both contain the last ledge, so one is taken off. Two upright phone
    // rows with 2 above and 8 below give 2 + 338 + 8 - 6 = 342.
    const auto gridHeight = [&](int n) { return above + rowsHeight(n) + below - ledge; };
    // Stored before the geometry changes below, as these can move the scroll bar and so call
    // snapScroll().
    m_rowPitch = tileH + spacing;
    m_shownRows = shown;
    m_scroll->setGeometry(
        QRectF(0, gridTop, width, std::min<qreal>(gridHeight(shown), std::max<qreal>(0, room))).toRect());
    // The side shadows get their room inside the viewport, which would cut them off otherwise.
    const qreal innerW = m_scroll->viewport()->width() - reach.left() - reach.right();
    const qreal tileW = (innerW - (cols - 1) * spacing) / cols;
    for (int i = 0; i < m_items.size(); ++i) {
        const int r = i / cols;
        const int c = i % cols;
        m_items[i]->setGeometry(
            QRectF(reach.left() + c * (tileW + spacing), above + r * m_rowPitch, tileW, tileH).toRect());
    }
    // Same formula as for the visible height, so when that is not cut short by the room, the
    // scroll range is a whole number of row pitches and the last stop is a row edge.
    m_grid->resize(m_scroll->viewport()->width(), gridHeight(rows));
    QScrollBar *bar = m_scroll->verticalScrollBar();
    bar->setSingleStep(m_rowPitch);
    bar->setPageStep(shown * m_rowPitch);
    // A new pitch can leave the old position in the middle of a row.
    snapScroll(bar->value());
}

void CollectionScreen::snapScroll(int value)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int pitch = m_rowPitch;
    // Valid stops are multiples of the pitch and the very end, which need not be a multiple. The
    // test for the pitch comes first, as the remainder would divide by zero.
    if (pitch <= 0 || value % pitch == 0 || value >= bar->maximum()) {
        m_scrolledTo = value;
        return;
    }
    // Rounds in the direction of the move. With a pitch of 170, going from 0 to 40 leads on to row
    // 1, and going back from 340 to 300 leads to row 1 as well.
    int row = value > m_scrolledTo ? (value + pitch - 1) / pitch : value / pitch;
    // A tile that took the keyboard's focus was scrolled to: its row stays
    // in view. Otherwise the view goes on to the next row in the direction
    // it moved.
    QWidget *focus = QApplication::focusWidget();
    // The first row shown must lie between focusRow - m_shownRows + 1 and focusRow. With two rows
    // shown, focus in row 3 and a value of 300 at pitch 170, row 1 is raised to 2, so rows 2 and 3
    // show.
    if (focus && m_grid->isAncestorOf(focus)) {
        const int focusRow = focus->mapTo(m_grid, QPoint()).y() / pitch;
        row = std::clamp(value / pitch, focusRow - m_shownRows + 1, focusRow);
    }
    // Recorded before setValue(), which calls this method again through valueChanged. Capping at
    // the maximum keeps the record equal to what the bar will hold.
    m_scrolledTo = std::min(row * pitch, bar->maximum());
    bar->setValue(m_scrolledTo);
}
