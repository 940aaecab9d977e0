/*
 * Checks how a release configuration comes out of the bytes of a JSON asset and a backend base
 * URL, and how a server's values are laid over it later. Tables feed good and bad assets and URLs
 * to fromBytes, and a refused asset has to compare equal to defaults(), so the presence of
 * apiBaseUrl() shows whether an asset was taken. The later tests follow the same path from a file
 * on disk and from the asset compiled into the binary. The last one merges a server object into a
 * finished configuration and checks which keys may change it.
 */
#include "config/release_config.h"
#include "test_runner.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace tst_release_config {

namespace {

// Passes the base URL check, so when a test hands it in and apiBaseUrl() still comes back empty,
// the asset was the reason.
const QString kUrl = QStringLiteral("https://api.example.com");

}  // namespace

class TestReleaseConfig : public QObject
{
    Q_OBJECT
private slots:
    // The backend column says whether the asset is taken as a whole. The extension is 15 in the
    // refused rows because that is the default, not a value that was read.
    void readsAsset_data()
    {
        QTest::addColumn<QByteArray>("asset");
        QTest::addColumn<bool>("backend");
        QTest::addColumn<int>("extension");
        QTest::newRow("empty object") << QByteArray("{}") << true << 15;
        QTest::newRow("array") << QByteArray("[]") << false << 15;
        QTest::newRow("bare number") << QByteArray("42") << false << 15;
        QTest::newRow("not json") << QByteArray("{portrait") << false << 15;
        QTest::newRow("empty file") << QByteArray() << false << 15;
        QTest::newRow("minutes as text") << QByteArray(R"({"parentExtensionMinutes":"15"})") << false << 15;
        QTest::newRow("minutes with fraction") << QByteArray(R"({"parentExtensionMinutes":15.5})") << false << 15;
        // 1e12 is a whole number but far above 2147483647, the largest 32-bit int. The row expects
        // a refusal, not a wrapped or clamped value.
        QTest::newRow("minutes out of range") << QByteArray(R"({"parentExtensionMinutes":1e12})") << false << 15;
        // Null counts as an absent key: the asset is taken and the default of 15 stays.
        QTest::newRow("minutes null") << QByteArray(R"({"parentExtensionMinutes":null})") << true << 15;
        QTest::newRow("minutes 20") << QByteArray(R"({"parentExtensionMinutes":20})") << true << 20;
        // JSON has a single number type, so 20.0 is as whole as 20. The 15.5 row above shows that
        // a real fraction is refused.
        QTest::newRow("minutes 20.0") << QByteArray(R"({"parentExtensionMinutes":20.0})") << true << 20;
        QTest::newRow("flag as text") << QByteArray(R"({"portraitStoryEnabled":"false"})") << false << 15;
        QTest::newRow("text as number") << QByteArray(R"({"modelName":7})") << false << 15;
        // The asset cannot set the backend URL: its apiBaseUrl of 5 is not even type-checked, and
        // the URL passed as argument is the one that comes back.
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"apiBaseUrl":5,"aiProvider":"x"})") << true << 15;
    }
    void readsAsset()
    {
        QFETCH(QByteArray, asset);
        QFETCH(bool, backend);
        QFETCH(int, extension);
        const ReleaseConfig config = ReleaseConfig::fromBytes(asset, kUrl);
        // One bad value discards the whole asset, the good URL included, so the refused rows
        // compare all of the configuration with defaults().
        QCOMPARE(config.apiBaseUrl().has_value(), backend);
        if (backend)
            QCOMPARE(*config.apiBaseUrl(), kUrl);
        else
            QCOMPARE(config, ReleaseConfig::defaults());
        QCOMPARE(config.parentExtensionMinutes(), extension);
    }

    // Each value here differs from its default (22:00 against 21:00, 10 against 15, false against
    // true), so a key that was skipped would show up.
    void everyKeyRead()
    {
        const ReleaseConfig c = ReleaseConfig::fromBytes(
            R"({"portraitStoryEnabled":false,"quietHoursStart":"22:00",)"
            R"("quietHoursEnd":"06:00","parentExtensionMinutes":10,"appFilingNumber":"A-1","modelName":"M",)"
            R"("modelFilingNumber":"MF","storageRegion":"R","recordingRetention":"30 天",)"
            R"("confirmSkipForYoungerWhenConfident":false})",
            kUrl);
        QVERIFY(!c.portraitStoryEnabled());
        QCOMPARE(c.quietHoursStart(), QStringLiteral("22:00"));
        QCOMPARE(c.quietHoursEnd(), QStringLiteral("06:00"));
        QCOMPARE(c.parentExtensionMinutes(), 10);
        QCOMPARE(c.appFilingNumber(), std::optional<QString>(QStringLiteral("A-1")));
        QCOMPARE(c.modelName(), std::optional<QString>(QStringLiteral("M")));
        QCOMPARE(c.modelFilingNumber(), std::optional<QString>(QStringLiteral("MF")));
        QCOMPARE(c.storageRegion(), std::optional<QString>(QStringLiteral("R")));
        QCOMPARE(c.recordingRetention(), std::optional<QString>(QStringLiteral("30 天")));
        QVERIFY(!c.confirmSkipForYoungerWhenConfident());
    }

    // Pins the default values themselves. The other tests compare with defaults() and would not
    // notice if one of them changed.
    void defaults()
    {
        const ReleaseConfig d = ReleaseConfig::defaults();
        QVERIFY(!d.apiBaseUrl());
        QVERIFY(d.portraitStoryEnabled());
        QCOMPARE(d.quietHoursStart(), QStringLiteral("21:00"));
        QCOMPARE(d.quietHoursEnd(), QStringLiteral("07:00"));
        QCOMPARE(d.parentExtensionMinutes(), 15);
        QVERIFY(!d.appFilingNumber() && !d.modelName() && !d.modelFilingNumber() && !d.storageRegion()
                && !d.recordingRetention());
        QVERIFY(d.confirmSkipForYoungerWhenConfident());
        // Without a backend URL there is nothing to talk to, whatever the asset says.
        QCOMPARE(ReleaseConfig::fromBytes("{}", QString()), d);
    }

    void baseUrlMustBeSafe_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.com" << true;
        QTest::newRow("https with port") << "https://api.example.com:8443/" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:8080" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("http remote") << "http://api.example.com" << false;
        QTest::newRow("ftp") << "ftp://api.example.com" << false;
        QTest::newRow("no host") << "https://" << false;
        // Without a scheme QUrl reads the whole text as a relative path, so there is neither
        // scheme nor host.
        QTest::newRow("not a url") << "api.example.com" << false;
    }
    void baseUrlMustBeSafe()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(ReleaseConfig::isAcceptableApiBaseUrl(url), accepted);
        // Has to stand before the call that logs. Qt Test also fails the row if the message never
        // arrives, so this checks that the refusal is reported.
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refusing API base URL"));
        QCOMPARE(ReleaseConfig::fromBytes("{}", url).apiBaseUrl().has_value(), accepted);
    }

    void loadsFromFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A missing file gives the full defaults, without a backend, although the URL passed in is
        // a good one.
        QCOMPARE(ReleaseConfig::loadFrom(dir.filePath("missing.json"), kUrl), ReleaseConfig::defaults());
        QFile file(dir.filePath("release.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"modelName":"M"})");
        // Closing flushes the buffered text to disk, because loadFrom opens the file again by
        // name.
        file.close();
        const ReleaseConfig c = ReleaseConfig::loadFrom(file.fileName(), kUrl);
        QCOMPARE(c.apiBaseUrl(), std::optional<QString>(kUrl));
        QCOMPARE(c.modelName(), std::optional<QString>(QStringLiteral("M")));
    }

    // Holds for both kinds of build: without a default URL there must be no compiled-in asset and
    // load() gives the defaults, otherwise load() has to carry that URL.
    void compiledInAssetDecidesMode()
    {
        const ReleaseConfig loaded = QCoro::waitFor(ReleaseConfig::load());
        if (ReleaseConfig::defaultApiBaseUrl().isEmpty()) {
            QVERIFY(!QFile::exists(ReleaseConfig::assetPath()));
            QCOMPARE(loaded, ReleaseConfig::defaults());
        } else {
            QCOMPARE(loaded.apiBaseUrl(), std::optional<QString>(ReleaseConfig::defaultApiBaseUrl()));
        }
    }

    void mergeTakesOnlyTheSixKeys()
    {
        // 20 differs from the default 15 and from the server's 99, so the check below catches a
        // merge that resets the value as well as one that takes the server's.
        const ReleaseConfig base =
            ReleaseConfig::fromBytes(R"({"appFilingNumber":"A-1","modelName":"M","parentExtensionMinutes":20})", kUrl);
        const QJsonObject server =
            QJsonDocument::fromJson(
                R"({"modelName":null,"appFilingNumber":"A-2",)"
                R"("portraitStoryEnabled":false,"storageRegion":"北京","recordingRetention":"7 天","modelFilingNumber":"F",)"
                R"("apiBaseUrl":"https:\/\/evil.example","parentExtensionMinutes":99,"quietHoursStart":"00:00",)"
                R"("quietHoursEnd":"23:59","confirmSkipForYoungerWhenConfident":false,"aiProvider":"x"})")
                .object();
        const ReleaseConfig merged = base.merge(server);
        // The server sent null for this key, which keeps the base value instead of clearing it.
        QCOMPARE(merged.modelName(), std::optional<QString>(QStringLiteral("M")));
        QCOMPARE(merged.appFilingNumber(), std::optional<QString>(QStringLiteral("A-2")));
        QVERIFY(!merged.portraitStoryEnabled());
        QCOMPARE(merged.storageRegion(), std::optional<QString>(QStringLiteral("北京")));
        QCOMPARE(merged.recordingRetention(), std::optional<QString>(QStringLiteral("7 天")));
        QCOMPARE(merged.modelFilingNumber(), std::optional<QString>(QStringLiteral("F")));
        QCOMPARE(merged.apiBaseUrl(), std::optional<QString>(kUrl));
        QCOMPARE(merged.parentExtensionMinutes(), 20);
        QCOMPARE(merged.quietHoursStart(), QStringLiteral("21:00"));
        QCOMPARE(merged.quietHoursEnd(), QStringLiteral("07:00"));
        QVERIFY(merged.confirmSkipForYoungerWhenConfident());
        // The original is untouched.
        QVERIFY(base.portraitStoryEnabled());

        // Values of another type are ignored rather than guessed at.
        const ReleaseConfig odd = base.merge(
            QJsonDocument::fromJson(R"({"portraitStoryEnabled":"no","modelName":3})").object());
        // The same two values in an asset would discard all of it, as the rows of readsAsset show.
        // In a merge the base survives.
        QCOMPARE(odd, base);
        // A configuration without a backend does not gain one from a server's reply.
        QCOMPARE(ReleaseConfig::defaults().merge(server).apiBaseUrl(), std::nullopt);
    }
};

PELLORIA_GUILESS_TEST(TestReleaseConfig)

}  // namespace tst_release_config

#include "tst_release_config.moc"
