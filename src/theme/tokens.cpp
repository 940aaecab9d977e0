/*
 * Builds text styles, raised surface decorations, the application theme and colour mixes from the
 * constants of T. The short overloads pass default options to the full ones, which fill in a fresh
 * value and return it, so callers share no mutable state. The text styles and the theme's body
 * font all take their families from fontFallback(), so a change to that list reaches each of them.
 */
#include "tokens.h"

#include "theme/app_fonts.h"

#include <algorithm>

QStringList T::fontFallback()
{
    // Order matters: kSansFamily has to stay first, because sans() and theme() use this list as it
    // is, without naming a primary family.
    return {QString::fromLatin1(kSansFamily), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans SC"),   QStringLiteral("Microsoft YaHei"),
            QStringLiteral("Apple Symbols"),  QStringLiteral("Noto Sans Symbols 2"),
            QStringLiteral("DejaVu Sans")};
}

QStringList T::families(const QString &family)
{
    return QStringList{family} + fontFallback();
}

TextStyle T::sans(qreal size)
{
    return sans(size, SansOptions{});
}

TextStyle T::sans(qreal size, const SansOptions &options)
{
    TextStyle s;
    // The fallback list repeats the primary family first; once is enough here.
    s.families = fontFallback();
    s.size = size;
    s.color = options.color;
    s.height = options.height;
    s.weight = options.weight;
    return s;
}

TextStyle T::fun(qreal size)
{
    return fun(size, FunOptions{});
}

TextStyle T::fun(qreal size, const FunOptions &options)
{
    // Called before the style names kDisplayFamily; sans() has no such step.
    AppFonts::ensureRegistered();
    TextStyle s;
    s.families = families(QString::fromLatin1(kDisplayFamily));
    s.size = size;
    s.color = options.color;
    s.height = options.height;
    s.weight = 400;
    // Spacing grows with the text: size 20 gives 0.8.
    s.letterSpacing = 0.04 * size;
    return s;
}

TextStyle T::display(qreal size)
{
    return display(size, DisplayOptions{});
}

TextStyle T::display(qreal size, const DisplayOptions &options)
{
    AppFonts::ensureRegistered();
    TextStyle s;
    s.families = families(QString::fromLatin1(kDisplayFamily));
    s.size = size;
    s.color = options.color;
    s.height = 1.2;
    s.weight = 400;
    s.letterSpacing = 0.03 * size;
    return s;
}

BoxDecoration T::sticker(const QColor &color, qreal depth, qreal radius)
{
    return sticker(color, depth, radius, StickerOptions{});
}

BoxDecoration T::sticker(const QColor &color, qreal depth, qreal radius, const StickerOptions &options)
{
    BoxDecoration d;
    // The gradient and the plain fill exclude each other: with a gradient set, the color argument
    // is ignored and d.color keeps its default.
    if (options.gradient)
        d.gradient = options.gradient;
    else
        d.color = color;
    d.borderColor = options.border.value_or(kInk);
    d.borderWidth = options.borderW.value_or(2.5);
    d.radius = radius;
    // Both shadows hang from depth. With depth 5 the hard ledge sits at y 5 without blur, and the
    // soft shadow at y 11 with blur 14.
    d.shadows = {
        BoxShadow{options.ledge.value_or(kTan), QPointF(0, depth), 0, 0},
        BoxShadow{kShadow, QPointF(0, depth + 6), 14, 0},
    };
    return d;
}

AppTheme T::theme()
{
    AppTheme t;
    t.seed = kPlum;
    t.primary = kPlum;
    t.onPrimary = Qt::white;
    // The rest of the light scheme is drawn from the seed's hue: pale
    // containers and surfaces, near-black text on them.
    const float hue = std::max(0.f, kPlum.hslHueF());
    const float sat = kPlum.hslSaturationF();
    // The min keeps a vivid seed within range: saturation 0.8 would otherwise become 1.1.
    t.primaryContainer = QColor::fromHslF(hue, std::min(1.f, sat + 0.3f), 0.92f);
    t.surface = QColor::fromHslF(hue, 0.35f, 0.985f);
    t.onSurface = QColor::fromHslF(hue, 0.12f, 0.11f);
    t.scaffoldBackground = kNight;

    QPalette p;
    // setColor() without a colour group sets active, inactive and disabled alike, so disabled
    // widgets get these same colours.
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.surface);
    p.setColor(QPalette::AlternateBase, t.primaryContainer);
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::PlaceholderText, withAlpha(t.onSurface, 0x99));
    p.setColor(QPalette::Button, t.surface);
    p.setColor(QPalette::ButtonText, t.primary);
    p.setColor(QPalette::Highlight, t.primary);
    p.setColor(QPalette::HighlightedText, t.onPrimary);
    // Tooltips swap the surface pair: light text on a near-black base.
    p.setColor(QPalette::ToolTipBase, t.onSurface);
    p.setColor(QPalette::ToolTipText, t.surface);
    p.setColor(QPalette::Link, t.primary);
    t.palette = p;

    TextStyle body;
    body.families = fontFallback();
    body.size = 14;
    t.font = body.font();
    return t;
}

QColor T::over(const QColor &color, int alpha, const QColor &base)
{
    // Only the alpha argument weighs the mix; the alpha stored in either colour is ignored and the
    // result is opaque. Alpha 51 gives 0.2, so a channel of 1.0 over 0.0 becomes 0.2.
    const double a = std::clamp(alpha, 0, 255) / 255.0;
    auto mix = [a](double top, double bottom) { return top * a + bottom * (1.0 - a); };
    return QColor::fromRgbF(float(mix(color.redF(), base.redF())), float(mix(color.greenF(), base.greenF())),
                            float(mix(color.blueF(), base.blueF())));
}

QColor T::withAlpha(const QColor &color, int alpha)
{
    QColor c = color;
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}
