#pragma once

#include "platform/preferences_store.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

// Preferences in memory, held as the bytes a file would hold. Can be told to
// fail writes (set and remove throw PreferencesError and change nothing) and
// counts what it was asked to do.
class MemoryPreferencesStore final : public PreferencesStore
{
public:
    [[nodiscard]] std::optional<QString> get(const QString &key) const override;
    void set(const QString &key, const QString &value) override;
    [[nodiscard]] std::optional<QByteArray> getBytes(const QString &key) const override;
    void setBytes(const QString &key, const QByteArray &bytes) override;
    void remove(const QString &key) override;

    void setFailWrites(bool fail) { m_failWrites = fail; }
    // get() throws PreferencesError for entries that exist (an unreadable file).
    void setFailReads(bool fail) { m_failReads = fail; }
    // Every entry read as UTF-8, as get() reads it.
    [[nodiscard]] QMap<QString, QString> entries() const;
    // Successful set() calls per key.
    [[nodiscard]] int writeCount(const QString &key) const { return m_writes.value(key); }

private:
    QMap<QString, QByteArray> m_entries;
    QMap<QString, int> m_writes;
    bool m_failWrites = false;
    bool m_failReads = false;
};
