/*
 * Shows a title, an optional subtitle and a trailing icon as one row that can act as a button.
 * Whether it is one depends on onTap alone: build() derives the tap handler's state, the
 * accessible role and the accessible action from it. Pointer and accessibility taps both end in
 * tap(). textHeight() serves the height given to the layout as well as the centring in paint(), so
 * the two must use the same styles, text scale and text width.
 */
#include "widgets/parent_row.h"

#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kParentRowPadY = 6;
constexpr qreal kSubtitleGap = 2;
constexpr qreal kParentRowIconSize = 14;
constexpr qreal kParentRowIconGap = 8;

TextStyle parentRowTitleStyle()
{
    return T::sans(T::Type::bodyLarge, {.color = T::kText, .weight = 800});
}

TextStyle parentRowSubtitleStyle()
{
    return T::sans(T::Type::caption, {.color = T::kMuted, .weight = 500});
}

}  // namespace

ParentRow::ParentRow(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_taps(new TapHandler(this, [this] { tap(); }))
{
    setObjectName(QStringLiteral("parentRow"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        markNeedsPaint();
    });
    requestBuild();
}

void ParentRow::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString ParentRow::semanticLabel() const
{
    if (m_props.subtitle)
        return m_props.title + QStringLiteral("，") + *m_props.subtitle;
    return m_props.title;
}

void ParentRow::tap()
{
    if (!m_props.onTap)
        return;
    // Runs a copy, because the callback may call setProps() on this row, which would replace the
    // stored function while it is still running.
    auto onTap = m_props.onTap;
    onTap();
}

void ParentRow::build()
{
    const bool tappable = bool(m_props.onTap);
    m_taps->setEnabled(tappable);
    // Without onTap the accessible action is left empty too, so a plain row does not offer a press
    // that would do nothing.
    Semantics::set(this, {.role = tappable ? QAccessible::Button : QAccessible::StaticText,
                          .label = semanticLabel(),
                          .onTap = tappable ? std::function<void()>([this] { tap(); }) : std::function<void()>()});
    // A new subtitle or a longer title can change the height for the same width, so the layout has
    // to ask again.
    updateGeometry();
    markNeedsPaint();
}

qreal ParentRow::textHeight(qreal width) const
{
    const qreal scale = media().textScale;
    TextPainter title({.text = m_props.title, .style = parentRowTitleStyle(), .textScale = scale});
    // A row narrower than the icon and its gap gives a negative text width; 1 is the least that is
    // laid out. paint() applies the same limit.
    title.layout(std::max<qreal>(width, 1));
    qreal h = title.height();
    if (m_props.subtitle) {
        TextPainter sub({.text = *m_props.subtitle, .style = parentRowSubtitleStyle(), .textScale = scale});
        sub.layout(std::max<qreal>(width, 1));
        h += kSubtitleGap + sub.height();
    }
    return h;
}

QSize ParentRow::sizeHint() const
{
    return QSize(240, heightForWidth(240));
}

QSize ParentRow::minimumSizeHint() const
{
    // The width may shrink to nothing, as the text wraps to what is left; the real height then
    // comes from heightForWidth().
    return QSize(0, qCeil(kMinHeight));
}

int ParentRow::heightForWidth(int width) const
{
    const qreal textWidth = width - kParentRowIconGap - KidIcon::boxSize(m_props.icon, kParentRowIconSize).width();
    // With 6 of padding above and below, text up to 35 high fits the minimum of 47. Text 50 high
    // makes the row 62.
    return qCeil(std::max(kMinHeight, textHeight(textWidth) + 2 * kParentRowPadY));
}

void ParentRow::paint(QPainter &painter)
{
    const QRectF box(rect());
    // onTap is checked as well, since new props may remove it while the row is held down.
    if (m_pressed && m_props.onTap)
        painter.fillRect(box, T::withAlpha(T::kText, 0x14));
    // The rule is painted inside the row's own top pixel and adds nothing to its height.
    if (m_props.divider)
        painter.fillRect(QRectF(0, 0, box.width(), 1), AdultPalette::kDivider);

    const QSizeF iconBox = KidIcon::boxSize(m_props.icon, kParentRowIconSize);
    const qreal textWidth = std::max<qreal>(1, box.width() - kParentRowIconGap - iconBox.width());
    const qreal scale = media().textScale;
    TextPainter title({.text = m_props.title, .style = parentRowTitleStyle(), .textScale = scale});
    title.layout(textWidth);
    // Centres title and subtitle as one block: text 30 high in a row of 47 starts at 8.5.
    qreal y = (box.height() - textHeight(textWidth)) / 2;
    title.paint(painter, QPointF(0, y));
    if (m_props.subtitle) {
        y += title.height() + kSubtitleGap;
        TextPainter sub({.text = *m_props.subtitle, .style = parentRowSubtitleStyle(), .textScale = scale});
        sub.layout(textWidth);
        sub.paint(painter, QPointF(0, y));
    }
    KidIcon::paintIcon(painter, m_props.icon, kParentRowIconSize, T::kText,
                       QPointF(box.width() - iconBox.width(), (box.height() - iconBox.height()) / 2));
}
