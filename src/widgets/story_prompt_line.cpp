/*
 * Lays out and paints an optional picture beside a text as one tappable, focusable row. New props
 * reach the children in build(), which ends in place(); place() centres the pair and stores the
 * box that paint() uses for the pressed fill and the focus ring. heightForWidth() and place()
 * repeat the same gap and padding arithmetic, so the two must change together. The children let
 * the mouse through, so presses land on the row itself.
 */
#include "widgets/story_prompt_line.h"

#include "core/sfx.h"
#include "theme/tokens.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/art_image.h"
#include "widgets/story_focus.h"
#include "widgets/text_block.h"

#include <QPainter>

namespace {

constexpr qreal kPromptGap = 8;
constexpr qreal kPromptPadX = 10;
constexpr qreal kPromptPadY = 4;
constexpr qreal kPromptRadius = 14;

}  // namespace

StoryPromptLine::StoryPromptLine(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_icon(new ArtImage({.fit = BoxFit::contain}, this))
    , m_text(new TextBlock({}, this))
    , m_taps(new TapHandler(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The child's notices stand clear of the line being heard.
    OverlayHost::setKeepClear(this);
    connect(m_taps, &TapHandler::pressedChanged, this, [this] { markNeedsPaint(); });
    KeyboardNavigation::setFocusRadius(this, kPromptRadius);
    // The callback is looked up on activation, not captured, so this one registration stays valid
    // after setProps() and does nothing while onTap is empty.
    StoryFocus::makeActivatable(this, [this] {
        if (m_props.onTap)
            m_props.onTap();
    });
    requestBuild();
}

void StoryPromptLine::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // Only props that affect the size hint renew the geometry. For the icon just its presence
    // counts, since any picture takes the same iconSize square; a new colour or callback needs
    // only the rebuild.
    if (old.text != m_props.text || old.maxLines != m_props.maxLines || old.iconSize != m_props.iconSize
        || old.textSize != m_props.textSize || old.minHeight != m_props.minHeight
        || old.iconAsset.isEmpty() != m_props.iconAsset.isEmpty())
        updateGeometry();
    requestBuild();
}

qreal StoryPromptLine::textSize() const
{
    if (m_props.textSize)
        return *m_props.textSize;
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return T::Type::small;
    case DeviceLayout::phone:
        return T::Type::body;
    default:
        return T::Type::subtitle;
    }
}

void StoryPromptLine::build()
{
    const bool enabled = bool(m_props.onTap);
    m_icon->setVisible(!m_props.iconAsset.isEmpty());
    m_icon->setProps(
        {.src = m_props.iconAsset, .fit = BoxFit::contain, .width = m_props.iconSize, .height = m_props.iconSize});
    const QColor color = m_props.textColor.value_or(T::kCaption);
    m_text->setProps({.text = m_props.text,
                      .style = T::fun(textSize(), {.color = enabled ? color : T::withAlpha(color, 150), .height = 1.3}),
                      .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                      .maxLines = m_props.maxLines,
                      .balance = true});
    m_taps->setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Semantics::set(this, {.label = m_props.text, .enabled = enabled, .onTap = m_props.onTap});
    if (enabled)
        m_taps->setOnTap([this] {
            Sfx::tap();
            if (m_props.onTap)
                m_props.onTap();
        });
    else
        m_taps->setOnTap({});
    // A new text or icon size can move the pair without a resize event, so the children are placed
    // here as well.
    place();
    markNeedsPaint();
}

qreal StoryPromptLine::iconBlock() const
{
    return m_props.iconAsset.isEmpty() ? 0.0 : m_props.iconSize + kPromptGap;
}

QSize StoryPromptLine::sizeHint() const
{
    const QSize text = m_text->sizeHint();
    const int w = int(std::ceil(iconBlock() + text.width() + 2 * kPromptPadX));
    return {w, heightForWidth(w)};
}

int StoryPromptLine::heightForWidth(int width) const
{
    const int textWidth = std::max(1, int(width - iconBlock() - 2 * kPromptPadX));
    // The text gets at most its own preferred width, the same limit place() applies. At width 300
    // with a 34 icon, 300 - 42 - 20 leaves 238 for it; the floor of 1 above keeps a very narrow
    // row from asking for a zero or negative width.
    const int textH = m_text->heightForWidth(std::min(textWidth, m_text->sizeHint().width()));
    const qreal icon = m_props.iconAsset.isEmpty() ? 0.0 : m_props.iconSize;
    // The vertical padding belongs to the text alone: a text 20 high counts as 28, so a 34 icon
    // decides the height unless minHeight is larger.
    return int(std::ceil(std::max({icon, qreal(textH) + 2 * kPromptPadY, m_props.minHeight})));
}

void StoryPromptLine::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void StoryPromptLine::place()
{
    const qreal inner = width() - 2 * kPromptPadX;
    const qreal textMax = std::max<qreal>(1, inner - iconBlock());
    const qreal textW = std::min<qreal>(textMax, m_text->sizeHint().width());
    const qreal textH = m_text->heightForWidth(int(std::ceil(textW)));
    const qreal total = iconBlock() + textW;
    // Spare room is split evenly. At width 300 with a 42 icon block and 100 of text, inner is 280
    // and total 142, so left is 10 + 69 = 79. With no room to spare the pair starts right at the
    // padding.
    const qreal left = kPromptPadX + std::max<qreal>(0, (inner - total) / 2);
    const qreal mid = height() / 2.0;
    m_icon->setGeometry(QRectF(left, mid - m_props.iconSize / 2, m_props.iconSize, m_props.iconSize).toRect());
    m_text->setGeometry(QRectF(left + iconBlock(), mid - textH / 2, std::ceil(textW), textH).toRect());
    // The box is the padded pair held in by 1.5 on each side: in the example above it starts at
    // 70.5 and is 159 wide.
    m_contentBox = QRectF(left - kPromptPadX + 1.5, 1.5, total + 2 * kPromptPadX - 3, height() - 3);
    // The keyboard's ring goes round the line as drawn, not the whole row.
    KeyboardNavigation::setFocusArea(this,
                                     QRectF(left - kPromptPadX, 0, total + 2 * kPromptPadX, height()).toAlignedRect());
}

void StoryPromptLine::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Until place() has stored a usable box, the whole row with the same 1.5 inset stands in.
    const QRectF box = m_contentBox.isEmpty() ? QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5) : m_contentBox;
    if (m_taps->isPressed()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::withAlpha(T::kCaption, 28));
        painter.drawRoundedRect(box, kPromptRadius, kPromptRadius);
    }
    if (hasFocus())
        StoryFocus::paintRing(painter, box, kPromptRadius);
}
