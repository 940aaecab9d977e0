#pragma once

#include "widgets/kid_icon.h"

#include <QList>
#include <QString>

// The role badge of a draft's shelf tile: the newest state of the story, or
// the child's own copy kept beside a newer one. The shelf chooses it; the
// tile draws it with its label and icon.
class DraftCoverRole
{
public:
    enum class Value { latest, copy };

    static const DraftCoverRole latest;
    static const DraftCoverRole copy;

    constexpr explicit DraftCoverRole(Value value)
        : m_value(value)
    {}

    [[nodiscard]] static QList<DraftCoverRole> values() { return {latest, copy}; }
    [[nodiscard]] constexpr Value value() const { return m_value; }
    [[nodiscard]] constexpr int index() const { return int(m_value); }
    [[nodiscard]] QString name() const;
    // "DraftCoverRole." + name.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] KI icon() const;

    constexpr bool operator==(const DraftCoverRole &other) const = default;

private:
    Value m_value;
};

inline constexpr DraftCoverRole DraftCoverRole::latest{DraftCoverRole::Value::latest};
inline constexpr DraftCoverRole DraftCoverRole::copy{DraftCoverRole::Value::copy};
