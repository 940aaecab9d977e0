/*
 * Paints a button face with a ledge and a centred label, and sizes itself so that a wrapped label
 * fits. New props are stored at once and take effect in build(), which passes the tap callback to
 * Pressable, refreshes the semantics and updates the busy arc. look() picks the colours at paint
 * time. iconBlock() and the shared label props keep the size hints and paint() in agreement about
 * the room left for the label.
 */
#include "widgets/adult_button.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kAdultButtonDepth = 4;
constexpr qreal kAdultButtonMinHeight = 50;
constexpr qreal kAdultButtonPadX = 14;
constexpr qreal kAdultButtonRadius = 16;
constexpr qreal kAdultButtonBorder = 2;
constexpr qreal kAdultButtonIconSize = 14;
constexpr qreal kAdultButtonIconGap = 8;
constexpr qreal kLabelSize = T::Type::lead;
constexpr qreal kAdultButtonBusySize = 16;

// Measuring and painting both take their text from here; if style or text scale differed between
// them, a label could wrap into more lines than the height allows for.
TextPainter::Props adultButtonLabelProps(const QString &label, const QColor &color, qreal textScale)
{
    return {.text = label,
            .style = T::fun(kLabelSize, {.color = color}),
            .alignment = Qt::AlignHCenter,
            .textScale = textScale};
}

}  // namespace

QString adultButtonKindText(AdultButtonKind kind)
{
    switch (kind) {
    case AdultButtonKind::primary:
        return QStringLiteral("AdultButtonKind.primary");
    case AdultButtonKind::outline:
        return QStringLiteral("AdultButtonKind.outline");
    case AdultButtonKind::danger:
        return QStringLiteral("AdultButtonKind.danger");
    }
    return {};
}

AdultButton::AdultButton(Props props, QWidget *parent)
    : Pressable(kAdultButtonDepth, parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("adultButton"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setOverflow(QMargins(0, 0, 0, int(kAdultButtonDepth)));
    requestBuild();
}

void AdultButton::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

AdultButton::Look AdultButton::look() const
{
    // Asks the props, not hasTap(): build() withholds the callback from Pressable while busy, yet
    // the button must keep its enabled colours then.
    const bool enabled = bool(m_props.onTap);
    const QColor border = enabled ? AdultPalette::kFrame : AdultPalette::kDisabledBorder;
    switch (m_props.kind) {
    case AdultButtonKind::primary:
        if (enabled)
            return {AdultPalette::kPrimaryTop, T::kPlum, T::kWhite, AdultPalette::kPrimaryLedge, border};
        return {AdultPalette::kDisabledTop, AdultPalette::kDisabledBottom, AdultPalette::kDisabledLabel,
                AdultPalette::kDisabledBorder, border};
    case AdultButtonKind::outline:
        return {T::kCreamTop, AdultPalette::kOutlineBottom, AdultPalette::kOutlineLabel, AdultPalette::kLedge, border};
    case AdultButtonKind::danger:
        return {AdultPalette::kDangerTop, AdultPalette::kDangerBottom, AdultPalette::kDangerLabel,
                AdultPalette::kDangerLedge, border};
    }
    return {};
}

void AdultButton::build()
{
    // Comes before the hasTap() call below, so the semantics describe the busy button as it now
    // behaves.
    setOnTap(m_props.busy ? std::function<void()>() : m_props.onTap);
    Semantics::set(this, Semantics::button(m_props.busy ? m_props.label + QStringLiteral("，正在处理") : m_props.label,
                                           hasTap(), [this] { runTap(); }));
    // Runs on every build, so a change of reduce motion reaches the arc as well as a change of
    // busy.
    m_arc.follow(m_props.busy, reduceMotion());
    updateGeometry();
    markNeedsPaint();
}

bool AdultButton::isSpinning() const
{
    return m_arc.isTurning();
}

qreal AdultButton::iconBlock() const
{
    // Busy wins over the icon and takes 16 + 8 = 24 even when there is no icon, so the preferred
    // width can change with the busy state.
    if (m_props.busy)
        return kAdultButtonBusySize + kAdultButtonIconGap;
    return m_props.icon ? KidIcon::boxSize(*m_props.icon, kAdultButtonIconSize).width() + kAdultButtonIconGap : 0;
}

QSizeF AdultButton::labelSize(qreal maxWidth) const
{
    TextPainter text(adultButtonLabelProps(m_props.label, QColor(), media().textScale));
    text.layout(maxWidth);
    return text.size();
}

QSize AdultButton::sizeHint() const
{
    const QSizeF label = labelSize(std::numeric_limits<qreal>::infinity());
    const qreal w = 2 * (kAdultButtonBorder + kAdultButtonPadX) + iconBlock() + label.width();
    // The width is rounded up before the height is derived from it, so the label keeps its full
    // unwrapped width.
    return QSize(qCeil(w), heightForWidth(qCeil(w)));
}

QSize AdultButton::minimumSizeHint() const
{
    return QSize(qCeil(2 * (kAdultButtonBorder + kAdultButtonPadX) + iconBlock() + kLabelSize * 2),
                 int(kAdultButtonMinHeight));
}

int AdultButton::heightForWidth(int width) const
{
    // Kept at 1 or more for the text layout: a busy button 40 wide would otherwise get 40 - 32 -
    // 24 = -16.
    const qreal room = std::max<qreal>(1, width - 2 * (kAdultButtonBorder + kAdultButtonPadX) - iconBlock());
    const qreal h = 2 * kAdultButtonBorder + labelSize(room).height();
    // The borders add 4, so the button grows past 50 once the label is higher than 46.
    return qCeil(std::max(kAdultButtonMinHeight, h));
}

void AdultButton::paint(QPainter &painter)
{
    const Look l = look();
    const QRectF box(0, 0, width(), height());
    painter.save();
    painter.translate(0, sinkOffset());
    const BoxDecoration face{.gradient = Gradient::vertical(l.top, l.bottom),
                             .borderColor = l.border,
                             .borderWidth = kAdultButtonBorder,
                             .radius = kAdultButtonRadius,
                             .shadows = {BoxShadow{l.ledge, QPointF(0, ledgeOffset()), 0, 0}}};
    face.paint(painter, box);

    const QRectF content = box.adjusted(kAdultButtonBorder + kAdultButtonPadX, kAdultButtonBorder,
                                        -kAdultButtonBorder - kAdultButtonPadX, -kAdultButtonBorder);
    const qreal block = iconBlock();
    const qreal room = std::max<qreal>(1, content.width() - block);
    TextPainter text(adultButtonLabelProps(m_props.label, l.foreground, media().textScale));
    text.layout(room);
    // Centres arc or icon, gap and label as one group. A busy button 200 wide has content from 16,
    // 168 wide; with a label 60 wide, x = 16 + (168 - 24 - 60) / 2 = 58 and the label starts at
    // 82.
    qreal x = content.left() + (content.width() - block - text.width()) / 2;
    if (m_props.busy) {
        m_arc.paint(painter,
                    QRectF(x, content.center().y() - kAdultButtonBusySize / 2, kAdultButtonBusySize,
                           kAdultButtonBusySize),
                    l.foreground);
        x += block;
    } else if (m_props.icon) {
        const QSizeF iconBox = KidIcon::boxSize(*m_props.icon, kAdultButtonIconSize);
        KidIcon::paintIcon(painter, *m_props.icon, kAdultButtonIconSize, l.foreground,
                           QPointF(x, content.center().y() - iconBox.height() / 2));
        x += block;
    }
    // The text is centred within room, so half the spare room is taken off again: in that example
    // room is 144, and painting from 82 - 42 = 40 puts the glyphs at 82.
    text.paint(painter, QPointF(x - (room - text.width()) / 2, content.center().y() - text.height() / 2));
    painter.restore();
}
