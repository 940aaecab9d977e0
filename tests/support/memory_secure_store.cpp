/*
 * Each operation takes the same path: the optional delay, the failure check, then the log entry
 * and the map access. Nothing suspends after the delay, so overlapping operations reach the log
 * and the map in the same order.
 */
#include "memory_secure_store.h"

#include "base/clock.h"

QCoro::Task<> MemorySecureStore::settle()
{
    if (m_delayMs > 0)
        co_await Clock::instance().delay(m_delayMs);
}

void MemorySecureStore::failIfAsked(const QString &what)
{
    if (!m_failing)
        return;
    m_log << what + QStringLiteral(" (failed)");
    // Error 7 is what qtkeychain reports when no secret service answers.
    throw SecureStoreError(QStringLiteral("secure store unavailable (test)"), 7);
}

// The key is taken by value because the coroutine may suspend and outlive the caller's argument.
QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await settle();
    // Checked after the delay, so setFailing() called during the wait still decides the outcome.
    failIfAsked(QStringLiteral("read ") + key);
    m_log << QStringLiteral("read ") + key;
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    co_await settle();
    failIfAsked(QStringLiteral("write %1=%2").arg(key, value));
    m_log << QStringLiteral("write %1=%2").arg(key, value);
    m_entries.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    co_await settle();
    failIfAsked(QStringLiteral("remove ") + key);
    m_log << QStringLiteral("remove ") + key;
    m_entries.remove(key);
}
