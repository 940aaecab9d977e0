/*
 * Wraps an enum in a small value class, so a state can be compared and copied like an enum value
 * yet also supplies its own name, badge text and icon.
 */
#pragma once

#include "widgets/kid_icon.h"

#include <QList>
#include <QString>

// The synchronisation badge of a draft's shelf tile.
class DraftCoverSync
{
public:
    // The order fixes index(): pending 0, synced 1, newer 2. values() lists them in the same order
    // by hand, so a new state must be added there too.
    enum class Value { pending, synced, newer };

    static const DraftCoverSync pending;
    static const DraftCoverSync synced;
    static const DraftCoverSync newer;

    constexpr explicit DraftCoverSync(Value value)
        : m_value(value)
    {}

    [[nodiscard]] static QList<DraftCoverSync> values() { return {pending, synced, newer}; }
    [[nodiscard]] constexpr Value value() const { return m_value; }
    [[nodiscard]] constexpr int index() const { return int(m_value); }
    [[nodiscard]] QString name() const;
    // "DraftCoverSync." + name.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] KI icon() const;

    constexpr bool operator==(const DraftCoverSync &other) const = default;

private:
    Value m_value;
};

// Defined after the class because a constexpr member of the class's own type needs the complete
// type.
inline constexpr DraftCoverSync DraftCoverSync::pending{DraftCoverSync::Value::pending};
inline constexpr DraftCoverSync DraftCoverSync::synced{DraftCoverSync::Value::synced};
inline constexpr DraftCoverSync DraftCoverSync::newer{DraftCoverSync::Value::newer};
