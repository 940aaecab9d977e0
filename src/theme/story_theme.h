#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

class QDebug;

// The four story worlds a child chooses among, each with its colours, title,
// glyph and partner character. A small value type: copy it freely, compare it,
// store it by name().
class StoryTheme
{
public:
    enum class Value { bedtime, fireflies, clouds, hangar };

    static const StoryTheme bedtime;
    static const StoryTheme fireflies;
    static const StoryTheme clouds;
    static const StoryTheme hangar;

    constexpr StoryTheme()
        : m_value(Value::bedtime)
    {}
    constexpr explicit StoryTheme(Value value)
        : m_value(value)
    {}

    // All values in index order.
    [[nodiscard]] static QList<StoryTheme> values();
    // The value stored under name ("bedtime", …); none for anything else.
    [[nodiscard]] static std::optional<StoryTheme> fromName(const QString &name);

    [[nodiscard]] constexpr Value value() const { return m_value; }
    [[nodiscard]] constexpr int index() const { return int(m_value); }
    // "bedtime", "fireflies", "clouds" or "hangar": the stored identifier.
    [[nodiscard]] QString name() const;
    // "StoryTheme." + name.
    [[nodiscard]] QString toString() const;

    [[nodiscard]] QString title() const;
    // Scene background picture key: "assets/images/" + artKey + ".webp".
    [[nodiscard]] QString artKey() const;
    [[nodiscard]] QColor base() const;
    [[nodiscard]] QColor accent() const;
    [[nodiscard]] QColor ledge() const;
    // Code point of the world's glyph in the Material Icons font.
    [[nodiscard]] char32_t icon() const;
    [[nodiscard]] QString partner() const;
    [[nodiscard]] QString tagline() const;
    // The partner's picture; none for bedtime, which uses the default mascot.
    [[nodiscard]] std::optional<QString> partnerAsset() const;

    // The accent at alpha 38 over #FFF7E8: the world's paper.
    [[nodiscard]] QColor paper() const;
    // White at alpha 125 over the accent: the top of the world's stickers.
    [[nodiscard]] QColor stickerTop() const;

    constexpr bool operator==(const StoryTheme &other) const = default;

private:
    Value m_value;
};

inline constexpr StoryTheme StoryTheme::bedtime{StoryTheme::Value::bedtime};
inline constexpr StoryTheme StoryTheme::fireflies{StoryTheme::Value::fireflies};
inline constexpr StoryTheme StoryTheme::clouds{StoryTheme::Value::clouds};
inline constexpr StoryTheme StoryTheme::hangar{StoryTheme::Value::hangar};

// Prints the text form ("StoryTheme.clouds").
QDebug operator<<(QDebug debug, StoryTheme theme);

Q_DECLARE_METATYPE(StoryTheme)
