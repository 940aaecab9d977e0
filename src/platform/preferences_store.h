#pragma once

#include "platform/platform_error.h"

#include <QString>

#include <optional>

// The preferences store failed to read or write an entry.
class PreferencesError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// Named string entries that survive restarts ("deviceId", "state.v1").
// Every call is synchronous: when set() or remove() returns, the change is on
// disk; when it cannot be made, PreferencesError is thrown and the previous
// value stays as it was.
class PreferencesStore
{
public:
    virtual ~PreferencesStore() = default;

    // The entry's text, or nullopt when there is no such entry. An entry that
    // exists but cannot be read throws PreferencesError rather than passing for
    // missing, so that a caller never overwrites data it failed to read.
    [[nodiscard]] virtual std::optional<QString> get(const QString &key) const = 0;
    virtual void set(const QString &key, const QString &value) = 0;
    // Removing a missing entry is not an error.
    virtual void remove(const QString &key) = 0;
};
