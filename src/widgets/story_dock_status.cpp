/*
 * Shows a page label above an AI note in one of two forms. In the compact layouts paint() draws
 * both as plain text and the child widgets stay hidden; elsewhere the chip and the pill are shown
 * and paint() does nothing. sizeHint() measures whichever form applies, build() switches the
 * children and the accessible text, and place() centres the visible ones.
 */
#include "widgets/story_dock_status.h"

#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "widgets/ai_label.h"
#include "widgets/chip2.h"

#include <QPainter>
#include <QtMath>

namespace {

const QString kAiShort = QStringLiteral("AI 生成");
constexpr int kStoryDockStatusGap = 4;

TextPainter::Props pageText(const QString &text, qreal scale)
{
    return {.text = text,
            .style = T::sans(T::Type::fine, {.color = T::kCream, .weight = 700}),
            .maxLines = 1,
            .textScale = scale};
}

TextPainter::Props aiText(qreal scale)
{
    return {.text = kAiShort,
            .style = T::sans(T::Type::micro, {.color = T::kSun, .weight = 600}),
            .maxLines = 1,
            .textScale = scale};
}

}  // namespace

StoryDockStatus::StoryDockStatus(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_chip(new Chip2({}, this))
    , m_ai(new AiLabel({.text = kAiShort}, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    requestBuild();
}

void StoryDockStatus::setProps(Props props)
{
    // Unchanged props cause no new layout or repaint.
    if (props.pageLabel == m_props.pageLabel && props.showAi == m_props.showAi)
        return;
    m_props = std::move(props);
    updateGeometry();
    requestBuild();
}

bool StoryDockStatus::compact() const
{
    const DeviceLayout layout = layoutOf(this);
    return layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
}

QSize StoryDockStatus::sizeHint() const
{
    // The larger width counts and the heights add up. A chip of 60 by 28 over a pill of 50 by 20
    // gives a width of 60 and a height of 28 + 4 + 20 = 52; the compact texts stack without a gap.
    // Rounding up keeps fractional text sizes from being cut.
    qreal w = 0;
    qreal h = 0;
    const bool page = !m_props.pageLabel.isEmpty();
    if (compact()) {
        if (page) {
            TextPainter tp(pageText(m_props.pageLabel, media().textScale));
            tp.layout();
            w = tp.width();
            h = tp.height();
        }
        if (m_props.showAi) {
            TextPainter tp(aiText(media().textScale));
            tp.layout();
            w = std::max(w, tp.width());
            h += tp.height();
        }
    } else {
        if (page) {
            // Measured, not set: a size query changes nothing (the chip
            // takes the label in build()).
            const QSize chip = Chip2::sizeFor({.text = m_props.pageLabel}, m_chip->media().textScale);
            w = chip.width();
            h = chip.height();
        }
        if (m_props.showAi) {
            const QSize ai = m_ai->sizeHint();
            w = std::max<qreal>(w, ai.width());
            h += (page ? kStoryDockStatusGap : 0) + ai.height();
        }
    }
    return {qCeil(w), qCeil(h)};
}

void StoryDockStatus::build()
{
    const bool page = !m_props.pageLabel.isEmpty();
    const bool small = compact();
    m_chip->setProps({.text = m_props.pageLabel});
    m_chip->setVisible(!small && page);
    m_ai->setVisible(!small && m_props.showAi);
    QStringList parts;
    if (page)
        parts << m_props.pageLabel;
    if (m_props.showAi)
        parts << kAiShort;
    // One label stands for both parts in either form: "3/12" with the note reads "3/12，AI 生成". The
    // children are excluded so nothing is read twice, and with no parts the widget is hidden from
    // assistive technologies.
    Semantics::set(this, {.role = QAccessible::StaticText,
                          .label = parts.join(QStringLiteral("，")),
                          .hidden = parts.isEmpty(),
                          .excludeChildren = true});
    updateGeometry();
    // Comes after the setVisible() calls because place() reads the children's visibility.
    place();
    markNeedsPaint();
}

void StoryDockStatus::place()
{
    int y = 0;
    // isVisibleTo() is true for a child that isn't hidden even while this widget itself isn't
    // shown yet, so placement works before the first show. Without a chip the pill starts at 0.
    if (m_chip->isVisibleTo(this)) {
        const QSize chip = m_chip->sizeHint();
        m_chip->setGeometry((width() - chip.width()) / 2, 0, chip.width(), chip.height());
        y = chip.height() + kStoryDockStatusGap;
    }
    if (m_ai->isVisibleTo(this)) {
        const QSize ai = m_ai->sizeHint();
        m_ai->setGeometry((width() - ai.width()) / 2, y, ai.width(), ai.height());
    }
}

void StoryDockStatus::resizeEvent(QResizeEvent *event)
{
    Widget::resizeEvent(event);
    place();
}

void StoryDockStatus::paint(QPainter &painter)
{
    if (!compact())
        return;
    qreal y = 0;
    if (!m_props.pageLabel.isEmpty()) {
        // Uses the same text props as sizeHint(), so the drawn lines match the measured space.
        TextPainter tp(pageText(m_props.pageLabel, media().textScale));
        tp.layout();
        tp.paint(painter, QPointF((width() - tp.width()) / 2, y));
        y += tp.height();
    }
    if (m_props.showAi) {
        TextPainter tp(aiText(media().textScale));
        tp.layout();
        tp.paint(painter, QPointF((width() - tp.width()) / 2, y));
    }
}
