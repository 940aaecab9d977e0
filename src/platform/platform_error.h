#pragma once

#include <QString>

#include <stdexcept>

// A platform service could not do what was asked (a file not written, no secret
// service, a plugin not registered). The message is for logs, not for users.
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};
