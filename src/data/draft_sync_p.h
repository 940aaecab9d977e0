#pragma once

#include "data/book.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// What the draft synchronisation's files (draft_sync*.cpp) share. Internal to them.
namespace DraftSyncShared {

inline QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QString compactText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

inline bool isDraft(const Book &book)
{
    return book.life == BookLifecycle::draft;
}

// What identifies one resume write sent: its checkpoint and page versions.
inline QString sentWriteKey(const QString &checkpoint, const QJsonArray &pageVersions)
{
    return checkpoint + QLatin1Char('\n') + compactText(pageVersions);
}

// A draft the server holds a usable revision for.
inline bool writable(const Book &book)
{
    return book.draftSyncRevision && *book.draftSyncRevision >= 0;
}

}  // namespace DraftSyncShared
