#pragma once

#include <QDateTime>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>

// What the application keeps on disk (the parent's number, the children,
// their stories, recordings, the PIN hash) is for this user only: folders
// 0700, files 0600, whatever the umask.
class PrivateFiles
{
public:
    PrivateFiles() = delete;

    static constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadUser | QFileDevice::WriteUser;
    static constexpr QFileDevice::Permissions kFolderMode = kFileMode | QFileDevice::ExeOwner | QFileDevice::ExeUser;

    // Makes the folder (with its parents) and sets the folder itself to 0700.
    // The parents are the system's (~/.local/share) and stay as they are.
    [[nodiscard]] static bool makeFolder(const QString &path);
    // Sets an open file to 0600 (not a QSaveFile: its commit brings the
    // temporary copy's own mode; use commit()).
    static bool restrict(QFileDevice &file);
    static bool restrict(const QString &path);
    // Commits the atomic write and sets the file it made to 0600 (it lies in
    // a private folder meanwhile). False when either fails.
    [[nodiscard]] static bool commit(QSaveFile &file);

    // Name of a half-written download (the caches write "<key>.partial" and
    // then rename it).
    [[nodiscard]] static bool isPartialDownload(const QString &fileName);

    struct Tidied
    {
        int corrected = 0;  // folders and files whose mode was changed
        int removed = 0;    // leftovers deleted
    };
    // Corrects an existing tree: root and every folder below it 0700, every
    // file 0600 (symbolic links are left alone), and deletes the files that
    // isLeftover names when they were last changed at notAfter or before (so
    // a file that this run began writing later is never taken away).
    static Tidied tidy(const QString &root, const std::function<bool(const QString &fileName)> &isLeftover,
                       const QDateTime &notAfter);
};
