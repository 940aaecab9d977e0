#include "platform/file_preferences_store.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Every file below root, as paths relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}
}  // namespace

class TestPreferencesStore : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // The store's folder is one level down, so that an escape to its parent shows.
        m_folder = m_root->path() + QStringLiteral("/support/preferences");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("device id") << "deviceId" << "dev-0123456789abcdefghij" << "deviceId";
        QTest::newRow("state document, 1 MB of Chinese and JSON")
            << "state.v1" << QStringLiteral("{\"title\":\"小熊的月亮\",\"text\":\"\\n\\\"\\\\\"}").repeated(30000) << "state.v1";
        QTest::newRow("empty value") << "empty" << "" << "empty";
        QTest::newRow("slash") << "a/b" << "x" << "a%2Fb";
        QTest::newRow("parent folder") << ".." << "x" << "%2E.";
        QTest::newRow("current folder") << "." << "x" << "%2E";
        QTest::newRow("climbing path") << "../../escaped" << "x" << "%2E.%2F..%2Fescaped";
        QTest::newRow("absolute path") << "/etc/passwd" << "x" << "%2Fetc%2Fpasswd";
        QTest::newRow("backslash and NUL") << QStringLiteral("a\\b") + QChar(0) << "x" << "a%5Cb%00";
        QTest::newRow("hidden-file name") << ".profile" << "x" << "%2Eprofile";
        QTest::newRow("percent stays distinct") << "a%2Fb" << "x" << "a%252Fb";
        QTest::newRow("non-ASCII key") << "设置" << "x" << "%E8%AE%BE%E7%BD%AE";
    }

    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, fileName);
        if (value.size() > 100000)
            QVERIFY(value.toUtf8().size() > 1000000);

        FilePreferencesStore store(m_folder);
        QCOMPARE(store.get(key), std::nullopt);
        store.set(key, value);
        QCOMPARE(store.get(key), value);
        QCOMPARE(filesBelow(m_root->path()), QStringList{QStringLiteral("support/preferences/") + fileName});

        // A second store on the same folder (a later run) sees the entry.
        FilePreferencesStore later(m_folder);
        QCOMPARE(later.get(key), value);

        store.set(key, QStringLiteral("replaced"));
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
        QTest::newRow("longer than a file name allows") << QString(300, QLatin1Char('k'));
    }

    void unusableKeysAreRefused()
    {
        QFETCH(QString, key);
        FilePreferencesStore store(m_folder);
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(key, QStringLiteral("x")));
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
        QCOMPARE(store.get(QStringLiteral("deviceId")), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.set(QStringLiteral("deviceId"), QStringLiteral("dev-1")));
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
