/*
 * Shows a text label that acts as a button and sizes itself to that label. Props go through
 * build(), which updates the tap handler, the accessibility entry and the layout. sizeHint() and
 * paint() each lay out the label anew with the same style and text scale, so the measured size
 * fits what is drawn.
 */
#include "widgets/adult_text_button.h"

#include "paint/text_painter.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal kAdultTextButtonPadX = 10;
constexpr qreal kAdultTextButtonRadius = 10;
constexpr qreal kAdultTextButtonDimmed = 0.4;

TextStyle adultTextButtonStyle(const QColor &color)
{
    return T::sans(T::Type::small, {.color = color, .weight = 800});
}

}  // namespace

AdultTextButton::AdultTextButton(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_taps(new TapHandler(this, [this] { tap(); }))
{
    setObjectName(QStringLiteral("adultTextButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The pressed state lives in the tap handler and not in the props, so a change needs a repaint
    // but no build.
    connect(m_taps, &TapHandler::pressedChanged, this, [this] { markNeedsPaint(); });
    requestBuild();
}

void AdultTextButton::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QColor AdultTextButton::labelColor() const
{
    return m_props.warning ? AdultPalette::kWarning : AdultPalette::kFrame;
}

void AdultTextButton::tap()
{
    if (!m_props.onTap)
        return;
    // The copy keeps the function alive if the handler replaces the props during the call.
    auto onTap = m_props.onTap;
    onTap();
}

void AdultTextButton::build()
{
    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    Semantics::set(this, Semantics::button(m_props.label, enabled, [this] { tap(); }));
    // A new label or text scale changes the size hint, and the parent layout must be told to ask
    // for it again.
    updateGeometry();
    markNeedsPaint();
}

QSize AdultTextButton::sizeHint() const
{
    TextPainter text(
        {.text = m_props.label, .style = adultTextButtonStyle(labelColor()), .textScale = media().textScale});
    text.layout();
    // Rounded up so the label is not cut: a text 50.3 wide gives 70.3 with the padding, hence 71.
    // The height is at least 36.
    return QSize(qCeil(text.width() + 2 * kAdultTextButtonPadX), qCeil(std::max(kMinHeight, text.height())));
}

void AdultTextButton::paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is set before anything is drawn, so it applies to the label as well.
    if (!m_props.onTap)
        painter.setOpacity(kAdultTextButtonDimmed);
    if (m_taps->isPressed()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::withAlpha(T::kText, 0x14));
        painter.drawRoundedRect(QRectF(rect()), kAdultTextButtonRadius, kAdultTextButtonRadius);
    }
    TextPainter text(
        {.text = m_props.label, .style = adultTextButtonStyle(labelColor()), .textScale = media().textScale});
    text.layout();
    text.paint(painter, QPointF((width() - text.width()) / 2, (height() - text.height()) / 2));
}
