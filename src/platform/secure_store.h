#pragma once

#include "platform/platform_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The secure store could not be reached or refused the operation. Secrets are
// never written anywhere else instead.
class SecureStoreError : public PlatformError
{
public:
    explicit SecureStoreError(const QString &message, int code = 0)
        : PlatformError(message)
        , m_code(code)
    {}

    // The backend's own error number (QKeychain::Error for the system keychain).
    [[nodiscard]] int code() const { return m_code; }

private:
    int m_code;
};

// String secrets in the system's secure store (the sign-in token). Every
// operation completes asynchronously; failures are thrown as SecureStoreError
// through co_await. Callers pass keys by value and keep no reference across the
// wait.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // The secret, or nullopt when no entry exists under key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing entry is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};
