/*
 * Draws a settings row with a drop-down box by hand and opens its options as a list over the
 * window. The row's state sits in its props: setProps replaces them and requests a build, which
 * refreshes the announced label, the busy ring and the tap area, and paint reads the same props. A
 * tap or the semantic action leads to openMenu, and the list's callback leads to choose. choose
 * hands the value to onChanged without storing it, so the box shows a new choice once setProps
 * brings it back.
 */
#include "widgets/select_row.h"

#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/select_menu_p.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kSelectRowBorder = 2;
constexpr qreal kSelectRowRadius = 14;
// Used for the shadow in paint and for the overflow set in the constructor; the two have to agree.
constexpr qreal kSelectRowLedge = 3;
constexpr qreal kSelectRowPadX = 8;
constexpr qreal kSelectRowGap = 12;
constexpr qreal kArrow = 10;
constexpr qreal kArrowGap = 6;

TextStyle selectRowLabelStyle()
{
    return T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 600});
}

TextStyle valueStyle()
{
    return T::sans(T::Type::body, {.color = T::kText, .weight = 500});
}

}  // namespace

SelectRow::SelectRow(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_box(new QWidget(this))
{
    setObjectName(QStringLiteral("selectRow"));
    m_box->setObjectName(QStringLiteral("selectRowBox"));
    // The handler sits on the child that covers the painted box, so a tap on the label does not
    // open the list.
    new TapHandler(m_box, [this] { openMenu(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setOverflow(QMargins(0, 0, 0, int(kSelectRowLedge)));
    requestBuild();
}

SelectRow::~SelectRow()
{
    // The open list was handed to the overlay host, so it is taken down here instead of staying up
    // without its row.
    if (SelectMenu *open = menu())
        open->removeFromOverlay();
}

void SelectRow::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

int SelectRow::currentIndex() const
{
    // No value means no choice, even if an option also carries an invalid value.
    if (!m_props.value.isValid())
        return -1;
    for (int i = 0; i < m_props.options.size(); ++i) {
        // The first match wins when several options hold equal values.
        if (m_props.options.at(i).value == m_props.value)
            return i;
    }
    return -1;
}

qreal SelectRow::boxWidth() const
{
    // As wide as the longest option with room for the arrow.
    qreal widest = 0;
    for (const SelectOption &option : m_props.options) {
        TextPainter text({.text = option.label, .style = valueStyle(), .textScale = media().textScale});
        text.layout();
        widest = std::max(widest, text.width());
    }
    // A widest label of 60 gives 60 + 2 * (8 + 2) + 6 + 10 = 96.
    return widest + 2 * (kSelectRowPadX + kSelectRowBorder) + kArrowGap + kArrow;
}

QRectF SelectRow::boxRect() const
{
    // The box is right-aligned and takes at most 60% of the row: in a row 300 wide, a box that
    // wants 200 gets 180 and starts at x = 120.
    const qreal w = std::min<qreal>(boxWidth(), width() * 0.6);
    return {width() - w, (height() - kBoxMinHeight) / 2, w, kBoxMinHeight};
}

void SelectRow::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    m_box->setGeometry(boxRect().toAlignedRect());
}

void SelectRow::build()
{
    const int current = currentIndex();
    // Busy outranks the value, as it does in paint, and current is used as an index only when it
    // is not -1.
    const QString shown = m_props.busy   ? QStringLiteral("正在保存")
                          : current >= 0 ? m_props.options.at(current).label
                                         : QString();
    m_arc.follow(m_props.busy, reduceMotion());
    Semantics::set(this, {.role = QAccessible::ComboBox,
                          .label = shown.isEmpty() ? m_props.label : m_props.label + QStringLiteral("，") + shown,
                          .onTap = [this] { openMenu(); }});
    // New options can change the box's width without a resize event, so the tap area is placed
    // here as well.
    m_box->setGeometry(boxRect().toAlignedRect());
    setFixedHeight(qCeil(kBoxMinHeight));
    updateGeometry();
    markNeedsPaint();
}

SelectMenu *SelectRow::menu() const
{
    // The guarded pointer turns null only on deletion; a list that is removed but not yet deleted
    // must count as closed too.
    return m_menu && !m_menu->isRemoved() ? m_menu.data() : nullptr;
}

void SelectRow::openMenu()
{
    if (menu() || m_props.options.isEmpty() || m_props.busy)
        return;
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        return;
    // The labels keep the order of the options, so the index the list reports fits choose
    // directly.
    QStringList labels;
    for (const SelectOption &option : m_props.options)
        labels << option.label;
    // The anchor is in window coordinates because the list is shown over the window, not inside
    // the row.
    const QRect anchor(m_box->mapTo(window(), QPoint(0, 0)), m_box->size());
    // The callback belongs to the list, so it holds a guarded pointer and does nothing if the row
    // is gone.
    QPointer<SelectRow> self(this);
    m_menu = new SelectMenu(labels, currentIndex(), anchor, [self](int index) {
        if (self)
            self->choose(index);
    });
    // Closed, the list gives the focus back to this row: with the ring when
    // the keyboard opened it.
    m_menu->setReturnFocus(this, hasFocus() || m_box->hasFocus() ? Qt::TabFocusReason : Qt::OtherFocusReason);
    host->insert(m_menu);
    // The focus moves last, since the hasFocus checks above need to see where it was before.
    m_menu->takeFocus();
}

void SelectRow::choose(int index)
{
    // The list closes before the index is checked and before the callback runs, so it goes away
    // even when nothing is chosen.
    if (SelectMenu *open = menu())
        open->close();
    // setProps may have replaced the options while the list was open.
    if (index < 0 || index >= m_props.options.size())
        return;
    const QVariant value = m_props.options.at(index).value;
    if (!value.isValid() || !m_props.onChanged)
        return;
    // The callback runs from a copy because it may call setProps, which would replace the stored
    // function during its own call.
    auto onChanged = m_props.onChanged;
    onChanged(value);
}

QSize SelectRow::sizeHint() const
{
    TextPainter label({.text = m_props.label, .style = selectRowLabelStyle(), .textScale = media().textScale});
    label.layout();
    return QSize(qCeil(label.width() + kSelectRowGap + boxWidth()), qCeil(kBoxMinHeight));
}

QSize SelectRow::minimumSizeHint() const
{
    return QSize(qCeil(boxWidth()), qCeil(kBoxMinHeight));
}

void SelectRow::paint(QPainter &painter)
{
    const QRectF box = boxRect();
    const qreal scale = media().textScale;
    TextPainter label({.text = m_props.label, .style = selectRowLabelStyle(), .maxLines = 2, .textScale = scale});
    label.layout(std::max<qreal>(1, box.left() - kSelectRowGap));
    label.paint(painter, QPointF(0, (height() - label.height()) / 2));

    const BoxDecoration frame{.color = T::kWhite,
                              .borderColor = AdultPalette::kFrame,
                              .borderWidth = kSelectRowBorder,
                              .radius = kSelectRowRadius,
                              .shadows = {BoxShadow{AdultPalette::kLedge, QPointF(0, kSelectRowLedge), 0, 0}}};
    frame.paint(painter, box);
    const int current = currentIndex();
    // The same deductions as in boxWidth: an uncapped box of 96 leaves 60, just the widest label.
    const qreal textRoom = box.width() - 2 * (kSelectRowPadX + kSelectRowBorder) - kArrowGap - kArrow;
    if (m_props.busy) {
        const qreal ring = std::min<qreal>(16, textRoom);
        m_arc.paint(painter,
                    QRectF(box.left() + kSelectRowBorder + kSelectRowPadX, box.center().y() - ring / 2, ring, ring),
                    valueStyle().color);
    } else if (current >= 0) {
        TextPainter value(
            {.text = m_props.options.at(current).label, .style = valueStyle(), .maxLines = 1, .textScale = scale});
        value.layout(std::max<qreal>(1, textRoom));
        value.paint(painter,
                    QPointF(box.left() + kSelectRowBorder + kSelectRowPadX, box.center().y() - value.height() / 2));
    }
    // The drop-down arrow.
    const QPointF tip(box.right() - kSelectRowBorder - kSelectRowPadX - kArrow / 2, box.center().y() + kArrow / 4);
    // The arms reach 5 to each side and 5 up from the tip, which lies 2.5 below the box's middle,
    // so the arrow is centred vertically.
    QPainterPath arrow;
    arrow.moveTo(tip + QPointF(-kArrow / 2, -kArrow / 2));
    arrow.lineTo(tip);
    arrow.lineTo(tip + QPointF(kArrow / 2, -kArrow / 2));
    painter.save();
    painter.setPen(QPen(AdultPalette::kFrame, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    painter.restore();
}
