/*
 * Lets the user pick a story theme and a drawing style in one dialog panel. The picker holds the
 * selection and hands it to its cards and chips through their props on each build; they report
 * taps back through callbacks. A tap on a card ends the dialog, while a tap on a chip changes the
 * pending style and leaves it open. Heights follow from widths throughout, so texts must have
 * their props before anything is measured, and a width change may require a new arrangement.
 */
#include "screens/child/theme_picker.h"

#include "theme/tokens.h"
#include "ui/flow_layout.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/art_image.h"
#include "widgets/kid_art.h"
#include "widgets/kid_icon.h"
#include "widgets/preferred_size.h"
#include "widgets/round_button.h"
#include "widgets/scroll_look.h"
#include "widgets/text_block.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal kPickerCardDepth = 4;
constexpr qreal kPickerCardRadius = 16;
constexpr qreal kPickerCardPad = 8;
constexpr qreal kPickerTextGap = 2;
constexpr qreal kPickerTick = 26;
constexpr qreal kPickerPanelDepth = 6;
constexpr qreal kPickerPanelRadius = 28;
constexpr int kPickerPadding = 20;
constexpr int kPickerGap = 12;
constexpr qreal kPickerChipRadius = 18;
constexpr int kPickerEdgeRoom = 6;

// build() takes the overflow from this same decoration that paint() draws, so the room reported
// around the card matches its ledge and shadow.
BoxDecoration pickerCardFace(StoryTheme theme, bool selected)
{
    return T::sticker(theme.paper(), kPickerCardDepth, kPickerCardRadius,
                      {.border = selected ? theme.accent() : T::kInk, .borderW = selected ? 4.0 : 2.5});
}

// Shared by the height calculation, the placing of the scroll area and the painting. All three
// subtract the same overflow, so they must use the same face.
BoxDecoration pickerPanelFace()
{
    return T::sticker(T::kPlum, kPickerPanelDepth, kPickerPanelRadius);
}

BoxDecoration pickerChipFace(bool selected)
{
    return T::sticker(selected ? T::kCream : T::withAlpha(T::kInk, 110), 3, kPickerChipRadius,
                      {.border = selected ? T::kInk : T::kCream, .borderW = 2});
}

}  // namespace

// ---------------------------------------------------------------------------
// ThemeCard

ThemeCard::ThemeCard(Props props, QWidget *parent)
    : HomeTappable(parent)
    , m_props(std::move(props))
    , m_art(new ArtImage({.fit = BoxFit::cover}, this))
    , m_partner(new ArtImage({.fit = BoxFit::contain, .alignment = Qt::AlignHCenter | Qt::AlignBottom}, this))
    , m_tick(new KidIcon({.icon = KI::tick, .size = 14, .color = T::kInk}, this))
    , m_title(new TextBlock({.alignment = Qt::AlignHCenter, .maxLines = 1}, this))
    , m_partnerName(new TextBlock({.alignment = Qt::AlignHCenter, .maxLines = 1}, this))
    , m_tagline(new TextBlock({.alignment = Qt::AlignHCenter, .maxLines = 2}, this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    // Without the height-for-width flag in the policy, a layout would ignore heightForWidth() and
    // use the height of the size hint.
    setSizePolicy(policy);
    // The texts and both pictures let the mouse through, so that a tap on them reaches the card.
    for (QWidget *text :
         {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_partnerName), static_cast<QWidget *>(m_tagline)})
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_partner->setAttribute(Qt::WA_TransparentForMouseEvents);
    requestBuild();
}

void ThemeCard::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// One label for the whole card. build() hides the three texts from assistive tools, so they are
// not read a second time.
QString ThemeCard::semanticLabel(StoryTheme theme)
{
    return theme.title() + QStringLiteral("，") + theme.partner() + QStringLiteral("，") + theme.tagline();
}

// The picture's place at the top of the card, used for measuring as well as placing. Example: a
// card 140 wide has 140 - 2 * 8 = 124 left for the picture, and its height is 124 divided by
// kArtRatio.
QRectF ThemeCard::artRect(qreal width) const
{
    const qreal inner = width - 2 * kPickerCardPad;
    return QRectF(kPickerCardPad, kPickerCardPad, inner, inner / kArtRatio);
}

// Has to mirror place(): the picture, then three texts with a gap before each, then the bottom
// padding. If one changes without the other, the last text is cut off or space is left over.
// Rounded up, so that no fraction is lost.
int ThemeCard::heightForWidth(int width) const
{
    const QRectF art = artRect(width);
    const int textWidth = int(art.width());
    const qreal texts = preferredHeight(m_title, textWidth) + preferredHeight(m_partnerName, textWidth)
                        + preferredHeight(m_tagline, textWidth) + 3 * kPickerTextGap;
    return int(std::ceil(art.bottom() + texts + kPickerCardPad));
}

// Compact cards are wider because they stand two in a row instead of four.
QSize ThemeCard::sizeHint() const
{
    const int w = m_props.compact ? 180 : 140;
    return {w, heightForWidth(w)};
}

void ThemeCard::build()
{
    const StoryTheme theme = m_props.theme;
    const qreal scale = m_props.compact ? 0.85 : 1.0;
    // The card's face fills its box; the ledge and the soft shadow lie past it.
    setOverflow(pickerCardFace(theme, m_props.selected).overflowPixels());
    m_art->setProps({.src = art(theme.artKey()), .fit = BoxFit::cover});
    m_partner->setProps(
        {.src = homePartnerPicture(theme), .fit = BoxFit::contain, .alignment = Qt::AlignHCenter | Qt::AlignBottom});
    m_title->setProps({.text = theme.title(),
                       .style = T::sans(T::Type::bodyLarge * scale, {.color = T::kInk}),
                       .alignment = Qt::AlignHCenter,
                       .maxLines = 1});
    m_partnerName->setProps({.text = theme.partner(),
                             .style = T::sans(T::Type::caption * scale, {.color = T::kInk, .weight = 600}),
                             .alignment = Qt::AlignHCenter,
                             .maxLines = 1});
    m_tagline->setProps({.text = theme.tagline(),
                         .style = T::sans(T::Type::fine * scale, {.color = T::kInk, .weight = 400}),
                         .alignment = Qt::AlignHCenter,
                         .maxLines = 2});
    m_tick->setVisible(m_props.selected);
    for (QWidget *part :
         {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_partnerName), static_cast<QWidget *>(m_tagline)})
        Semantics::set(part, {.role = QAccessible::StaticText, .hidden = true});
    // The tap handler and the accessible action get the same callback, so activating the card
    // through assistive tools does what a tap does.
    setOnTap(m_props.onTap);
    Semantics::set(this, {.role = QAccessible::Button,
                          .label = semanticLabel(theme),
                          .toggled = m_props.selected,
                          .onTap = m_props.onTap});
    // By now the texts have their new props, which both the height and place() depend on. place()
    // is called directly because a card that keeps its size receives no resize event.
    updateGeometry();
    place();
    markNeedsPaint();
}

void ThemeCard::resizeEvent(QResizeEvent *event)
{
    HomeTappable::resizeEvent(event);
    place();
}

void ThemeCard::place()
{
    const QRectF art = artRect(width());
    m_art->setGeometry(art.toRect());
    // The partner takes 78 percent of the picture's height and stands on its lower edge. Example:
    // in a picture 100 high it is 78 high and starts 22 below the top.
    const qreal partnerHeight = art.height() * 0.78;
    m_partner->setGeometry(QRectF(art.left(), art.bottom() - partnerHeight, art.width(), partnerHeight).toRect());
    const QSizeF tick = KidIcon::boxSize(KI::tick, 14);
    // The centre of the tick lies 26 / 2 + 4 = 17 in from the right and top edges of the picture.
    // The icon's box is then laid around that point, whatever its own proportions.
    const QPointF tickCentre(art.right() - kPickerTick / 2 - 4, art.top() + kPickerTick / 2 + 4);
    m_tick->setGeometry(QRectF(tickCentre - QPointF(tick.width() / 2, tick.height() / 2), tick).toRect());
    m_tick->raise();
    qreal y = art.bottom() + kPickerTextGap;
    const int w = int(art.width());
    for (TextBlock *text : {m_title, m_partnerName, m_tagline}) {
        const int h = preferredHeight(text, w);
        text->setGeometry(int(art.left()), int(y), w, h);
        y += h + kPickerTextGap;
    }
}

void ThemeCard::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect());
    pickerCardFace(m_props.theme, m_props.selected).paint(painter, face);
    // The ring runs 2 outside the face, and its radius grows by the same 2, from 16 to 18, so that
    // its corners stay parallel to the card's.
    paintFocusRing(painter, face.adjusted(-2, -2, 2, 2), kPickerCardRadius + 2);
}

// ---------------------------------------------------------------------------
// StyleChip

StyleChip::StyleChip(Props props, QWidget *parent)
    : HomeTappable(parent)
    , m_props(std::move(props))
    , m_text(new TextBlock({.maxLines = 1}))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    // Set once from the selected face: the two faces differ in colour alone, with equal depth,
    // radius and border width, so a change of selection needs no new overflow.
    setOverflow(pickerChipFace(true).overflowPixels());
    row->addWidget(m_text);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    requestBuild();
}

void StyleChip::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

// Used for the visible text and for the accessible label, so the two cannot drift apart.
QString StyleChip::text(ArtStyle style)
{
    return artStyleLabel(style) + QStringLiteral(" · ") + artStyleNote(style);
}

void StyleChip::build()
{
    m_text->setProps({.text = text(m_props.style),
                      .style = T::sans(T::Type::body, {.color = m_props.selected ? T::kInk : T::kCream}),
                      .maxLines = 1});
    Semantics::set(m_text, {.role = QAccessible::StaticText, .hidden = true});
    setOnTap(m_props.onTap);
    Semantics::set(this, {.role = QAccessible::Button,
                          .label = text(m_props.style),
                          .toggled = m_props.selected,
                          .onTap = m_props.onTap});
    markNeedsPaint();
}

void StyleChip::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect());
    pickerChipFace(m_props.selected).paint(painter, face);
    paintFocusRing(painter, face, kPickerChipRadius);
}

// ---------------------------------------------------------------------------
// ThemePicker

ThemePicker::ThemePicker(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(m_props.theme)
    , m_style(m_props.style)
    , m_scroll(new QScrollArea(this))
    , m_body(new QWidget)
    , m_grid(new QGridLayout)
    , m_close(new RoundButton({.icon = KI::close,
                               .label = QStringLiteral("关闭主题选择"),
                               .onTap = [this] { closeWithCurrent(); },
                               .size = 44}))
{
    setObjectName(QStringLiteral("themePicker"));
    MediaScope::attach(this)->setMaxTextScale(kMaxTextScale);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so the cards and chips wrap to it and scrolling
    // stays vertical.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *column = new QVBoxLayout(m_body);
    // Room for the ledges and shadows of the cards and chips at the edges.
    column->setContentsMargins(kPickerEdgeRoom, 0, kPickerEdgeRoom, 2 * kPickerEdgeRoom);
    column->setSpacing(kPickerGap);
    auto *head = new QHBoxLayout;
    head->addWidget(new TextBlock(
                        {.text = QStringLiteral("选一个故事伙伴"), .style = T::fun(T::Type::heading), .heading = true}),
                    1, Qt::AlignVCenter);
    head->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addLayout(head);
    m_grid->setSpacing(10);
    column->addLayout(m_grid);
    column->addWidget(
        new TextBlock({.text = QStringLiteral("绘本画风"), .style = T::fun(T::Type::title), .heading = true}));
    auto *chipHolder = new QWidget;
    auto *chips = new FlowLayout(chipHolder);
    chips->setSpacing(8);
    chips->setRunSpacing(8);
    column->addWidget(chipHolder);
    m_scroll->setWidget(m_body);
    applyScrollLook(m_scroll, ScrollLook::kid);

    // The cards are only created here. They enter the grid, and get a parent through it, when
    // arrangeCards() runs in the first build. Each callback captures its theme by value, as the
    // loop variable is gone by the time of a tap.
    for (StoryTheme theme : StoryTheme::values()) {
        m_cards.append(new ThemeCard({.theme = theme, .onTap = [this, theme] { chooseTheme(theme); }}));
    }
    for (ArtStyle style : enumValues<ArtStyle>()) {
        auto *chip = new StyleChip({.style = style, .onTap = [this, style] { chooseStyle(style); }});
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    requestBuild();
}

// Passes on the pending style and not the one from the props, so a style tapped earlier counts.
// Example: opened with theme A and style 1, a tap on style 2 and then on card B closes with B and
// 2.
void ThemePicker::chooseTheme(StoryTheme theme)
{
    m_props.dialog.close(ThemeChoice{theme, m_style});
}

// Stores the style and lets build() move the mark to the new chip. A tap on the chip already
// chosen changes nothing, so it needs no build.
void ThemePicker::chooseStyle(ArtStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    requestBuild();
}

// Closing is not cancelling: the result has the theme given at the start but the style as it
// stands now, so a changed style is kept.
void ThemePicker::closeWithCurrent()
{
    m_props.dialog.close(ThemeChoice{m_theme, m_style});
}

// Fills the grid row by row, four cards wide or two when compact. Example: the card at index 5
// goes to row 1, column 1 in the wide form and to row 2, column 1 in the compact one. Before the
// first sizing the width may be 0, which counts as wide.
void ThemePicker::arrangeCards()
{
    const bool compact = width() > 0 && width() < kCompactBelow;
    // m_arranged is needed besides the comparison: on the first call the cards are in no cell yet,
    // even if m_compact already has the right value.
    if (m_arranged && compact == m_compact)
        return;
    m_arranged = true;
    m_compact = compact;
    const int perRow = compact ? 2 : 4;
    for (int i = 0; i < m_cards.size(); ++i) {
        // Takes the card out of its old cell before it gets a new one. On the first pass there is
        // none and this does nothing.
        m_grid->removeWidget(m_cards.at(i));
        m_grid->addWidget(m_cards.at(i), i / perRow, i % perRow);
    }
    // Sets all four columns each time. After a change from four to two, the last two would
    // otherwise keep their stretch and hold empty space beside the cards.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < perRow ? 1 : 0);
}

void ThemePicker::build()
{
    // Comes first because it settles m_compact, which is passed to each card below.
    arrangeCards();
    for (ThemeCard *card : std::as_const(m_cards)) {
        // Starts from the card's current props, so that its theme and tap callback survive the
        // update.
        ThemeCard::Props props = card->props();
        props.selected = props.theme == m_theme;
        props.compact = m_compact;
        card->setProps(props);
    }
    for (StyleChip *chip : std::as_const(m_chips)) {
        StyleChip::Props props = chip->props();
        props.selected = props.style == m_style;
        chip->setProps(props);
    }
    Semantics::set(this, {.role = QAccessible::Grouping,
                          .label = QStringLiteral("选一个故事伙伴"),
                          .excludeChildren = false});
    // The cards stand in the grid now: the dialog asks for the height again.
    updateGeometry();
    markNeedsPaint();
}

// Works inwards from the width to the body and then adds the same margins back to its height.
// Example: with an overflow of 4 on each side, a width of 500 leaves 492 - 40 = 452 for the body.
// A very narrow width is held at 0.
int ThemePicker::heightForWidth(int width) const
{
    const QMarginsF reach = pickerPanelFace().overflow();
    const int inner = int(width - reach.left() - reach.right()) - 2 * kPickerPadding;
    const int body = m_body->layout()->totalHeightForWidth(std::max(inner, 0));
    return int(std::ceil(body + 2 * kPickerPadding + reach.top() + reach.bottom()));
}

QSize ThemePicker::sizeHint() const
{
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

// Insets the scroll area by the amounts heightForWidth() adds, so that the body fits without
// scrolling when the dialog grants the full height. Cards are rearranged only when the width
// crosses the compact limit. The height is asked for again just on a change of width, so the
// resulting change of height does not start another round.
void ThemePicker::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    const QMarginsF reach = pickerPanelFace().overflow();
    const QRectF face = QRectF(rect()).marginsRemoved(reach);
    m_scroll->setGeometry(face.adjusted(kPickerPadding, kPickerPadding, -kPickerPadding, -kPickerPadding).toRect());
    const bool compact = width() < kCompactBelow;
    if (compact != m_compact || !m_arranged)
        requestBuild();
    // Another width may wrap the style chips differently.
    if (event->oldSize().width() != width() && heightForWidth(width()) != height())
        updateGeometry();
}

void ThemePicker::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel keeps its ledge and shadow inside its own rectangle by shrinking the face, whereas
    // the cards and chips fill theirs and report the rest through setOverflow().
    const BoxDecoration deco = pickerPanelFace();
    deco.paint(painter, QRectF(rect()).marginsRemoved(deco.overflow()));
}
