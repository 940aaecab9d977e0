#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Turns media URLs into the names of cache files. Every key is made only of
// letters, digits, "-", "_" and "." and never starts with ".", so a URL can
// never name a file outside its cache folder.
class CacheKey
{
public:
    CacheKey() = delete;

    // The URL when it is http or https with an authority; else none.
    [[nodiscard]] static std::optional<QUrl> parse(const QString &text);
    // The media id of a backend media URL (".../media/<id>" with an id of
    // letters, digits, "_" and "-"), else none.
    [[nodiscard]] static std::optional<QString> backendMediaId(const QUrl &url);
    // ".../listen/library/<a>/<b>/image": a listen-library picture.
    [[nodiscard]] static bool isListenLibraryImage(const QUrl &url);
    // Lower-case hex SHA-256 of the URL without its fragment; with
    // dropSignature the query parameters "exp" and "sig" go first, so that a
    // re-signed URL of one object gives one hash.
    [[nodiscard]] static QString hashOf(const QUrl &url, bool dropSignature);
    // Whether a key may be used as a file name inside a cache folder.
    [[nodiscard]] static bool isSafeFileName(const QString &key);
};
