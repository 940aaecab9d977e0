/*
 * Tests the preferences store that keeps each entry in a file of its own, named after the
 * percent-encoded key. Values go in through set() or through a background task, and get() sees
 * earlier background writes of the same key. Failures surface as PreferencesError or in the task's
 * outcome, and the old value has to survive them. Each test starts on a new temporary folder and
 * many compare the complete file listing, so an escaped path or a leftover copy shows up. Faults
 * are staged with a folder or file in the way, an injected write function, or FaultyDisk.
 */
#include "platform/file_preferences_store.h"

#include "faulty_disk.h"
#include "file_mode.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace tst_preferences_store {

namespace {
// Every file below root, as paths relative to it.
QStringList filesBelow(const QString &root)
{
    // Hidden and system files are listed too, so a leftover with a dot name cannot go unnoticed.
    // Folders are not, so a tree of empty folders gives an empty list, as does a root that does
    // not exist.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting makes the list comparable with a literal one.
    files.sort();
    return files;
}

void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Set explicitly after writing, because the mode of a newly created file depends on the umask
    // of the process.
    QVERIFY(file.setPermissions(mode));
}

// Mode 0644.
constexpr QFileDevice::Permissions kWorldReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}  // namespace

class TestPreferencesStore : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row; replacing m_root deletes the previous
    // folder. m_folder is only a path at this point, so the first write has to create both of its
    // levels.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // The store's folder is one level down, so that an escape to its parent shows.
        m_folder = m_root->path() + QStringLiteral("/support/preferences");
    }

    // The third column is the expected file name. Letters, digits and inner dots stay; a leading
    // dot, separators and other bytes become %XX, so no key can name a place outside the folder.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("device id") << "deviceId"
                                   << "dev-0123456789abcdefghij"
                                   << "deviceId";
        QTest::newRow("state document, 1 MB of Chinese and JSON")
            << "state.v1" << QStringLiteral("{\"title\":\"小熊的月亮\",\"text\":\"\\n\\\"\\\\\"}").repeated(30000)
            << "state.v1";
        // An entry with an empty value exists: get() must return an empty string, not nullopt.
        QTest::newRow("empty value") << "empty"
                                     << ""
                                     << "empty";
        QTest::newRow("slash") << "a/b"
                               << "x"
                               << "a%2Fb";
        // Encoding the first dot is enough: "%2E." is an ordinary name, while ".." would be the
        // parent folder.
        QTest::newRow("parent folder") << ".."
                                       << "x"
                                       << "%2E.";
        QTest::newRow("current folder") << "."
                                        << "x"
                                        << "%2E";
        // The later ".." keeps its dots: with the slashes around it encoded it is just part of one
        // long file name.
        QTest::newRow("climbing path") << "../../escaped"
                                       << "x"
                                       << "%2E.%2F..%2Fescaped";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "x"
                                       << "%2Fetc%2Fpasswd";
        // The NUL is appended as a QChar. System calls end a path at a NUL, so unencoded it would
        // cut the name short.
        QTest::newRow("backslash and NUL") << QStringLiteral("a\\b") + QChar(0) << "x"
                                           << "a%5Cb%00";
        QTest::newRow("hidden-file name") << ".profile"
                                          << "x"
                                          << "%2Eprofile";
        // The percent sign is encoded as well. Otherwise this key would share the file "a%2Fb"
        // with the key "a/b" from the row above.
        QTest::newRow("percent stays distinct") << "a%2Fb"
                                                << "x"
                                                << "a%252Fb";
        // Encoded byte by byte from UTF-8, three bytes for each of the two characters.
        QTest::newRow("non-ASCII key") << "设置"
                                       << "x"
                                       << "%E8%AE%BE%E7%BD%AE";
    }

    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, fileName);
        // Guards the big row against shrinking: its pattern has 33 characters or 43 UTF-8 bytes,
        // and 30000 repeats make 990000 characters and 1290000 bytes.
        if (value.size() > 100000)
            QVERIFY(value.toUtf8().size() > 1000000);

        FilePreferencesStore store(m_folder);
        QCOMPARE(store.get(key), std::nullopt);
        store.set(key, value);
        QCOMPARE(store.get(key), value);
        // Lists from the temporary root, two levels above the store's folder, so a file written
        // beside or above it would appear here.
        QCOMPARE(filesBelow(m_root->path()), QStringList{QStringLiteral("support/preferences/") + fileName});

        // A second store on the same folder (a later run) sees the entry.
        FilePreferencesStore later(m_folder);
        QCOMPARE(later.get(key), value);

        store.set(key, QStringLiteral("replaced"));
        // This store was opened before the replacement and has already read the entry once, so it
        // must go back to the disk instead of answering from memory.
        QCOMPARE(later.get(key), QStringLiteral("replaced"));
        store.remove(key);
        QCOMPARE(later.get(key), std::nullopt);
        QCOMPARE(filesBelow(m_root->path()), QStringList());
        store.remove(key);  // removing again is not an error
    }

    void entriesAreIndependent()
    {
        FilePreferencesStore store(m_folder);
        store.set(QStringLiteral("deviceId"), QStringLiteral("dev-1"));
        store.set(QStringLiteral("state.v1"), QStringLiteral("{}"));
        store.remove(QStringLiteral("state.v1"));
        QCOMPARE(store.get(QStringLiteral("deviceId")), QStringLiteral("dev-1"));
        QCOMPARE(store.get(QStringLiteral("state.v1")), std::nullopt);
    }

    void unusableKeysAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        // Common file systems allow 255 bytes for a name, so 300 plain letters cannot be stored
        // even though none needs encoding.
        QTest::newRow("longer than a file name allows") << QString(300, QLatin1Char('k'));
    }

    void unusableKeysAreRefused()
    {
        QFETCH(QString, key);
        FilePreferencesStore store(m_folder);
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(key, QStringLiteral("x")));
        // Reading such a key throws too, instead of reporting the entry as absent. The cast shows
        // that the result is dropped on purpose.
        QVERIFY_THROWS_EXCEPTION(PreferencesError, (void)store.get(key));
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.remove(key));
        QCOMPARE(filesBelow(m_root->path()), QStringList());
    }

    void failedWriteIsReportedAndKeepsTheOldValue()
    {
        FilePreferencesStore store(m_folder);
        store.set(QStringLiteral("state.v1"), QStringLiteral("old"));
        // A folder where the entry's file should be: the replace cannot happen.
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/deviceId")));
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(QStringLiteral("deviceId"), QStringLiteral("new")));
        // Something exists under the name but cannot be read as a file, which is an error; nullopt
        // is kept for entries that are not there.
        QVERIFY_THROWS_EXCEPTION(PreferencesError, (void)store.get(QStringLiteral("deviceId")));
        QCOMPARE(store.get(QStringLiteral("state.v1")), QStringLiteral("old"));
    }

    void unwritableFolderIsReported()
    {
        // A file where the folder should be.
        QFile blocker(m_root->path() + QStringLiteral("/support"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FilePreferencesStore store(m_folder);
        // With a file in place of the parent folder the entry simply does not exist, so reading
        // gives nullopt; only writing fails.
        QCOMPARE(store.get(QStringLiteral("deviceId")), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(QStringLiteral("deviceId"), QStringLiteral("dev-1")));
    }

    void backgroundWritesLandInOrderAndTheLastWins()
    {
        FilePreferencesStore store(m_folder);
        std::vector<std::unique_ptr<RunningTask>> writes;
        for (int i = 1; i <= 40; ++i) {
            // Forty writes to one key are started without waiting, so they pile up behind each
            // other. Each task is kept, since its outcome is checked later.
            writes.push_back(std::make_unique<RunningTask>(
                store.setInBackground(QStringLiteral("state.v1"), QStringLiteral("版本 %1 ").arg(i).repeated(2000))));
            // The caller only handed the text over.
            QVERIFY(!writes.back()->outcome().done);
        }
        RunningTask device(store.setInBackground(QStringLiteral("deviceId"), QStringLiteral("dev-1")));
        // The write asked for last is awaited first; the others are then collected in any state of
        // progress. Each must report success, even one whose text was soon replaced.
        QVERIFY(device.wait());
        for (const auto &write : writes) {
            QVERIFY(write->wait());
            QVERIFY2(write->outcome().ok(), qPrintable(write->outcome().describe()));
        }
        QCOMPARE(store.get(QStringLiteral("state.v1")), QStringLiteral("版本 40 ").repeated(2000));
        QCOMPARE(store.get(QStringLiteral("deviceId")), QStringLiteral("dev-1"));
        // A new store has no pending writes to draw on, so this proves that version 40 is in the
        // file itself.
        QCOMPARE(FilePreferencesStore(m_folder).get(QStringLiteral("state.v1")),
                 QStringLiteral("版本 40 ").repeated(2000));
        // No temporary copy is left behind.
        QCOMPARE(filesBelow(m_root->path()), (QStringList{QStringLiteral("support/preferences/deviceId"),
                                                          QStringLiteral("support/preferences/state.v1")}));

        // A synchronous call sees every write asked for before it.
        RunningTask late(store.setInBackground(QStringLiteral("state.v1"), QStringLiteral("最后")));
        // Not awaited before this read: get() itself has to hold until the pending write of its
        // key is done.
        QCOMPARE(store.get(QStringLiteral("state.v1")), QStringLiteral("最后"));
        QVERIFY(late.wait());
    }

    // A read waits for what was asked to be written under its own key only:
    // at a first start the state is read while the new device id is still
    // on its way to the disk.
    void aReadWaitsOnlyForWritesOfItsOwnEntry()
    {
        // Shared by the test and the thread that writes. The mutex guards open; holding is atomic
        // so the test can poll it without taking the lock.
        struct Held
        {
            std::mutex mutex;
            std::condition_variable released;
            bool open = false;
            std::atomic<bool> holding{false};
        };
        // Shared ownership: the write function keeps its own reference, so the state lives as long
        // as the store may still call it.
        auto held = std::make_shared<Held>();
        // Replaces the store's way of writing: the device id's write stops until released, and
        // other paths are written straight away.
        FilePreferencesStore store(m_folder, [held](const QString &path, const QByteArray &bytes) {
            if (path.endsWith(QStringLiteral("/deviceId"))) {
                std::unique_lock lock(held->mutex);
                held->holding = true;
                // The predicate covers a release that came before the wait and spurious wake-ups:
                // once open is true, this and later writes pass without stopping.
                held->released.wait(lock, [&held] { return held->open; });
            }
            return BackgroundFileWriter::writeNow(path, bytes);
        });
        // May run several times, from the guards and from the test body; after the first call it
        // changes nothing.
        const auto release = [held] {
            {
                std::lock_guard lock(held->mutex);
                held->open = true;
            }
            held->released.notify_all();
        };
        auto releaseAtTheEnd = qScopeGuard(release);  // before the store finishes its writes
        store.set(QStringLiteral("state.v1"), QStringLiteral("stored"));
        RunningTask device(store.setInBackground(QStringLiteral("deviceId"), QStringLiteral("dev-1")));
        // Makes sure the write is really stuck inside the function. Without this the read could
        // succeed merely because the write had not begun.
        QTRY_VERIFY(held->holding.load());

        // Runs on another thread so that a read which wrongly blocks makes the check below time
        // out instead of hanging the test.
        std::future<std::optional<QString>> read = std::async(std::launch::async, [&store] {
            return store.get(QStringLiteral("state.v1"));
        });
        // The destructor of a future from std::async waits for its thread. This guard is declared
        // later and so runs earlier, which frees a blocked read if a check returns early.
        auto releaseBeforeTheRead = qScopeGuard(release);  // ends before the read is waited for
        // A zero wait only polls. With launch::async the status is ready or timeout, never
        // deferred.
        QTRY_VERIFY(read.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(read.get(), QStringLiteral("stored"));
        QVERIFY(!device.outcome().done);

        release();
        // Now the read is of the entry being written, so it has to wait until the released write
        // has landed.
        QCOMPARE(store.get(QStringLiteral("deviceId")), QStringLiteral("dev-1"));
        QVERIFY(device.wait());
        QVERIFY(device.outcome().ok());
    }

    void failedBackgroundWriteReachesTheCaller()
    {
        FilePreferencesStore store(m_folder);
        store.set(QStringLiteral("state.v1"), QStringLiteral("old"));
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/deviceId")));
        // The call itself does not throw; the failure comes out of the task, with a message that
        // names the key.
        const TaskOutcome failed = runTask(store.setInBackground(QStringLiteral("deviceId"), QStringLiteral("new")));
        QVERIFY(failed.done);
        QVERIFY2(failed.otherError.contains(QStringLiteral("deviceId")), qPrintable(failed.describe()));
        // One failed write must not stop the background writer: the next entry still gets through.
        QVERIFY(runTask(store.setInBackground(QStringLiteral("state.v1"), QStringLiteral("newer"))).ok());
        QCOMPARE(store.get(QStringLiteral("state.v1")), QStringLiteral("newer"));
    }

    void theCauseOfAFailedWriteIsNamed_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("cause");
        // Both ways of running out of room share one cause, the three ways of being refused share
        // another, and other stands for what fits neither, such as EIO.
        QTest::newRow("no space left") << ENOSPC << int(WriteFailure::diskFull);
        QTest::newRow("quota used up") << EDQUOT << int(WriteFailure::diskFull);
        QTest::newRow("permission denied") << EACCES << int(WriteFailure::notWritable);
        QTest::newRow("operation not permitted") << EPERM << int(WriteFailure::notWritable);
        QTest::newRow("read-only file system") << EROFS << int(WriteFailure::notWritable);
        QTest::newRow("input/output error") << EIO << int(WriteFailure::other);
    }

    void theCauseOfAFailedWriteIsNamed()
    {
        QFETCH(int, error);
        QFETCH(int, cause);
        const WriteError failed = WriteError::fromErrno(error, QStringLiteral("cannot write state.v1"));
        QCOMPARE(int(failed.cause), cause);
        // Only the caller's text and the separator are checked, as the system's wording after it
        // varies.
        QVERIFY2(failed.message.startsWith(QStringLiteral("cannot write state.v1: ")), qPrintable(failed.message));
    }

    void aRefusingDiskReachesTheCallerWithItsCause_data()
    {
        QTest::addColumn<int>("cause");
        QTest::newRow("disk full") << int(WriteFailure::diskFull);
        QTest::newRow("not writable") << int(WriteFailure::notWritable);
    }

    void aRefusingDiskReachesTheCallerWithItsCause()
    {
        QFETCH(int, cause);
        FaultyDisk disk;
        const auto store = disk.store(m_folder);
        store->set(QStringLiteral("state.v1"), QStringLiteral("old"));
        disk.failWith(WriteFailure(cause));

        // Gives the cause as an int for comparison with the table, or -1 if nothing was thrown.
        const auto causeOf = [](const std::function<void()> &write) -> int {
            try {
                write();
            } catch (const PreferencesError &error) {
                return int(error.cause());
            }
            return -1;
        };
        QCOMPARE(causeOf([&] { store->set(QStringLiteral("state.v1"), QStringLiteral("now")); }), cause);
        // waitForTask rethrows the task's failure here, so the background write can be judged the
        // same way as the direct one.
        QCOMPARE(causeOf(
                     [&] { waitForTask(store->setInBackground(QStringLiteral("state.v1"), QStringLiteral("later"))); }),
                 cause);
        // Each of the two writes reached the disk once: neither was dropped beforehand nor tried
        // again.
        QCOMPARE(disk.refused(), 2);
        QCOMPARE(store->get(QStringLiteral("state.v1")), QStringLiteral("old"));
        QCOMPARE(filesBelow(m_root->path()), QStringList{QStringLiteral("support/preferences/state.v1")});

        // Room again: the next write lands.
        disk.failWith(std::nullopt);
        QVERIFY(runTask(store->setInBackground(QStringLiteral("state.v1"), QStringLiteral("again"))).ok());
        QCOMPARE(store->get(QStringLiteral("state.v1")), QStringLiteral("again"));
    }

    void entriesArePrivateToTheUser()
    {
        FilePreferencesStore store(m_folder);
        store.set(QStringLiteral("deviceId"), QStringLiteral("dev-1"));
        // One entry is written directly and one in the background, since both routes must end in
        // the same modes.
        QVERIFY(runTask(store.setInBackground(QStringLiteral("state.v1"), QStringLiteral("{}"))).ok());
        QCOMPARE(fileMode(m_folder), 0700);
        QCOMPARE(fileMode(m_folder + QStringLiteral("/deviceId")), 0600);
        QCOMPARE(fileMode(m_folder + QStringLiteral("/state.v1")), 0600);
    }

    void tidyUpRemovesLeftoversAndCorrectsAnOlderInstallation()
    {
        // An earlier version's folder: readable by everyone, with the copies
        // of interrupted writes.
        QVERIFY(QDir().mkpath(m_folder));
        // The execute bits make this 0755; a folder without them could be listed but not entered.
        QVERIFY(QFile::setPermissions(m_folder, kWorldReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                    | QFileDevice::ExeOther));
        writeFile(m_folder + QStringLiteral("/state.v1"), "{}", kWorldReadable);
        writeFile(m_folder + QStringLiteral("/state.v1.backup"), "{\"old\":1}", kWorldReadable);
        // Text cut off in the middle, under an entry's name plus a dot and six characters, as an
        // interrupted write leaves it.
        writeFile(m_folder + QStringLiteral("/state.v1.Ab3xQz"), "{\"half", kWorldReadable);
        writeFile(m_folder + QStringLiteral("/deviceId~saving-k3j2"), "dev", kWorldReadable);
        writeFile(m_folder + QStringLiteral("/other.Ab3xQz"), "kept: not a copy of a known entry", kWorldReadable);

        FilePreferencesStore store(m_folder);
        // The backup has to be named as an entry: "backup" has six letters, just like "Ab3xQz", so
        // by its form the file could pass for a temporary copy of state.v1.
        store.tidyUp({QStringLiteral("state.v1"), QStringLiteral("deviceId"), QStringLiteral("state.v1.backup")});
        QCOMPARE(filesBelow(m_folder), (QStringList{QStringLiteral("other.Ab3xQz"), QStringLiteral("state.v1"),
                                                    QStringLiteral("state.v1.backup")}));
        QCOMPARE(fileMode(m_folder), 0700);
        // The modes of all remaining files are corrected, also that of other.Ab3xQz, which belongs
        // to no known entry.
        for (const QString &name : filesBelow(m_folder))
            QCOMPARE(fileMode(m_folder + QLatin1Char('/') + name), 0600);
        QCOMPARE(store.get(QStringLiteral("state.v1.backup")), QStringLiteral("{\"old\":1}"));
    }

private:
    // Held by pointer so that init() can swap it; destroying it deletes the folder and all it
    // holds.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
};

PELLORIA_GUILESS_TEST(TestPreferencesStore)

}  // namespace tst_preferences_store

#include "tst_preferences_store.moc"
