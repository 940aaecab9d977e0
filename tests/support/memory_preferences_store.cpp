#include "memory_preferences_store.h"

std::optional<QString> MemoryPreferencesStore::get(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    if (m_failReads)
        throw PreferencesError(QStringLiteral("read refused by the test (%1)").arg(key));
    return *it;
}

void MemoryPreferencesStore::set(const QString &key, const QString &value)
{
    if (m_failWrites)
        throw PreferencesError(QStringLiteral("write refused by the test (%1)").arg(key));
    m_entries.insert(key, value);
    ++m_writes[key];
}

void MemoryPreferencesStore::remove(const QString &key)
{
    if (m_failWrites)
        throw PreferencesError(QStringLiteral("remove refused by the test (%1)").arg(key));
    m_entries.remove(key);
}
