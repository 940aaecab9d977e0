#pragma once

#include "theme/app_theme.h"
#include "ui/paint/box_decoration.h"
#include "ui/paint/gradient.h"
#include "ui/paint/text_style.h"

#include <QColor>
#include <QStringList>

#include <optional>

// The design tokens: text styles, the sticker look of raised surfaces and the
// application theme. Every call builds a new value.
class T
{
public:
    // Base colours.
    inline static const QColor kCream{0xFF, 0xF0, 0xD7};     // default text colour
    inline static const QColor kInk{0x2A, 0x1B, 0x38};       // borders, dark text
    inline static const QColor kTan{0xD5, 0xB1, 0x83};       // default sticker ledge
    inline static const QColor kShadow{0x10, 0x07, 0x16, 0x55}; // soft drop shadow
    inline static const QColor kPlum{0x59, 0x41, 0x6F};      // theme seed and primary
    inline static const QColor kNight{0x17, 0x17, 0x31};     // page background
    inline static const QColor kPaperBase{0xFF, 0xF7, 0xE8}; // under StoryTheme::paper
    inline static const QColor kErrorOnDark{0xFF, 0xB4, 0xA8}; // light red text on the night scene

    static constexpr const char *kSansFamily = "PingFang SC";
    static constexpr const char *kDisplayFamily = "KuaiLe";

    // The fallback list every text style uses, primary family first.
    [[nodiscard]] static QStringList fontFallback();
    // family followed by the fallback list.
    [[nodiscard]] static QStringList families(const QString &family);

    struct SansOptions
    {
        QColor color = kCream;
        qreal height = 1.3;
        int weight = 700;
    };
    // The plain face: cream, line height 1.3, bold unless told otherwise.
    [[nodiscard]] static TextStyle sans(qreal size);
    [[nodiscard]] static TextStyle sans(qreal size, const SansOptions &options);

    struct FunOptions
    {
        QColor color = kCream;
        qreal height = 1.2;
    };
    // The playful face: "KuaiLe", normal weight, letter spacing 0.04 × size.
    [[nodiscard]] static TextStyle fun(qreal size);
    [[nodiscard]] static TextStyle fun(qreal size, const FunOptions &options);

    struct DisplayOptions
    {
        QColor color = kCream;
    };
    // The display face: "KuaiLe", normal weight, letter spacing 0.03 × size,
    // line height 1.2.
    [[nodiscard]] static TextStyle display(qreal size);
    [[nodiscard]] static TextStyle display(qreal size, const DisplayOptions &options);

    struct StickerOptions
    {
        std::optional<QColor> border;   // default ink
        std::optional<qreal> borderW;   // default 2.5
        std::optional<Gradient> gradient; // replaces the fill colour
        std::optional<QColor> ledge;    // default tan
    };
    // The sticker look: a thick-card surface with an ink border, a hard ledge
    // `depth` below it and a soft drop shadow 6 below the ledge (blur 14).
    [[nodiscard]] static BoxDecoration sticker(const QColor &color, qreal depth, qreal radius);
    [[nodiscard]] static BoxDecoration sticker(const QColor &color, qreal depth, qreal radius,
                                               const StickerOptions &options);

    // The application theme: light, primary plum, night page background, the
    // sans family with its fallback list.
    [[nodiscard]] static AppTheme theme();

    // "A at n over B": colour with alpha n/255 blended over the opaque base,
    // per channel in floating point.
    [[nodiscard]] static QColor over(const QColor &color, int alpha, const QColor &base);
    // colour with its alpha replaced (0…255).
    [[nodiscard]] static QColor withAlpha(const QColor &color, int alpha);
};
