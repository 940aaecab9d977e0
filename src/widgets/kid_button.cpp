/*
 * Lays out and paints a pill-shaped button with a ledge, a drop shadow, an optional icon and a
 * label. Props are the input: setProps compares old with new to start the icon fade, the glow or a
 * hold on input, then build derives metrics, colours, semantics and overflow from them. Presses
 * reach updatePressTarget, which sets the tween targets, and the tweens and controllers ask for
 * repaints as they move. Size hints, line counts and paint share m_metrics and the same label
 * style, so a change to one has to be made in the others.
 */
#include "widgets/kid_button.h"

#include "paint/box_decoration.h"
#include "paint/canvas_path.h"
#include "paint/text_painter.h"
#include "theme/kid_palette.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/input_settle.h"
#include "ui/keyboard_navigation.h"
#include "ui/layout.h"
#include "ui/semantics.h"
#include "ui/tap_handler.h"
#include "ui/tweened.h"
#include "widgets/sticker_face_p.h"
#include "widgets/story_theme_watch.h"
#include "widgets/tap_feedback.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {

constexpr qreal kKidButtonBorder = 2.5;
constexpr qreal kKidButtonPill = 100;
constexpr qreal kKidButtonLineHeight = 1.15;
constexpr int kMaxLines = 2;
constexpr QPointF kKidButtonDropOffset(0, 12);
constexpr qreal kKidButtonDropBlur = 18;
constexpr qreal kGlowSpread = 10;
constexpr qreal kGlowBlur = 24;
constexpr qreal kGlowBaseBlur = 6;
constexpr qreal kGlossInsetX = 14;
constexpr qreal kGlossTop = 4;
// A fraction of the button's minimum height, unlike the pixel insets above.
constexpr qreal kGlossHeight = 0.26;

// What the button paints past its box now: the ledge always, the drop shadow
// while enabled, the glow only while it runs.
QMargins kidButtonReach(bool enabled, bool glowing, qreal depth)
{
    // Starts with the ledge and keeps the larger value per side. The effects overlap, so their
    // margins are not added up.
    QMarginsF reach(0, 0, 0, depth);
    const auto take = [&reach](const QMarginsF &m) {
        reach = QMarginsF(std::max(reach.left(), m.left()), std::max(reach.top(), m.top()),
                          std::max(reach.right(), m.right()), std::max(reach.bottom(), m.bottom()));
    };
    if (enabled)
        take(BoxShadow{T::kShadow, kKidButtonDropOffset, kKidButtonDropBlur, 0}.overflow());
    // Uses the widest ring, blur 24 + 6 and spread 10, so the overflow can stay fixed while the
    // ring grows.
    if (glowing)
        take(BoxShadow{T::kGold, QPointF(), kGlowBlur + kGlowBaseBlur, kGlowSpread}.overflow());
    return QMargins(qCeil(reach.left()), qCeil(reach.top()), qCeil(reach.right()), qCeil(reach.bottom()));
}

}  // namespace

QString kidButtonKindText(KidButtonKind kind)
{
    switch (kind) {
    case KidButtonKind::primary:
        return QStringLiteral("KidButtonKind.primary");
    case KidButtonKind::cream:
        return QStringLiteral("KidButtonKind.cream");
    case KidButtonKind::quiet:
        return QStringLiteral("KidButtonKind.quiet");
    }
    return {};
}

KidButton::KidButton(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_theme(new StoryThemeWatch(this))
    , m_taps(new TapHandler(this))
    , m_glow(new AnimationController(this, kGlowMs))
    , m_iconFade(new AnimationController(this, kIconFadeMs))
{
    setObjectName(QStringLiteral("kidButton"));
    KeyboardNavigation::setFocusRadius(this, kKidButtonPill);
    m_shownIcon = m_props.icon;
    // The first icon counts as fully faded in, so it appears at once.
    m_iconFade->setValue(1.0);
    const auto repaint = [this] { markNeedsPaint(); };
    m_press = std::make_unique<Tweened<qreal>>(this, 0.0, kPressMs, Curve::easeOut(), repaint);
    // Starts at the value that suits the enabled state, so a new button does not animate its
    // shadow in.
    m_shadow = std::make_unique<Tweened<qreal>>(this, m_props.onTap ? 1.0 : 0.0, kPressMs, Curve::easeOut(), repaint);
    m_face = std::make_unique<Tweened<StickerFace>>(this, faceFor(m_theme->themed()), kPressMs, Curve::easeOut(),
                                                    repaint);
    connect(m_glow, &AnimationController::valueChanged, this, repaint);
    // The ring's margin is needed only while the glow runs, so the reach is worked out again when
    // it ends.
    connect(m_glow, &AnimationController::ended, this, [this] {
        setOverflow(kidButtonReach(bool(m_props.onTap), isGlowing(), m_metrics.depth));
        markNeedsPaint();
    });
    connect(m_iconFade, &AnimationController::valueChanged, this, repaint);
    connect(m_theme, &StoryThemeWatch::changed, this, [this] { requestBuild(); });
    connect(m_taps, &TapHandler::pressedChanged, this, [this](bool pressed) {
        m_pressed = pressed;
        updatePressTarget();
    });
    m_taps->setOnTap([this] { tap(); });
    // Size hints read m_metrics, so it is filled here without waiting for the requested build.
    m_metrics = computeMetrics();
    requestBuild();
}

KidButton::~KidButton()
{
    // The glow stops before the tweens and the ticker subscription go, and
    // its end no longer reaches this half-destroyed button.
    m_glow->disconnect(this);
    m_glow->stop();
}

void KidButton::setProps(Props props)
{
    // Keeps the old props, because the icon, label and name are compared with the new ones below.
    const Props old = std::exchange(m_props, std::move(props));
    if (m_props.icon != old.icon) {
        m_previousIcon = m_shownIcon;
        m_shownIcon = m_props.icon;
        // A cross-fade needs an icon on both sides. When one appears or goes away, the fade is set
        // to its end instead.
        if (m_previousIcon && m_shownIcon) {
            m_iconFade->setDuration(reduceMotion() ? 0 : kIconFadeMs);
            m_iconFade->forward(0.0);
        } else {
            m_iconFade->setValue(1.0);
        }
    }
    if (m_props.glow && m_props.label != old.label && !reduceMotion())
        startGlow();
    // A button named anew is another button in the same place ("结束录音"
    // becoming "去讲故事"): the taps still meant for the old one do not press
    // it. A label that only tells of work under way ("正在登录…" under the
    // name "登录并继续") keeps the button what it was.
    const QString oldName = old.semanticLabel.value_or(old.label);
    // The name is the semantic label if there is one, otherwise the label. An empty old name
    // starts no hold.
    if (!oldName.isEmpty() && m_props.semanticLabel.value_or(m_props.label) != oldName)
        InputSettle::hold(this, kNewNameMs);
    requestBuild();
}

KidButton::Metrics KidButton::computeMetrics() const
{
    Metrics m;
    const DeviceLayout layout = layoutOf(this);
    m.phone = layout == DeviceLayout::phone || layout == DeviceLayout::phoneLandscape;
    m.fontSize = m_props.fontSize.value_or(m.phone ? T::Type::bodyLarge : T::Type::title);
    // Both sizes come from the font size: 20 gives a label of 21.2 and, without an icon size of
    // its own, an icon of 18.
    m.labelSize = 1.06 * m.fontSize;
    m.iconSize = 0.9 * m_props.iconSize.value_or(m.fontSize);
    m.iconGap = m.phone ? 7 : 11;
    m.baseHeight = m_props.compact ? 48 : 64;
    // A requested minimum can only raise the height: for a compact button 40 stays at 48, while 60
    // gives 60. The base height is also the lower limit for the width.
    m.minHeight = std::max(m_props.minHeight.value_or(m.baseHeight), m.baseHeight);
    m.minWidth = std::max(m_props.minWidth, m.baseHeight);
    m.depth = m.phone ? 4 : 6;
    const qreal side = m.phone ? 14 : 26;
    m.padding = m_props.padding.value_or(QMarginsF(side, 6, side, 6));
    return m;
}

// Values are listed as top, bottom, ledge, foreground, border. Besides choosing a new look, the
// result is the target the face tween moves to, so a change of theme or state blends over.
StickerFace KidButton::faceFor(bool themedLook) const
{
    const StoryTheme theme = m_theme->theme();
    const bool enabled = bool(m_props.onTap);
    switch (m_props.kind) {
    case KidButtonKind::primary:
        // Tested before the theme, so a disabled primary button looks the same with or without
        // one. The other two kinds have no disabled face; when disabled they lose the drop shadow.
        if (!enabled)
            return {KidPalette::kDisabledFace, KidPalette::kDisabledFace, T::kNightLedge, KidPalette::kDisabledLabel,
                    KidPalette::kDisabledBorder};
        if (themedLook)
            return {theme.stickerTop(), theme.accent(), T::over(theme.base(), 95, theme.accent()), T::kInk, T::kInk};
        return {T::kAmberTop, T::kAmber, T::kAmberLedge, T::kInk, T::kInk};
    case KidButtonKind::cream:
        if (themedLook)
            return {T::kWhite, theme.paper(), T::over(theme.base(), 70, theme.paper()), T::kInk, T::kInk};
        return {T::kCreamTop, T::kCreamFace, T::kTan, T::kInk, T::kInk};
    case KidButtonKind::quiet:
        if (themedLook)
            return {T::over(theme.accent(), 40, theme.ledge()), theme.ledge(), theme.base(), KidPalette::kQuietLabel,
                    T::kInk};
        return {KidPalette::kQuietTop, T::kNightFace, T::kNightLedge, KidPalette::kQuietLabel, T::kInk};
    }
    return {};
}

void KidButton::build()
{
    m_metrics = computeMetrics();

    const bool enabled = bool(m_props.onTap);
    m_taps->setEnabled(enabled);
    // A press held while the button is switched off is forgotten, so it does not show as pressed
    // when it is enabled again.
    if (!enabled)
        m_pressed = false;

    const bool still = reduceMotion();
    // Durations go in before the new targets below, so under reduce motion the change takes no
    // time.
    m_press->setDuration(still ? 0 : kPressMs);
    m_shadow->setDuration(still ? 0 : kPressMs);
    m_face->setDuration(still ? 0 : kPressMs);
    m_face->setTarget(faceFor(m_theme->themed()));
    updatePressTarget();

    // Activation through assistive technology runs the same tap as a pointer, with its feedback
    // and its check for a callback.
    Semantics::set(this, Semantics::button(m_props.semanticLabel.value_or(m_props.label), enabled, [this] { tap(); }));

    setOverflow(kidButtonReach(enabled, isGlowing(), m_metrics.depth));

    setSizePolicy(m_props.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Preferred);
    updateGeometry();
    markNeedsPaint();
}

// Enabled and at rest gives press 0 and shadow 1, pressed gives 1 and 0, and disabled gives 0 for
// both. It is called from build as well as on press changes, because either the callback or the
// press can change the outcome.
void KidButton::updatePressTarget()
{
    const bool enabled = bool(m_props.onTap);
    const bool shownPressed = m_pressed && enabled;
    m_press->setTarget(shownPressed ? 1.0 : 0.0);
    m_shadow->setTarget(enabled && !shownPressed ? 1.0 : 0.0);
}

void KidButton::tap()
{
    // The semantics action calls this directly, so the enabled state is checked here as well.
    if (!m_props.onTap)
        return;
    kidTapFeedback();
    auto onTap = m_props.onTap;  // the callback may rebuild or delete us
    onTap();
}

void KidButton::afterFirstShow()
{
    if (m_props.glow && !reduceMotion())
        startGlow();
}

void KidButton::startGlow()
{
    // Started before the reach is computed, since isGlowing has to be true for the ring's margin
    // to be included.
    m_glow->forward(0.0);
    setOverflow(kidButtonReach(bool(m_props.onTap), isGlowing(), m_metrics.depth));
}

bool KidButton::isGlowing() const
{
    return m_glow->isAnimating();
}

qreal KidButton::glowStrength() const
{
    // Without this check a controller resting at 0 would read as full strength. While it runs,
    // strength falls from 1 to 0, quickly at first.
    if (!m_glow->isAnimating())
        return 0;
    return 1.0 - Curve::easeOut().transform(m_glow->value());
}

qreal KidButton::sinkOffset() const
{
    // Goes down by one less than the ledge's depth, so a pixel of ledge stays visible: 5 pixels
    // for a depth of 6.
    return m_press->value() * (m_metrics.depth - 1);
}

qreal KidButton::iconBlock() const
{
    if (!m_props.icon)
        return 0;
    // Icon width plus the gap to the label; zero without an icon, so callers can subtract it
    // unconditionally.
    return KidIcon::boxSize(*m_props.icon, m_metrics.iconSize).width() + m_metrics.iconGap;
}

QSizeF KidButton::labelSize(qreal maxWidth, int *lines, bool *cut) const
{
    // Font size, line height, line limit and text scale must match the painter in paint, or the
    // measured size no longer fits what is drawn. The colour has no effect on measuring.
    TextPainter text({.text = m_props.label,
                      .style = T::fun(m_metrics.labelSize, {.color = T::kInk, .height = kKidButtonLineHeight}),
                      .alignment = Qt::AlignHCenter,
                      .maxLines = kMaxLines,
                      .textScale = media().textScale});
    text.layout(maxWidth);
    if (lines)
        *lines = text.lineCount();
    if (cut)
        *cut = text.didExceedMaxLines();
    return text.size();
}

int KidButton::labelLines() const
{
    int lines = 0;
    // The same room paint leaves for the label: the width without borders, padding and icon block.
    // It is kept at 1 or more for the layout, as a very narrow button would make it negative.
    const qreal inner = width() - 2 * kKidButtonBorder - m_metrics.padding.left() - m_metrics.padding.right()
                        - iconBlock();
    (void)labelSize(std::max<qreal>(inner, 1), &lines);  // for the line count it reports
    return lines;
}

bool KidButton::labelCut() const
{
    bool cut = false;
    const qreal inner = width() - 2 * kKidButtonBorder - m_metrics.padding.left() - m_metrics.padding.right()
                        - iconBlock();
    (void)labelSize(std::max<qreal>(inner, 1), nullptr, &cut);  // for whether it cuts the label
    return cut;
}

QSize KidButton::sizeHint() const
{
    // Unlimited width keeps the label from wrapping, so the hint asks for its natural width.
    const QSizeF label = labelSize(std::numeric_limits<qreal>::infinity());
    const qreal iconH = m_props.icon ? KidIcon::boxSize(*m_props.icon, m_metrics.iconSize).height() : 0;
    const qreal w = 2 * kKidButtonBorder + m_metrics.padding.left() + m_metrics.padding.right() + iconBlock()
                    + label.width();
    const qreal h = 2 * kKidButtonBorder + m_metrics.padding.top() + m_metrics.padding.bottom()
                    + std::max(iconH, label.height());
    return QSize(qCeil(std::max(w, m_metrics.minWidth)), qCeil(std::max(h, m_metrics.minHeight)));
}

QSize KidButton::minimumSizeHint() const
{
    return QSize(qCeil(m_metrics.minWidth), qCeil(m_metrics.minHeight));
}

int KidButton::heightForWidth(int width) const
{
    // A narrower button may wrap the label to a second line, so the height is measured again for
    // the given width and does not come from sizeHint.
    const qreal inner = width - 2 * kKidButtonBorder - m_metrics.padding.left() - m_metrics.padding.right()
                        - iconBlock();
    const QSizeF label = labelSize(std::max<qreal>(inner, 1));
    const qreal iconH = m_props.icon ? KidIcon::boxSize(*m_props.icon, m_metrics.iconSize).height() : 0;
    const qreal h = 2 * kKidButtonBorder + m_metrics.padding.top() + m_metrics.padding.bottom()
                    + std::max(iconH, label.height());
    return qCeil(std::max(h, m_metrics.minHeight));
}

void KidButton::paint(QPainter &painter)
{
    const QRectF box(0, 0, width(), height());
    const StickerFace face = m_face->value();

    // The glow ring sits behind the face and does not sink with it.
    const qreal glow = glowStrength();
    if (glow > 0) {
        // The ring widens as it fades: it starts with alpha 0.55, blur 6 and spread 0, and at
        // strength 0.5 it has alpha 0.275, blur 18 and spread 5.
        const qreal t = 1.0 - glow;
        const BoxShadow ring{T::withAlpha(T::kGold, qRound(0.55 * glow * 255)), QPointF(),
                             kGlowBlur * t + kGlowBaseBlur, kGlowSpread * t};
        ring.paint(painter, box, kKidButtonPill);
    }

    painter.save();
    // Face, ledge, shadow and content move together from here until the last restore.
    painter.translate(0, sinkOffset());
    const qreal press = m_press->value();
    const qreal depth = m_metrics.depth;
    BoxDecoration body{.gradient = Gradient::vertical(face.top, face.bottom),
                       .borderColor = face.border,
                       .borderWidth = kKidButtonBorder,
                       .radius = kKidButtonPill};
    // The ledge shortens by as much as the button sinks, so its lower edge stays put. With depth 6
    // and press 0.5 the offset is 3.5 and the sink 2.5, again 6 together.
    body.shadows.append(BoxShadow{face.ledge, QPointF(0, depth + (1 - depth) * press), 0, 0});
    const qreal shadow = m_shadow->value();
    if (shadow > 0)
        body.shadows.append(BoxShadow{T::withAlpha(T::kShadow, qRound(T::kShadow.alpha() * shadow)),
                                      kKidButtonDropOffset, kKidButtonDropBlur, 0});
    body.paintShadows(painter, box);
    // The fill and the gloss go under the border, so the border stays crisp.
    const BoxDecoration fill{.gradient = body.gradient, .radius = kKidButtonPill};
    fill.paintBody(painter, box);
    const qreal gloss = m_props.kind == KidButtonKind::quiet ? 0.12 : 0.45;
    // The height follows the minimum height, not the current one, so a wrapped label does not
    // thicken the gloss: 0.26 × 64 = 16.64. The lower limit of 0 covers buttons narrower than both
    // insets.
    const QRectF strip(kGlossInsetX, kGlossTop, std::max<qreal>(0, box.width() - 2 * kGlossInsetX),
                       kGlossHeight * m_metrics.minHeight);
    painter.fillPath(CanvasPath::roundedRect(strip, kKidButtonPill), T::withAlpha(T::kWhite, qRound(gloss * 255)));
    const BoxDecoration frame{.borderColor = face.border, .borderWidth = kKidButtonBorder, .radius = kKidButtonPill};
    frame.paintBody(painter, box);

    // Content: icon and label in one centred row.
    const QRectF content = box.adjusted(kKidButtonBorder + m_metrics.padding.left(),
                                        kKidButtonBorder + m_metrics.padding.top(),
                                        -kKidButtonBorder - m_metrics.padding.right(),
                                        -kKidButtonBorder - m_metrics.padding.bottom());
    TextPainter text({.text = m_props.label,
                      .style = T::fun(m_metrics.labelSize, {.color = face.foreground, .height = kKidButtonLineHeight}),
                      .alignment = Qt::AlignHCenter,
                      .maxLines = kMaxLines,
                      .textScale = media().textScale});
    const qreal block = iconBlock();
    const qreal labelRoom = std::max<qreal>(content.width() - block, 1);
    text.layout(labelRoom);
    const qreal rowWidth = block + text.width();
    // With content 200 wide, a block of 30 and a text of 100, the row is 130 wide and starts 35
    // in, so the label belongs at 65. Its layout is 170 wide and centring adds 35 inside it, so it
    // is painted from 65 − 35 = 30.
    qreal x = content.left() + (content.width() - rowWidth) / 2;
    if (m_props.icon) {
        const QSizeF iconBox = KidIcon::boxSize(*m_props.icon, m_metrics.iconSize);
        const QPointF at(x, content.center().y() - iconBox.height() / 2);
        const qreal fade = m_iconFade->value();
        // Old and new icon share one corner, taken from the new icon's box, and their opacities
        // add up to 1.
        if (m_previousIcon && fade < 1) {
            painter.save();
            painter.setOpacity(1 - fade);
            KidIcon::paintIcon(painter, *m_previousIcon, m_metrics.iconSize, face.foreground, at);
            painter.restore();
        }
        painter.save();
        // Without an earlier icon there is nothing to fade from, so the icon is painted at full
        // opacity.
        painter.setOpacity(m_previousIcon ? fade : 1.0);
        KidIcon::paintIcon(painter, *m_props.icon, m_metrics.iconSize, face.foreground, at);
        painter.restore();
        x += block;
    }
    // Lines are centred inside the layout width; the row wants them centred on their own.
    text.paint(painter, QPointF(x - (labelRoom - text.width()) / 2, content.center().y() - text.height() / 2));
    painter.restore();
}
