#pragma once

#include "platform/secure_store.h"

#include <QMap>
#include <QStringList>

// Secrets in memory. By default every operation completes without suspending;
// setDelayMs() makes each one wait on the installed Clock first (drive it with
// FakeClock::advance), so tests can overlap operations. setFailing() makes
// every operation throw SecureStoreError, as the system keychain does when no
// secret service runs. log() records "read key", "write key=value" and
// "remove key" in the order the operations completed (failed ones included,
// marked " (failed)").
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setFailing(bool failing) { m_failing = failing; }
    void setDelayMs(int ms) { m_delayMs = ms; }
    [[nodiscard]] QMap<QString, QString> entries() const { return m_entries; }
    void setEntry(const QString &key, const QString &value) { m_entries.insert(key, value); }
    [[nodiscard]] QStringList log() const { return m_log; }

private:
    QCoro::Task<> settle();
    void failIfAsked(const QString &what);

    QMap<QString, QString> m_entries;
    QStringList m_log;
    bool m_failing = false;
    int m_delayMs = 0;
};
