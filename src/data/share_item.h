#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One share link of a finished book, as the backend lists it.
struct ShareItem
{
    QString id;
    QString url;            // the public link
    bool hideName = false;  // the shared book hides the child's name
    QDateTime expiresAt;

    // Reads a server share record; throws JsonReadError. "createdAt" must
    // parse although it is not kept.
    [[nodiscard]] static ShareItem fromApi(const QJsonObject &object);

    bool operator==(const ShareItem &) const = default;
};
