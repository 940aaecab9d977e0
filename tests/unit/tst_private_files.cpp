// What the application keeps on disk is for its user only (folders 0700,
// files 0600), and what an interrupted run left half-written is cleared.
#include "core/cache_folder.h"
#include "platform/file_preferences_store.h"
#include "platform/private_files.h"
#include "platform/single_instance.h"

#include "file_mode.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tst_private_files {

namespace {
// Mode 0644, readable by everyone: what the tidying has to correct.
constexpr QFileDevice::Permissions kOpenFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// Mode 0755; the execute bits let a folder be entered.
constexpr QFileDevice::Permissions kOpenFolderMode = kOpenFileMode | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                     | QFileDevice::ExeOther;

// Creates missing parent folders, then the file. The mode is set last because the umask decides
// what a new file starts with; the folders keep whatever mode it gives them.
void writeOpenFile(const QString &path, const QByteArray &bytes = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(file.setPermissions(kOpenFileMode));
}

// Every folder and plain file below root (root included), with its mode.
QMap<QString, int> modesBelow(const QString &root)
{
    // The root goes in under ".". A QMap keeps its keys sorted, so keys() can be compared with a
    // fixed list whatever order the iterator takes.
    QMap<QString, int> modes{{QStringLiteral("."), fileMode(root)}};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Sockets, pipes and other special entries are left out.
        if (it.fileInfo().isDir() || it.fileInfo().isFile())
            modes.insert(QDir(root).relativeFilePath(path), fileMode(path));
    }
    return modes;
}
}  // namespace

// Both walks over the data folder compare the complete set of names before the modes, so a file
// that is missing or unexpected fails the test as well as one with a wrong mode.
class TestPrivateFiles : public QObject
{
    Q_OBJECT
private slots:
    void everyFileTheApplicationKeepsIsPrivate()
    {
        // The data folder as this run writes it: preferences (at once and in
        // the background), both caches, and the lock of the running copy.
        QTemporaryDir root;
        // Does not exist yet: the classes under test have to create it, and its own mode is
        // checked too, as ".".
        const QString data = root.path() + QStringLiteral("/Pelloria");
        FilePreferencesStore preferences(data + QStringLiteral("/preferences"));
        preferences.set(QStringLiteral("deviceId"), QStringLiteral("dev-1"));
        QVERIFY(runTask(preferences.setInBackground(QStringLiteral("state.v1"),
                                                    QStringLiteral("{\"phone\":\"13800000000\"}")))
                    .ok());
        QVERIFY(CacheFolder::store(data + QStringLiteral("/audio_cache"), QStringLiteral("m1.audio"), "RIFF"));
        QVERIFY(CacheFolder::store(data + QStringLiteral("/media"), QStringLiteral("m2"), "RIFF"));
        SingleInstance instance(data);
        // The lock file appears here. The instance stays in scope to the end of the test, so the
        // lock is still held while the modes are read.
        QCOMPARE(instance.acquire(), SingleInstance::Acquired::taken);

        const QMap<QString, int> modes = modesBelow(data);
        QCOMPARE(modes.keys(),
                 (QStringList{QStringLiteral("."), QStringLiteral("audio_cache"),
                              QStringLiteral("audio_cache/m1.audio"), QStringLiteral("instance.lock"),
                              QStringLiteral("media"), QStringLiteral("media/m2"), QStringLiteral("preferences"),
                              QStringLiteral("preferences/deviceId"), QStringLiteral("preferences/state.v1")}));
        for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
            const bool folder = QFileInfo(data + QLatin1Char('/') + it.key()).isDir();
            // The mode is printed in base 8, so a failure reads like "media/m2: 644".
            QVERIFY2(it.value() == (folder ? 0700 : 0600),
                     qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(it.value(), 0, 8)));
        }
    }

    void tidyCorrectsAnOlderInstallationAndClearsHalfWrittenDownloads()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/Pelloria");
        writeOpenFile(data + QStringLiteral("/preferences/state.v1"));
        writeOpenFile(data + QStringLiteral("/audio_cache/a.audio"));
        writeOpenFile(data + QStringLiteral("/audio_cache/b.audio.partial"));
        writeOpenFile(data + QStringLiteral("/media/p1"));
        writeOpenFile(data + QStringLiteral("/media/p2.partial"));
        // Set only after the files exist, because the folders were made along with them and their
        // modes depended on the umask until now.
        for (const QString &folder :
             {QString(), QStringLiteral("/preferences"), QStringLiteral("/audio_cache"), QStringLiteral("/media")})
            QVERIFY(QFile::setPermissions(data + folder, kOpenFolderMode));
        // A download of this run, begun after the cut-off, is left alone.
        const QDateTime runStart = QDateTime::currentDateTimeUtc().addSecs(-60);
        const QString running = data + QStringLiteral("/media/p3.partial");
        writeOpenFile(running);
        QFile old(data + QStringLiteral("/media/p2.partial"));
        // The time can only be set on an open file. ReadWrite keeps the content, where WriteOnly
        // would empty it.
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(runStart.addSecs(-3600), QFileDevice::FileModificationTime));
        old.close();
        QFile older(data + QStringLiteral("/audio_cache/b.audio.partial"));
        QVERIFY(older.open(QIODevice::ReadWrite));
        QVERIFY(older.setFileTime(runStart.addSecs(-3600), QFileDevice::FileModificationTime));
        older.close();

        const PrivateFiles::Tidied tidied = PrivateFiles::tidy(data, &PrivateFiles::isPartialDownload, runStart);
        // Counts the two old partial files; a.audio and p1 stay because their names do not mark
        // them as partial.
        QCOMPARE(tidied.removed, 2);
        const QMap<QString, int> modes = modesBelow(data);
        QCOMPARE(modes.keys(),
                 (QStringList{QStringLiteral("."), QStringLiteral("audio_cache"), QStringLiteral("audio_cache/a.audio"),
                              QStringLiteral("media"), QStringLiteral("media/p1"), QStringLiteral("media/p3.partial"),
                              QStringLiteral("preferences"), QStringLiteral("preferences/state.v1")}));
        for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
            const bool folder = QFileInfo(data + QLatin1Char('/') + it.key()).isDir();
            // This includes p3.partial: a running download is not removed, but its mode is
            // corrected.
            QCOMPARE(it.value(), folder ? 0700 : 0600);
        }
        // Nothing to correct the second time.
        QCOMPARE(PrivateFiles::tidy(data, &PrivateFiles::isPartialDownload, runStart).corrected, 0);
    }

    // Changing the mode of a symbolic link's path acts on the file it points to. Tidying must
    // therefore pass over links, or it would alter files outside the data folder.
    void tidyLeavesWhatLinksPointAtAlone()
    {
        QTemporaryDir root;
        const QString outside = root.path() + QStringLiteral("/outside.txt");
        writeOpenFile(outside);
        const QString data = root.path() + QStringLiteral("/Pelloria");
        QVERIFY(QDir().mkpath(data));
        // The first argument is the target, the second the new link's path.
        QVERIFY(QFile::link(outside, data + QStringLiteral("/link")));
        PrivateFiles::tidy(data, &PrivateFiles::isPartialDownload, QDateTime::currentDateTimeUtc());
        // Still the mode writeOpenFile gave it; 0600 here would mean that the link was followed.
        QCOMPARE(fileMode(outside), 0644);
    }
};

PELLORIA_GUILESS_TEST(TestPrivateFiles)

}  // namespace tst_private_files

#include "tst_private_files.moc"
