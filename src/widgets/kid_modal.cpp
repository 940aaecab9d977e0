/*
 * Measures a column of children, sizes a panel around it and paints that panel, with or without a
 * scrim. The panel's rectangle is never stored: panelRect() derives it from the current size,
 * padding and children, and both place() and paint() call it, so the layout and the picture agree.
 * heightForWidth() does the same sums in the other direction, from a width to the height needed.
 */
#include "widgets/kid_modal.h"

#include "paint/box_decoration.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "widgets/preferred_size.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kScrimPadding = 18;
// The panel's ledge hangs this far below it.
constexpr qreal kKidModalLedge = 7;
constexpr qreal kKidModalGap = 19;

BoxDecoration panelDecoration()
{
    return T::sticker(Qt::transparent, kKidModalLedge, 30,
                      {.gradient = Gradient::vertical(KidPalette::kPanelTop, KidPalette::kModalBottom),
                       .ledge = T::kNightLedge});
}

int heightOf(const QWidget *child, int width)
{
    return preferredHeight(child, width);
}

}  // namespace

QColor KidModal::scrimColor()
{
    return KidPalette::kScrim;
}

KidModal::KidModal(Props props, QWidget *parent)
    : Widget(parent)
    , m_scrim(props.scrim)
{
    setOverflowBoundary(this);
    for (QWidget *child : props.children) {
        child->setParent(this);
        m_children << child;
    }
    requestBuild();
}

void KidModal::setProps(Props props)
{
    m_scrim = props.scrim;
    for (const auto &old : m_children) {
        // Children present in both lists survive with their state; the rest are deleted because
        // the modal owns them. The null test covers a child already destroyed elsewhere.
        if (old && !props.children.contains(old.data()))
            delete old.data();
    }
    m_children.clear();
    for (QWidget *child : props.children) {
        child->setParent(this);
        // Changing a widget's parent hides it, so a child added to a modal already on screen must
        // be shown explicitly.
        child->show();
        m_children << child;
    }
    requestBuild();
}

QMarginsF KidModal::padding() const
{
    return layoutOf(this) == DeviceLayout::phone ? QMarginsF(9, 18, 9, 18) : QMarginsF(25, 25, 25, 25);
}

qreal KidModal::columnHeight(qreal width) const
{
    qreal h = 0;
    int n = 0;
    for (const auto &child : m_children) {
        if (!child)
            continue;
        h += heightOf(child, qFloor(width));
        ++n;
    }
    // Gaps lie only between living children: three of height 40 give 120 + 2 × 19 = 158, and an
    // empty column gives 0 rather than a negative gap.
    return h + kKidModalGap * std::max(0, n - 1);
}

QRectF KidModal::panelRect() const
{
    // Without the scrim the box is the panel and room for its ledge.
    const QRectF area = m_scrim ? QRectF(rect()).adjusted(kScrimPadding, kScrimPadding, -kScrimPadding, -kScrimPadding)
                                : QRectF(rect()).adjusted(0, 0, 0, -kKidModalLedge);
    const QMarginsF pad = padding();
    const qreal w = std::min<qreal>(area.width(), kMaxWidth);
    // The panel hugs its content but never grows taller than the area left for it.
    const qreal h = std::min(area.height(), columnHeight(w - pad.left() - pad.right()) + pad.top() + pad.bottom());
    return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

QSize KidModal::sizeHint() const
{
    const int width = qCeil(kMaxWidth + (m_scrim ? 2 * kScrimPadding : 0));
    return {width, heightForWidth(width)};
}

int KidModal::heightForWidth(int width) const
{
    // These deductions must match panelRect(). With the scrim, a width of 556 leaves 556 - 36 =
    // 520 for the panel; off the phone layout the column then gets 520 - 50 = 470, and 50 + 36 is
    // added to its height.
    const qreal sides = m_scrim ? 2 * kScrimPadding : 0;
    const qreal below = m_scrim ? 2 * kScrimPadding : kKidModalLedge;
    const QMarginsF pad = padding();
    const qreal panel = std::min<qreal>(width - sides, kMaxWidth);
    return qCeil(columnHeight(panel - pad.left() - pad.right()) + pad.top() + pad.bottom() + below);
}

void KidModal::build()
{
    place();
    markNeedsPaint();
}

void KidModal::place()
{
    const QRectF panel = panelRect();
    const QMarginsF pad = padding();
    const qreal w = panel.width() - pad.left() - pad.right();
    qreal y = panel.top() + pad.top();
    for (const auto &child : m_children) {
        if (!child)
            continue;
        // Uses the same floored width as columnHeight(), so the heights placed add up to the
        // height measured.
        const int h = heightOf(child, qFloor(w));
        child->setGeometry(QRectF(panel.left() + pad.left(), y, w, h).toRect());
        y += h + kKidModalGap;
    }
}

void KidModal::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void KidModal::paint(QPainter &painter)
{
    if (m_scrim)
        painter.fillRect(rect(), KidPalette::kScrim);
    panelDecoration().paint(painter, panelRect());
}
