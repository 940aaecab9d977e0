#pragma once

#include <QDebug>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The enums of the data model. Each is stored by its value's name exactly as
// written here; the names tables below fix that wire form.

enum class BookLifecycle { draft, finished };

// The story session's step, kept on a draft for resuming.
enum class DraftStep { ready, ideas, revealed, redraw, review, naming, drawing, safe };

// Where a draft's story session resumes; computed, never stored.
enum class DraftResumeStage {
    ready,
    ideas,
    confirming,
    drawing,
    revealed,
    redraw,
    review,
    naming,
    completionRetry,
    safe,
};

enum class ForkMode { sequel, ending };

// younger: 3 to 5 years; older: 6 to 8 years.
enum class AgeBucket { younger, older };

enum class ArtStyle { watercolor, crayon, papercut, pastel };

template<typename E>
struct EnumNames;

template<>
struct EnumNames<BookLifecycle>
{
    static constexpr std::array names{"draft", "finished"};
};
template<>
struct EnumNames<DraftStep>
{
    static constexpr std::array names{"ready", "ideas", "revealed", "redraw", "review", "naming", "drawing", "safe"};
};
template<>
struct EnumNames<DraftResumeStage>
{
    static constexpr std::array names{"ready",  "ideas",  "confirming", "drawing",         "revealed",
                                      "redraw", "review", "naming",     "completionRetry", "safe"};
};
template<>
struct EnumNames<ForkMode>
{
    static constexpr std::array names{"sequel", "ending"};
};
template<>
struct EnumNames<AgeBucket>
{
    static constexpr std::array names{"younger", "older"};
};
template<>
struct EnumNames<ArtStyle>
{
    static constexpr std::array names{"watercolor", "crayon", "papercut", "pastel"};
};

template<typename E>
concept NamedEnum = requires
{
    EnumNames<E>::names;
};

// The stored name of a value ("finished", "tabletPortrait" ...).
template<NamedEnum E>
[[nodiscard]] QString enumName(E value)
{
    return QString::fromLatin1(EnumNames<E>::names[static_cast<std::size_t>(value)]);
}

// The value whose name is exactly name (case-sensitive), or none.
template<NamedEnum E>
[[nodiscard]] std::optional<E> enumFromName(const QString &name)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every value in declaration order.
template<NamedEnum E>
[[nodiscard]] constexpr auto enumValues()
{
    std::array<E, EnumNames<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<E>(i);
    return values;
}

template<NamedEnum E>
QDebug operator<<(QDebug debug, E value)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << enumName(value);
    return debug;
}

// What the theme picker shows of an art style: its name ("暖夜水彩") and
// its note ("柔润手绘").
[[nodiscard]] QString artStyleLabel(ArtStyle style);
[[nodiscard]] QString artStyleNote(ArtStyle style);

// The art style with that name; watercolor for none or any unknown text.
[[nodiscard]] inline ArtStyle artStyleFromId(const std::optional<QString> &id)
{
    if (!id)
        return ArtStyle::watercolor;
    return enumFromName<ArtStyle>(*id).value_or(ArtStyle::watercolor);
}
