/*
 * Keeps preferences in a map of bytes. The text calls go through the byte calls, so the failure
 * switches and the write count work the same for both.
 */
#include "memory_preferences_store.h"

std::optional<QString> MemoryPreferencesStore::get(const QString &key) const
{
    const std::optional<QByteArray> bytes = getBytes(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void MemoryPreferencesStore::set(const QString &key, const QString &value)
{
    setBytes(key, value.toUtf8());
}

std::optional<QByteArray> MemoryPreferencesStore::getBytes(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    // Answered before the failure switch is looked at, so a missing key reads as missing even
    // while reads fail.
    if (it == m_entries.constEnd())
        return std::nullopt;
    if (m_failReads)
        throw PreferencesError(QStringLiteral("read refused by the test (%1)").arg(key));
    return *it;
}

void MemoryPreferencesStore::setBytes(const QString &key, const QByteArray &bytes)
{
    // Thrown before anything changes: the old value stays and the write is not counted.
    if (m_failWrites)
        throw PreferencesError(QStringLiteral("write refused by the test (%1)").arg(key));
    m_entries.insert(key, bytes);
    ++m_writes[key];
}

void MemoryPreferencesStore::remove(const QString &key)
{
    if (m_failWrites)
        throw PreferencesError(QStringLiteral("remove refused by the test (%1)").arg(key));
    m_entries.remove(key);
}

QMap<QString, QString> MemoryPreferencesStore::entries() const
{
    QMap<QString, QString> entries;
    // Reads the map directly, so a test can inspect it while reads are set to fail.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        entries.insert(it.key(), QString::fromUtf8(it.value()));
    return entries;
}
