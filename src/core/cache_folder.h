#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The file work shared by the audio and the picture cache: one file per key,
// written under "<key>.partial" and then renamed, and trimming by age.
class CacheFolder
{
public:
    CacheFolder() = delete;

    // folder + "/" + key, or none when the key is not a plain file name.
    [[nodiscard]] static std::optional<QString> fileFor(const QString &folder, const QString &key);

    // Creates the folder, writes "<key>.partial" with flush and renames it
    // over the key's file. On failure the partial file is removed and none is
    // returned.
    static std::optional<QString> store(const QString &folder, const QString &key, const QByteArray &bytes);

    // When the plain files of the folder (".partial" files left out) sum to
    // more than cap bytes, deletes the oldest by modification time until the
    // sum is at or below target. forget(path) runs for each file deleted; a
    // file that cannot be deleted is skipped. Errors end the trimming silently.
    static void evictIfNeeded(const QString &folder, qint64 cap, qint64 target,
                              const std::function<void(const QString &path)> &forget);

    // evictIfNeeded once the event loop turns, so a download's caller is
    // answered before the folder is listed.
    static void scheduleEviction(const QString &folder, qint64 cap, qint64 target,
                                 std::function<void(const QString &path)> forget);
};
