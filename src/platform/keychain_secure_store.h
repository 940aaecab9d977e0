#pragma once

#include "platform/secure_store.h"

// The system keychain through qtkeychain: the macOS keychain, or the Secret
// Service (gnome-keyring, KWallet) on Linux. Its plain-text fallback is never
// enabled: without a secret service every operation fails with
// SecureStoreError.
class KeychainSecureStore final : public SecureStore
{
public:
    // Entries are filed under this service name, keyed by the key passed to
    // each operation.
    explicit KeychainSecureStore(QString service = QStringLiteral("Pelloria"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    [[nodiscard]] QString service() const { return m_service; }

private:
    QString m_service;
};
