/*
 * Measures and paints a rounded bubble holding one line of text, with an optional speaker glyph
 * before it. setProps() swaps in new properties, starts a cross-fade when the text differs and
 * requests a build; build() then renews semantics, tap handling, overflow and geometry. Both the
 * size methods and paint() take their numbers from metricsAt(), so measuring and drawing agree.
 * The text style is written out in textSizeAt(), sizeHint() and paint(); change all three
 * together, or the measured height no longer fits the drawn line.
 */
#include "widgets/guide_bubble.h"

#include "paint/box_decoration.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "widgets/kid_icon.h"
#include "widgets/story_theme_watch.h"

#include <QPainter>
#include <QtMath>

namespace {

// The scales a bubble is drawn at: down to half its standard size.
qreal guideBubbleScale(qreal scale)
{
    // Out-of-range scales are clamped, not rejected: 0.3 is drawn as 0.5 and 1.4 as 1, so a bubble
    // is never enlarged.
    return std::clamp<qreal>(scale, 0.5, 1.0);
}

}  // namespace

GuideBubble::GuideBubble(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(new StoryThemeWatch(this))
    , m_tap(new TapHandler(this))
    , m_fade(new AnimationController(this, kTextFadeMs))
    , m_glyph(this, m_props.speaking ? T::kAmber : T::kSun, kGlyphMs, Curve(), [this] { markNeedsPaint(); })
{
    m_glyph.setAlwaysRun(true);
    // Starts as a finished fade, so the first line shows at full opacity and paint() skips the
    // still empty m_previousText.
    m_fade->setValue(1.0);
    connect(m_fade, &AnimationController::valueChanged, this, [this] { markNeedsPaint(); });
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    // Reads m_props at the time of the tap, so a callback replaced through setProps() needs no new
    // handler. An empty callback is skipped, since calling it would throw.
    m_tap->setOnTap([this] {
        if (m_props.onTap)
            m_props.onTap();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A first value with a fixed radius; build() replaces it using the radius of the current
    // metrics.
    setOverflow(T::sticker(T::kWhite, kDepth, 26).overflowPixels());
    requestBuild();
}

GuideBubble::~GuideBubble() = default;

void GuideBubble::setProps(Props props)
{
    const Props old = std::exchange(m_props, std::move(props));
    if (old.text != m_props.text) {
        // A change in mid-fade drops the oldest line: the one that was coming in becomes the
        // outgoing line and restarts at full opacity.
        m_previousText = old.text;
        m_fade->forward(0.0);  // jumps under reduce motion
        updateGeometry();
    }
    // Both feed metricsAt(), so the height for a given width can change even when the text stays
    // the same.
    if (old.scale != m_props.scale || old.replay != m_props.replay)
        updateGeometry();
    m_glyph.setTarget(m_props.speaking ? T::kAmber : T::kSun);
    requestBuild();
}

GuideBubble::Metrics GuideBubble::metricsAt(qreal scale) const
{
    Metrics m;
    switch (layoutOf(this)) {
    case DeviceLayout::phone:
        m = {T::Type::lead, QMarginsF(9, 9, 14, 10), 20, 30, 9};
        break;
    case DeviceLayout::phoneLandscape:
        m = {T::Type::bodyLarge, QMarginsF(12, 12, 20, 13), 26, 30, 12};
        break;
    default:
        m = {T::Type::titleLarge, QMarginsF(12, 12, 20, 13), 26, 36, 12};
        break;
    }
    if (!m_props.replay) {
        // The line alone, as far from the left edge as from the right.
        m.glyph = 0;
        m.gap = 0;
        m.padding.setLeft(m.padding.right());
    }
    const qreal k = guideBubbleScale(scale);
    // One factor shrinks all values together: on a phone at 0.5 the glyph goes from 30 to 15 and
    // the gap from 9 to 4.5.
    if (k < 1)
        m = {m.textSize * k, m.padding * k, m.radius * k, m.glyph * k, m.gap * k};
    return m;
}

double GuideBubble::textFade() const
{
    return m_fade->value();
}

QString GuideBubble::semanticLabel() const
{
    return QStringLiteral("重听") + m_theme->theme().partner() + QStringLiteral("的话，") + m_props.text;
}

QSizeF GuideBubble::textSizeAt(const QString &text, qreal maxWidth, const Metrics &m) const
{
    TextPainter tp({.text = text,
                    .style = T::fun(m.textSize, {.color = KidPalette::kGuideText, .height = 1.35}),
                    .balance = true,
                    .textScale = media().textScale});
    // Padding and glyph can use up a narrow box entirely, so the layout width is held at 1 or
    // more.
    tp.layout(std::max<qreal>(1, maxWidth));
    return tp.size();
}

int GuideBubble::heightForWidth(int width) const
{
    return heightForWidthAt(width, m_props.scale);
}

int GuideBubble::heightForWidthAt(int width, qreal scale) const
{
    const Metrics m = metricsAt(scale);
    // paint() must arrive at this same width, or the line wraps differently. A phone bubble 300
    // wide at scale 1 leaves 300 - 9 - 14 - 30 - 9 = 238.
    const qreal textWidth = width - m.padding.left() - m.padding.right() - m.glyph - m.gap;
    const qreal content = std::max(m.glyph, textSizeAt(m_props.text, textWidth, m).height());
    const qreal minHeight = kMinHeight * guideBubbleScale(scale);
    // The glyph or the text, whichever is taller, sets the height above the floor: a 30 high phone
    // row needs 30 + 9 + 10 = 49 and still gets 64.
    return qCeil(std::max(minHeight, content + m.padding.top() + m.padding.bottom()));
}

QSize GuideBubble::sizeHint() const
{
    const Metrics m = metrics();
    TextPainter tp({.text = m_props.text,
                    .style = T::fun(m.textSize, {.color = KidPalette::kGuideText, .height = 1.35}),
                    .balance = true,
                    .textScale = media().textScale});
    // Laid out without a width limit, so the preferred width is that of the unwrapped line.
    tp.layout();
    const int w = qCeil(m.padding.left() + m.glyph + m.gap + tp.width() + m.padding.right());
    return {w, heightForWidth(w)};
}

QSize GuideBubble::minimumSizeHint() const
{
    const Metrics m = metrics();
    return {qCeil(m.padding.left() + m.glyph + m.gap + 3 * m.textSize + m.padding.right()),
            qCeil(kMinHeight * guideBubbleScale(m_props.scale))};
}

void GuideBubble::build()
{
    if (m_props.replay)
        Semantics::set(
            this, {.role = QAccessible::Button, .label = semanticLabel(), .liveRegion = true, .onTap = m_props.onTap});
    else
        Semantics::set(this, {.role = QAccessible::StaticText, .label = m_props.text, .liveRegion = true});
    m_tap->setEnabled(m_props.replay);
    setOverflow(T::sticker(T::kWhite, kDepth, metrics().radius).overflowPixels());
    // The size follows the text, the arrangement and the text scale, which a
    // layout may have asked for before the bubble stood in its window.
    updateGeometry();
    markNeedsPaint();
}

void GuideBubble::paint(QPainter &painter)
{
    const Metrics m = metrics();
    const StoryTheme theme = m_theme->theme();
    const bool themed = theme != StoryTheme::bedtime;
    const BoxDecoration surface = themed ? T::sticker(T::kWhite, kDepth, m.radius,
                                                      {.gradient = Gradient::vertical(T::kWhite, theme.paper()),
                                                       .ledge = T::over(theme.base(), 65, theme.accent())})
                                         : T::sticker(T::kWhite, kDepth, m.radius,
                                                      {.gradient = Gradient::vertical(T::kCreamTop,
                                                                                      KidPalette::kGuideBubbleBottom),
                                                       .ledge = T::kTan});
    surface.paint(painter, QRectF(rect()));

    // One centred row: the glyph and the line, no wider than needed.
    const QRectF inner = QRectF(rect()).marginsRemoved(m.padding);
    const qreal textMax = inner.width() - m.glyph - m.gap;
    const QSizeF text = textSize(m_props.text, textMax);
    const qreal rowWidth = m.glyph + m.gap + text.width();
    // Centres glyph and text as one unit: with 277 inside the padding and a row of 30 + 9 + 100 =
    // 139, it starts 69 in. A row that is too wide starts at the padding, not left of it.
    const qreal left = inner.left() + std::max<qreal>(0, (inner.width() - rowWidth) / 2);
    const QRectF glyph(left, inner.center().y() - m.glyph / 2, m.glyph, m.glyph);
    if (m_props.replay) {
        BoxDecoration{.color = m_glyph.value(), .borderColor = T::kInk, .borderWidth = 2, .radius = m.glyph / 2}.paint(
            painter, glyph);
        const qreal iconSize = 0.42 * m.glyph;
        const QSizeF icon = KidIcon::boxSize(KI::speaker, iconSize);
        KidIcon::paintIcon(painter, KI::speaker, iconSize, T::kInk,
                           glyph.center() - QPointF(icon.width() / 2, icon.height() / 2));
    }

    auto paintLine = [&](const QString &line, qreal opacity) {
        if (opacity <= 0)
            return;
        TextPainter tp({.text = line,
                        .style = T::fun(m.textSize, {.color = KidPalette::kGuideText, .height = 1.35}),
                        .balance = true,
                        .textScale = media().textScale});
        tp.layout(std::max<qreal>(1, textMax));
        painter.save();
        painter.setOpacity(opacity);
        // Without replay, glyph and gap are 0, so this x is simply the left end of the row. An
        // outgoing line also starts here, at the place computed for the new text.
        tp.paint(painter, QPointF(glyph.right() + m.gap, inner.center().y() - tp.height() / 2));
        painter.restore();
    };
    // The two opacities add up to 1: at 0.25 the old line is drawn at 0.75 and the new one at
    // 0.25.
    const double f = m_fade->value();
    if (f < 1)
        paintLine(m_previousText, 1 - f);
    paintLine(m_props.text, f);
}
