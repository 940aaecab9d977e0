/*
 * Paints a row of equal tabs itself and lays an invisible child widget over each one to take its
 * taps. The position in tabs() ties everything together: label, icon, route key, tap target and
 * pressed state share one index. A tap or an accessibility action goes through go() to the
 * navigator; the highlight does not move until setProps() brings a new current key. tabRect()
 * places both the drawing and the targets, so the two stay aligned.
 */
#include "widgets/parent_nav.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kPadLeft = 8;
constexpr qreal kPadTop = 7;
constexpr qreal kPadRight = 8;
constexpr qreal kPadBottom = 10;
constexpr qreal kTabMinHeight = 50;
constexpr qreal kParentNavIconSize = 19;
constexpr qreal kParentNavIconGap = 3;
constexpr qreal kParentNavRadius = 14;
constexpr qreal kParentNavFrame = 2;

}  // namespace

// The order here is the order on screen. A key serves both as the argument of the route and as the
// value compared with Props::current, so changing one affects both.
const QList<ParentNav::Tab> &ParentNav::tabs()
{
    static const QList<Tab> list{{QStringLiteral("overview"), QStringLiteral("概览"), KI::photo},
                                 {QStringLiteral("works"), QStringLiteral("作品"), KI::book},
                                 {QStringLiteral("children"), QStringLiteral("孩子"), KI::person},
                                 {QStringLiteral("devices"), QStringLiteral("设备"), KI::device},
                                 {QStringLiteral("settings"), QStringLiteral("设置"), KI::menu}};
    return list;
}

ParentNav::ParentNav(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("parentNav"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The parent toast stands above the tabs and leaves them their taps.
    OverlayHost::setKeepClear(this);
    for (int i = 0; i < tabs().size(); ++i) {
        auto *target = new QWidget(this);
        target->setObjectName(QStringLiteral("parentNavTab"));
        auto *taps = new TapHandler(target, [this, i] { go(i); });
        connect(taps, &TapHandler::pressedChanged, this, [this, i](bool pressed) {
            // A release clears the highlight if it still belongs to this tab. When tab 3 is
            // pressed before tab 1 is let go, the late release of 1 leaves 3 highlighted.
            m_pressed = pressed ? i : (m_pressed == i ? -1 : m_pressed);
            markNeedsPaint();
        });
        m_targets << target;
    }
    requestBuild();
}

void ParentNav::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void ParentNav::go(int i)
{
    // Without a navigator above the widget a tap does nothing.
    if (Navigator *router = RootScope::navigatorOf(this))
        router->go(Routes::parentTab(tabs().at(i).key));
}

qreal ParentNav::textScale() const
{
    return TextPainter::clampTextScale(media().textScale, 0, kMaxTextScale);
}

// The first label stands for the rest: they share one style and are drawn on one line, so one
// measurement sets the height of the bar.
qreal ParentNav::labelHeight() const
{
    TextPainter label({.text = tabs().first().label, .style = T::fun(T::Type::caption), .textScale = textScale()});
    label.layout();
    return label.height();
}

QSize ParentNav::sizeHint() const
{
    // The icon is allowed 19 × 1.15 = 21.85, and with the gap of 3 that makes 24.85. The minimum
    // of 50 therefore holds until the label is higher than 25.15; up to there the bar is 7 + 50 +
    // 10 + 1 = 68 high, the last 1 being the rule on top.
    const qreal content = kParentNavIconSize * 1.15 + kParentNavIconGap + labelHeight();
    const qreal tab = std::max(kTabMinHeight, content);
    return QSize(5 * 64, qCeil(kPadTop + tab + kPadBottom + 1));
}

QSize ParentNav::minimumSizeHint() const
{
    return QSize(5 * 40, sizeHint().height());
}

// At a width of 320 the inner width is 304 and a share is 60.8, so tab 2 starts at 8 + 121.6 =
// 129.6. A bar 68 high leaves 50 for the tab, below the rule and the top padding.
QRectF ParentNav::tabRect(int i) const
{
    const qreal inner = width() - kPadLeft - kPadRight;
    const qreal share = inner / tabs().size();
    return {kPadLeft + i * share, 1 + kPadTop, share, height() - 1 - kPadTop - kPadBottom};
}

void ParentNav::placeTargets()
{
    // Rounds outward to whole pixels, so no gap opens between neighbours; they may overlap by a
    // column instead. At a width of 320, tab 0 ends at 68.8 and its target reaches 69, while that
    // of tab 1 starts at 68.
    for (int i = 0; i < m_targets.size(); ++i)
        m_targets.at(i)->setGeometry(tabRect(i).toAlignedRect());
}

void ParentNav::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    placeTargets();
}

void ParentNav::build()
{
    // The children stay in the accessibility tree because they are the tabs; the bar itself is
    // just their container.
    Semantics::set(this,
                   {.role = QAccessible::PageTabList, .label = QStringLiteral("家长端导航"), .excludeChildren = false});
    for (int i = 0; i < m_targets.size(); ++i) {
        Semantics::set(m_targets.at(i), {.role = QAccessible::PageTab,
                                         .label = tabs().at(i).label,
                                         .toggled = tabs().at(i).key == m_props.current,
                                         .onTap = [this, i] { go(i); }});
    }
    // The height comes before the targets, since tabRect() reads height(). A changed text scale
    // can alter it without a change of width.
    setFixedHeight(sizeHint().height());
    placeTargets();
    markNeedsPaint();
}

void ParentNav::paint(QPainter &painter)
{
    const QRectF box(rect());
    painter.fillRect(box, AdultPalette::kTabBar);
    painter.fillRect(QRectF(0, 0, box.width(), 1), AdultPalette::kTabBarRule);
    const qreal scale = textScale();
    for (int i = 0; i < tabs().size(); ++i) {
        const Tab &tab = tabs().at(i);
        const QRectF r = tabRect(i);
        const bool current = tab.key == m_props.current;
        if (current) {
            const BoxDecoration frame{.color = AdultPalette::kHighlight,
                                      .borderColor = AdultPalette::kFrame,
                                      .borderWidth = kParentNavFrame,
                                      .radius = kParentNavRadius};
            frame.paint(painter, r);
        }
        // Drawn over the frame but under the icon and label, so a press on the current tab tints
        // its box and leaves the content clear.
        if (i == m_pressed) {
            const BoxDecoration ripple{.color = T::withAlpha(AdultPalette::kFrame, 0x1F), .radius = kParentNavRadius};
            ripple.paint(painter, r);
        }
        const QColor colour = current ? AdultPalette::kFrame : AdultPalette::kInactiveTab;
        TextPainter label({.text = tab.label,
                           .style = T::fun(T::Type::caption, {.color = colour}),
                           .maxLines = 1,
                           .textScale = scale});
        label.layout();
        const QSizeF iconBox = KidIcon::boxSize(tab.icon, kParentNavIconSize);
        const qreal content = iconBox.height() + kParentNavIconGap + label.height();
        // Icon, gap and label are centred as one block, so a larger label moves the icon up as
        // well.
        const qreal top = r.center().y() - content / 2;
        KidIcon::paintIcon(painter, tab.icon, kParentNavIconSize, colour,
                           QPointF(r.center().x() - iconBox.width() / 2, top));
        label.paint(painter, QPointF(r.center().x() - label.width() / 2, top + iconBox.height() + kParentNavIconGap));
    }
}
