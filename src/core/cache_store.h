#pragma once

#include "base/one_shot.h"
#include "core/cache_place.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// One disk cache of downloaded files, the engine of the picture cache
// (MediaCache) and the audio cache (AudioCache): a folder under the
// application support directory, one file per key, what it remembers of keys
// and files, and the downloads running.
//
// No operation reports an error: a failure is "no file". Concurrent fetches of
// one key share one download. A clear cannot be undone by downloads that were
// already running: each download remembers the generation it started in and
// gives none once a clear moved it on. After each stored file the folder is
// trimmed to the target once it holds more than the cap, oldest first.
class CacheStore
{
public:
    struct Config
    {
        // The folder's name under the application support directory.
        QString folderName;
        int timeoutMs = 30'000;
        qint64 capBytes = 0;
        qint64 targetBytes = 0;
        // A download announcing or delivering more than this is aborted.
        qint64 maxFileBytes = 0;
        // A URL's key (a plain file name), or none when the URL is not cached.
        std::function<std::optional<QString>(const QString &url)> keyOf;
        // Runs for each file the store stops using: trimmed, replaced,
        // wiped, or reported unreadable. May be empty.
        std::function<void(const QString &file)> forgotten;
    };

    explicit CacheStore(Config config);

    [[nodiscard]] std::optional<QString> keyOf(const QString &url) const { return m_config.keyOf(url); }
    // The file remembered for the URL's key; never touches the disk.
    [[nodiscard]] std::optional<QString> knownFile(const QString &url) const;
    // The cached file of the URL (remembered or found on disk); never downloads.
    [[nodiscard]] std::optional<QString> lookup(const QString &url);
    // The cached file, downloaded when needed. unreadable is a file of this
    // cache that the caller could not use: it is forgotten and downloaded
    // again even though it exists.
    QCoro::Task<std::optional<QString>> fetch(QString url, std::optional<QString> unreadable = std::nullopt);
    // Deletes the URL's cached file. True when no file is left for it (none
    // was cached, or it was deleted).
    bool remove(const QString &url);
    // Empties the cache. A call made while a clear runs joins that clear.
    QCoro::Task<> clear();

    // Gives up the downloads running (as the application quits): each ends
    // now with no file.
    void abortDownloads();

    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] bool isClearing() const { return m_clearing.has_value(); }

    // Test hook: see CachePlace::configureForTests. Forgets what the store
    // remembered; downloads of an earlier test end with none.
    void configureForTests(const QString &folder, QNetworkAccessManager *network);

private:
    using FileResult = OneShot<std::optional<QString>>;

    QCoro::Task<std::optional<QString>> download(QString url, QString key, int started,
                                                 std::optional<QString> unreadable);
    QCoro::Task<> answerDownload(QCoro::Task<std::optional<QString>> download, QString key, int started,
                                 FileResult result);
    void wipe();
    void forgetFile(const QString &file);

    Config m_config;
    CachePlace m_place;
    QHash<QString, QString> m_known;        // key -> file
    QHash<QString, FileResult> m_inflight;  // key -> the running download
    int m_generation = 0;
    // Stores write and rename synchronously on the event loop, so no store is
    // ever pending when a wipe starts; the wipe has no writes to wait for.
    std::optional<OneShot<bool>> m_clearing;
};
