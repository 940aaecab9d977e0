#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class SecureStore;

// The sign-in token in the secure store, one entry under "vellowen.token".
// The parent-session value is never stored. Nothing here logs the token.
class TokenStore
{
public:
    static const QString kKey;  // "vellowen.token"

    // store: the secure store to use; none means the platform's, looked up at
    // each call (so tests can install fakes after construction).
    explicit TokenStore(SecureStore *store = nullptr);

    // The token, or none; any failure of the store counts as none.
    QCoro::Task<std::optional<QString>> read();
    // Stores the token; a failure of the store reaches the caller.
    QCoro::Task<> write(QString token);
    // Deletes the entry; failures are ignored.
    QCoro::Task<> clear();

    // The claims of a JSON Web Token, never its signature: the second
    // dot-separated part, base64url-decoded (missing padding added), UTF-8, a
    // JSON object. None for anything else.
    [[nodiscard]] static std::optional<QJsonObject> claims(const QString &token);
    // Seconds since the epoch (UTC) when the token expires, when its claims
    // hold an integer "exp" that is a representable date and "scope" equals
    // scope; none otherwise.
    [[nodiscard]] static std::optional<qint64> expiryOf(const QString &token, const QString &scope);

private:
    [[nodiscard]] SecureStore &store() const;

    SecureStore *m_store;
};
