#pragma once

#include "theme/tokens.h"
#include "ui/page_stack.h"
#include "ui/widget.h"
#include "widgets/kid_icon.h"

#include <QMarginsF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AnimationController;
class StoryThemeWatch;
class TapHandler;
struct StickerFace;
template<class T>
class Tweened;

enum class KidButtonKind { primary, cream, quiet };

// "KidButtonKind." followed by the value name.
[[nodiscard]] QString kidButtonKindText(KidButtonKind kind);

// The thick pill of the child side: a label with an optional drawn icon on a
// sticker face with an ink border, a vertical gradient, a hard ledge the face
// sinks onto while pressed and a soft drop shadow. Follows the active child's
// story theme (bedtime keeps the built-in warm colours). An accepted tap gives
// the selection haptic, then the tap sound, then calls onTap. Without onTap
// the button is disabled: it ignores touches and has no drop shadow (a primary
// one also turns flat grey-violet). With glow set it sends out an amber ring
// after it is first shown and whenever its label changes (never under reduce
// motion). A new name (the semantic label, else the label) makes it another
// button: it takes no taps or keys until that change has settled
// (InputSettle, kNewNameMs). The ledge, the shadows and
// the glow paint outside the box.
class KidButton : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString label;
        std::optional<KI> icon;
        KidButtonKind kind = KidButtonKind::primary;
        std::function<void()> onTap;
        std::optional<qreal> minHeight;
        qreal minWidth = 0;
        // Base text size; none: 16 on phone layouts, 20 otherwise.
        std::optional<qreal> fontSize;
        // Base icon size; none: the base text size.
        std::optional<qreal> iconSize;
        // None: 14 (phone layouts) or 26 left and right, 6 top and bottom.
        std::optional<QMarginsF> padding;
        // Replaces the label for assistive technologies.
        std::optional<QString> semanticLabel;
        // Take the width offered instead of shrinking to the content.
        bool fullWidth = false;
        // Base height 48 instead of 64.
        bool compact = false;
        bool glow = false;
    };

    // The metrics of one build, derived from props and the layout class.
    struct Metrics
    {
        bool phone = false;
        qreal fontSize = T::Type::title;  // base text size F
        qreal labelSize = 1.06 * T::Type::title;
        qreal iconSize = 18;  // 0.9 × (iconSize or F)
        qreal iconGap = 11;
        qreal baseHeight = 64;
        qreal minHeight = 64;
        qreal minWidth = 64;
        qreal depth = 6;  // ledge depth D
        QMarginsF padding;
    };

    static constexpr int kPressMs = 70;
    static constexpr int kIconFadeMs = 100;
    static constexpr int kGlowMs = 260;
    // A new name takes as long to see as a new page takes to come in: the
    // button is held that long, and InputSettle::kSettleMs after.
    static constexpr int kNewNameMs = PageStack::kDefaultFadeMs;

    explicit KidButton(Props props, QWidget *parent = nullptr);
    ~KidButton() override;

    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] const Metrics &metrics() const { return m_metrics; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] bool isEnabledButton() const { return bool(m_props.onTap); }
    // How far the face sits below its resting place now (D − 1 when fully pressed).
    [[nodiscard]] qreal sinkOffset() const;
    // The glow ring's strength now (0 when none is drawn).
    [[nodiscard]] qreal glowStrength() const;
    [[nodiscard]] bool isGlowing() const;
    // Lines the label takes at the current width.
    [[nodiscard]] int labelLines() const;
    [[nodiscard]] bool labelCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void paint(QPainter &painter) override;
    void afterFirstShow() override;

private:
    [[nodiscard]] Metrics computeMetrics() const;
    [[nodiscard]] StickerFace faceFor(bool themedLook) const;
    [[nodiscard]] qreal iconBlock() const;
    [[nodiscard]] QSizeF labelSize(qreal maxWidth, int *lines = nullptr, bool *cut = nullptr) const;
    void tap();
    void startGlow();
    void updatePressTarget();

    Props m_props;
    Metrics m_metrics;
    bool m_pressed = false;
    std::optional<KI> m_shownIcon;
    std::optional<KI> m_previousIcon;
    StoryThemeWatch *m_theme;
    TapHandler *m_taps;
    AnimationController *m_glow;
    AnimationController *m_iconFade;
    std::unique_ptr<Tweened<qreal>> m_press;   // 1 = shown pressed
    std::unique_ptr<Tweened<qreal>> m_shadow;  // drop shadow strength
    std::unique_ptr<Tweened<StickerFace>> m_face;
};
