#pragma once

#include "platform/platform_error.h"
#include "platform/write_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The preferences store failed to read or write an entry. A failed write
// says why (a full disk, a folder that is not writable), so that whoever
// shows it can name the cause.
class PreferencesError : public PlatformError
{
public:
    explicit PreferencesError(const QString &message, WriteFailure cause = WriteFailure::other)
        : PlatformError(message)
        , m_cause(cause)
    {}

    [[nodiscard]] WriteFailure cause() const { return m_cause; }

private:
    WriteFailure m_cause;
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
    // The entry byte for byte, for an entry that may hold bytes that are not
    // UTF-8 (get() reads each such sequence as U+FFFD): a damaged document
    // is read, and kept, as it was. Throws as get() and set() do.
    [[nodiscard]] virtual std::optional<QByteArray> getBytes(const QString &key) const = 0;
    virtual void setBytes(const QString &key, const QByteArray &bytes) = 0;
    // Removing a missing entry is not an error.
    virtual void remove(const QString &key) = 0;

    // set() without holding up the calling thread, where the store can: the
    // caller hands over the text and the write happens elsewhere. Completes
    // on the calling thread once the change is on disk, or throws
    // PreferencesError. Writes land in the order they were asked for, and
    // get(), set() and remove() see every write asked for before them. By
    // default the entry is written at once.
    virtual QCoro::Task<> setInBackground(QString key, QString value)
    {
        set(key, value);
        co_return;
    }
    // Returns once every write asked for so far has landed or failed (at
    // quit, so that the last save is on disk).
    virtual void waitForWrites() {}
    // Start of a run, before the first read: whatever an earlier run left
    // half-done (temporary copies of the given keys' entries) is removed and
    // the entries are made private to this user. Never throws.
    virtual void tidyUp(const QStringList &keys) { Q_UNUSED(keys); }
};
