/*
 * Lays out and paints a titled panel whose sizes come from metrics(), picked by device layout. The
 * icon and title are drawn directly in paint(), while m_header is a widget over the same area that
 * carries the heading for assistive technologies. heightForWidth(), place() and paint() each add
 * up padding, header and gap themselves, so a change to that arrangement must be made in all of
 * them. Nothing measured is cached, which lets a new text scale or layout take effect at the next
 * pass.
 */
#include "widgets/kid_panel.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "widgets/preferred_size.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kKidPanelIconGap = 6;

int childHeight(const QWidget *child, int width)
{
    return preferredHeight(child, width);
}

}  // namespace

KidPanel::KidPanel(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_header(new QWidget(this))
{
    m_header->setObjectName(QStringLiteral("kidPanelHeader"));
    // The header widget lies over the painted title, so the mouse has to pass through it to the
    // panel.
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOverflowBoundary(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_child = m_props.child;
    if (m_child)
        m_child->setParent(this);
    requestBuild();
}

void KidPanel::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // An unchanged child stays in place with its state; only a different pointer triggers the
    // replacement.
    if (old.child != m_props.child)
        replaceChildWidget(this, m_child, m_props.child);
    // A new title, icon or child can change the needed height, so the parent layout has to ask for
    // it again.
    updateGeometry();
    requestBuild();
}

KidPanel::Metrics KidPanel::metrics() const
{
    if (layoutOf(this) == DeviceLayout::phone)
        return {QMarginsF(10, 10, 10, 12), 22, 14, T::Type::bodyLarge, 8};
    return {QMarginsF(18, 14, 18, 18), 28, 17, T::Type::subtitleLarge, 11};
}

qreal KidPanel::headerHeight() const
{
    const Metrics m = metrics();
    TextPainter tp(
        {.text = m_props.title, .style = T::fun(m.titleSize), .maxLines = 1, .textScale = media().textScale});
    // No width is needed for the height, since the title is limited to one line.
    tp.layout();
    // The taller of the two sets the row height; on a phone the icon box contributes 14 × 1.15 =
    // 16.1.
    return std::max(tp.height(), KidIcon::boxSize(m_props.icon, m.iconSize).height());
}

int KidPanel::heightForWidth(int width) const
{
    const Metrics m = metrics();
    const int inner = std::max(0, qFloor(width - m.padding.left() - m.padding.right()));
    // On a phone the fixed part is 10 + 8 + 12 = 30, so a header of 20 over a child of 100 needs
    // 150.
    return qCeil(m.padding.top() + headerHeight() + m.gap + childHeight(m_child, inner) + m.padding.bottom());
}

QSize KidPanel::sizeHint() const
{
    const Metrics m = metrics();
    const int childWidth = preferredSize(m_child).width();
    // The content counts as at least 160 wide, which on a phone makes the smallest hint 20 + 160 =
    // 180.
    const int w = qCeil(m.padding.left() + m.padding.right()) + std::max(childWidth, 160);
    return {w, heightForWidth(w)};
}

void KidPanel::build()
{
    Semantics::set(m_header, {.role = QAccessible::StaticText, .label = m_props.title, .heading = true});
    // These two shadows repeat the ones in paint(), because the overflow is worked out from this
    // copy; change both together.
    const BoxDecoration deco{
        .shadows = {BoxShadow{T::kNightLedge, QPointF(0, 6), 0, 0}, BoxShadow{T::kShadow, QPointF(0, 14), 18, 0}}};
    setOverflow(deco.overflowPixels());
    place();
    markNeedsPaint();
}

void KidPanel::place()
{
    const Metrics m = metrics();
    const qreal header = headerHeight();
    m_header->setGeometry(
        QRectF(m.padding.left(), m.padding.top(), width() - m.padding.left() - m.padding.right(), header).toRect());
    if (m_child) {
        const qreal top = m.padding.top() + header + m.gap;
        const int inner = std::max(0, qFloor(width() - m.padding.left() - m.padding.right()));
        // The child receives whatever height is left, not its preferred height, and a panel too
        // small for its padding gives it 0 instead of a negative size.
        m_child->setGeometry(qRound(m.padding.left()), qRound(top), inner,
                             std::max(0, qFloor(height() - top - m.padding.bottom())));
    }
}

void KidPanel::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void KidPanel::paint(QPainter &painter)
{
    const Metrics m = metrics();
    BoxDecoration deco{.borderColor = T::kInk,
                       .borderWidth = 3,
                       .radius = m.radius,
                       .shadows = {BoxShadow{T::kNightLedge, QPointF(0, 6), 0, 0},
                                   BoxShadow{T::kShadow, QPointF(0, 14), 18, 0}}};
    // A given colour replaces the translucent gradient entirely.
    if (m_props.color)
        deco.color = *m_props.color;
    else
        deco.gradient = Gradient::vertical(T::withAlpha(KidPalette::kPanelTop, 232),
                                           T::withAlpha(KidPalette::kPanelBottom, 240));
    deco.paint(painter, QRectF(rect()));

    const qreal header = headerHeight();
    const QSizeF icon = KidIcon::boxSize(m_props.icon, m.iconSize);
    KidIcon::paintIcon(painter, m_props.icon, m.iconSize, T::kSun,
                       QPointF(m.padding.left(), m.padding.top() + (header - icon.height()) / 2));
    TextPainter tp({.text = m_props.title,
                    .style = T::fun(m.titleSize, {.color = T::kCream}),
                    .maxLines = 1,
                    .textScale = media().textScale});
    // On a phone the title starts at 10 + 16.1 + 6 = 32.1.
    const qreal left = m.padding.left() + icon.width() + kKidPanelIconGap;
    tp.layout(std::max<qreal>(0, width() - left - m.padding.right()));
    tp.paint(painter, QPointF(left, m.padding.top() + (header - tp.height()) / 2));
}
