/*
 * Shows a story's text in balanced, centred lines, with a highlighted part that grows from the
 * start and wheel scrolling when the text is taller than its box. CaptionLayout breaks the lines
 * for both contentHeight and paint, so the two must pass it the same font, width and line height
 * or the scroll range would not fit what is drawn. The offset is kept in m_scroll, which
 * wheelEvent limits and setProps resets for a new text.
 */
#include "widgets/story_caption.h"

#include "paint/text_painter.h"
#include "theme/tokens.h"
#include "ui/layout.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"

#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtMath>

namespace {

constexpr qreal kStoryCaptionLineHeight = 1.38;

// The text's lines in a width, each with its position; the layout keeps them.
struct CaptionLayout
{
    QTextLayout layout;
    qreal height = 0;

    CaptionLayout(const QString &text, const QFont &font, qreal width, qreal lineHeight)
        : layout(text, font)
    {
        QTextOption option(Qt::AlignHCenter);
        // Lines break between words, and inside a word when it alone is too wide.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        // The lines share the text evenly and stand centred in the width.
        const qreal breakWidth = TextPainter::balancedWidth(text, font, width);
        // If 600 is available and the balanced width is 480, the block starts at 60; the option
        // above centres each line within the 480.
        const qreal left = (width - breakWidth) / 2;
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text this line takes, so it is set before the next line
            // is created.
            line.setLineWidth(breakWidth);
            line.setPosition(QPointF(left, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
        }
        layout.endLayout();
        height = y;
    }
};

}  // namespace

StoryCaption::StoryCaption(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The child's notices stand clear of the page's text.
    OverlayHost::setKeepClear(this);
    requestBuild();
}

void StoryCaption::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    // A change of the highlight alone keeps the scroll position and the size.
    if (old.text != m_props.text) {
        m_scroll = 0;
        updateGeometry();
    }
    requestBuild();
}

qreal StoryCaption::textSize() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return T::Type::body;
    case DeviceLayout::phone:
        return T::Type::lead;
    default:
        return T::Type::headline;
    }
}

qreal StoryCaption::maxHeight() const
{
    switch (layoutOf(this)) {
    case DeviceLayout::phoneLandscape:
        return 48;
    case DeviceLayout::phone:
        return 68;
    default:
        // At a size of 20 this is 63, a little over two lines of 27.6 at text scale 1, so longer
        // text has to scroll.
        return 3.15 * textSize();
    }
}

// Turns a count of code points into UTF-16 units, which text layout ranges are measured in. For a
// letter followed by an emoji stored as a surrogate pair, 2 code points give 1 + 2 = 3 units. The
// count stops at the end of the text, and a high surrogate in last place counts as one unit.
int StoryCaption::highlightLength(const QString &text, int codePoints)
{
    int units = 0;
    for (int n = 0; n < codePoints && units < text.size(); ++n)
        units += QChar::isHighSurrogate(text.at(units).unicode()) && units + 1 < text.size() ? 2 : 1;
    return units;
}

qreal StoryCaption::contentHeight(qreal width) const
{
    const TextStyle style = T::sans(textSize(),
                                    {.color = T::kCaption, .height = kStoryCaptionLineHeight, .weight = 600});
    // The width is capped as in box(), so measuring and painting break the lines alike.
    const CaptionLayout lines(m_props.text, style.font(media().textScale), std::min(width, kMaxWidth),
                              style.lineHeight(media().textScale));
    return lines.height;
}

int StoryCaption::heightForWidth(int width) const
{
    return qCeil(std::min(maxHeight(), contentHeight(width)));
}

QSize StoryCaption::sizeHint() const
{
    return {qCeil(kMaxWidth), heightForWidth(qCeil(kMaxWidth))};
}

QRectF StoryCaption::box() const
{
    const qreal w = std::min<qreal>(width(), kMaxWidth);
    const qreal h = std::min<qreal>(height(), maxHeight());
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void StoryCaption::build()
{
    Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text});
    markNeedsPaint();
}

void StoryCaption::wheelEvent(QWheelEvent *event)
{
    const qreal overflow = std::max<qreal>(0, contentHeight(box().width()) - box().height());
    // A usual wheel notch of 120 moves the text by 30. Turning down gives a negative delta and so
    // a larger offset, up to the part that does not fit.
    const qreal next = std::clamp(m_scroll - event->angleDelta().y() / 4.0, 0.0, overflow);
    if (next != m_scroll) {
        m_scroll = next;
        markNeedsPaint();
    }
    // When everything fits, the event is left for the parent, which may scroll instead.
    event->setAccepted(overflow > 0);
}

void StoryCaption::paint(QPainter &painter)
{
    const QRectF area = box();
    const TextStyle style = T::sans(textSize(),
                                    {.color = T::kCaption, .height = kStoryCaptionLineHeight, .weight = 600});
    CaptionLayout lines(m_props.text, style.font(media().textScale), area.width(), style.lineHeight(media().textScale));
    QList<QTextLayout::FormatRange> formats;
    // A negative count is treated as no highlight.
    const int lit = highlightLength(m_props.text, std::max(0, m_props.highlighted));
    if (lit > 0) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = lit;
        range.format.setForeground(T::kSun);
        formats << range;
    }
    painter.save();
    // Keeps scrolled lines inside the box while respecting a clip already set on the painter.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(T::kCaption);
    // Content shorter than the box stands in its middle.
    const qreal top = area.top() + std::max<qreal>(0, (area.height() - lines.height) / 2) - m_scroll;
    // Text 40 high in a box of 68 starts 14 down; taller text starts at the top edge, less the
    // scroll offset. The format range recolours the highlighted part, and the rest uses the pen.
    lines.layout.draw(&painter, QPointF(area.left(), top), formats.toVector());
    painter.restore();
}
