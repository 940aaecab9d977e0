#pragma once

#include "paint/box_decoration.h"
#include "paint/gradient.h"
#include "paint/text_style.h"
#include "theme/app_theme.h"

#include <QColor>
#include <QStringList>

#include <optional>

// The design tokens: text styles, the sticker look of raised surfaces and the
// application theme. Every call builds a new value.
class T
{
public:
    // Base colours.
    inline static const QColor kCream{0xFF, 0xF0, 0xD7};         // default text colour
    inline static const QColor kInk{0x2A, 0x1B, 0x38};           // borders, dark text
    inline static const QColor kTan{0xD5, 0xB1, 0x83};           // default sticker ledge
    inline static const QColor kShadow{0x10, 0x07, 0x16, 0x55};  // soft drop shadow
    inline static const QColor kPlum{0x59, 0x41, 0x6F};          // theme seed and primary
    inline static const QColor kNight{0x17, 0x17, 0x31};         // page background
    inline static const QColor kPaperBase{0xFF, 0xF7, 0xE8};     // under StoryTheme::paper
    inline static const QColor kErrorOnDark{0xFF, 0xB4, 0xA8};   // light red text on the night scene
    inline static const QColor kErrorOnLight{0xB4, 0x43, 0x2F};  // red text on a light card
    inline static const QColor kWhite{0xFF, 0xFF, 0xFF};         // white faces, glosses, text on dark
    inline static const QColor kText{0x2D, 0x20, 0x3C};          // text on a light card
    inline static const QColor kMuted{0x65, 0x59, 0x70};         // secondary text on a light card
    inline static const QColor kCaption{0xFF, 0xF1, 0xD8};       // caption and prompt text on the stage
    inline static const QColor kBarrier{0, 0, 0, 0x8A};          // dims the page under a dialog or sheet
    inline static const QColor kPlainPage{0xFF, 0xF8, 0xEE};     // page of a stand-in or an error

    // The five pastels of badges, panels and highlights.
    inline static const QColor kSun{0xFF, 0xD8, 0x6B};
    inline static const QColor kMint{0x9B, 0xE3, 0xC8};
    inline static const QColor kSky{0xA9, 0xD2, 0xFF};
    inline static const QColor kBlush{0xFF, 0xB3, 0xC9};
    inline static const QColor kLilac{0xCD, 0xB3, 0xF7};

    inline static const QColor kGold{0xFF, 0xBF, 0x61};       // stars, glows, actions on dark
    inline static const QColor kHoney{0xFF, 0xD7, 0x8C};      // rings and badges of a finished book
    inline static const QColor kViolet{0x5E, 0x46, 0x7D};     // cursor, progress, the current week
    inline static const QColor kSeaGreen{0x7F, 0xCF, 0xB0};   // a switch that is on
    inline static const QColor kAccent{0xFF, 0x9B, 0x4A};     // focus border, links, active marks
    inline static const QColor kParchment{0xFF, 0xF2, 0xCF};  // the paper of a bound book

    // The amber sticker face (primary buttons, ticked checks): top, bottom, ledge.
    inline static const QColor kAmberTop{0xFF, 0xE5, 0x94};
    inline static const QColor kAmber{0xFF, 0xB4, 0x43};
    inline static const QColor kAmberLedge{0xC9, 0x77, 0x2D};
    // The cream sticker face (secondary buttons, keys, cards): top, bottom;
    // its ledge is kTan.
    inline static const QColor kCreamTop{0xFF, 0xFA, 0xEE};
    inline static const QColor kCreamFace{0xFF, 0xE9, 0xC4};
    inline static const QColor kFieldTop{0xFF, 0xF9, 0xF2};  // top of a field or an unticked check
    // Night surfaces: the dark violet face of toasts, chips and quiet buttons,
    // and the hard ledge under night panels, covers and chips.
    inline static const QColor kNightFace{0x4A, 0x3A, 0x6E};
    inline static const QColor kNightLedge{0x1E, 0x15, 0x30};

    // A child's avatar disc, top to bottom.
    inline static const QColor kAvatarTop{0xFF, 0xE2, 0xB0};
    inline static const QColor kAvatarBottom{0xF3, 0xC9, 0x8E};
    // The label that marks pictures and text made by AI.
    inline static const QColor kAiLabelFill{0xFF, 0xEF, 0xCF};
    inline static const QColor kAiLabelText{0x3B, 0x29, 0x3E};

    // Keyboard focus: the ring and the halo that keeps it visible on dark.
    inline static const QColor kFocusRing{0x1F, 0x6B, 0xF0};
    inline static const QColor kFocusHalo{0xFF, 0xFF, 0xFF, 0xE6};
    inline static const QColor kSnackBar{0x32, 0x24, 0x41};  // snack bar surface

    // The type scale: every text size the design uses, in logical pixels,
    // smallest first. A text style takes its size from here, or from a factor
    // of a drawn size (an emoji in a disc, a key's digit); never a bare number.
    struct Type
    {
        static constexpr qreal micro = 10;          // the smallest tag on a status chip
        static constexpr qreal tiny = 11;           // a badge on a small cover
        static constexpr qreal fine = 12;           // pills, badges, small print
        static constexpr qreal caption = 13;        // captions, hints, secondary lines
        static constexpr qreal small = 14;          // compact body, parent-area buttons
        static constexpr qreal body = 15;           // body text
        static constexpr qreal bodyLarge = 16;      // row titles, emphasised body
        static constexpr qreal lead = 17;           // lead lines, labels of larger buttons
        static constexpr qreal subtitle = 18;       // subtitles, prompts on a wide window
        static constexpr qreal subtitleLarge = 19;  // panel titles, a status line under a headline
        static constexpr qreal title = 20;          // titles, the base size of a kid button
        static constexpr qreal titleLarge = 21;     // titles a step up
        static constexpr qreal headline = 22;       // headlines, the story caption
        static constexpr qreal headlineLarge = 23;  // a kid header on a phone, the line of a finished book
        static constexpr qreal heading = 24;        // section headings, an outlined title
        static constexpr qreal headingLarge = 25;   // a book title beside its cover
        static constexpr qreal pageTitle = 26;      // the title of a parent-area page
        static constexpr qreal display = 28;        // display titles
        static constexpr qreal displayLarge = 30;   // large display titles, big figures
        static constexpr qreal banner = 34;         // the title of a wide kid header
        static constexpr qreal brandSmall = 38;     // the brand on a phone
        static constexpr qreal numeral = 44;        // a code read digit by digit
        static constexpr qreal brand = 52;          // the brand on a window
        static constexpr qreal brandLarge = 58;     // the brand on a tablet
    };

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
        std::optional<QColor> border;      // default ink
        std::optional<qreal> borderW;      // default 2.5
        std::optional<Gradient> gradient;  // replaces the fill colour
        std::optional<QColor> ledge;       // default tan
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
