// Every picture the application names is compiled into its resources and
// decodes: a missing or broken file would only show up as an empty box.
#include "data/story_seed.h"
#include "story/fake_story_backend.h"
#include "test_runner.h"
#include "theme/story_theme.h"

#include <QImage>
#include <QImageReader>
#include <QTest>

namespace tst_asset_images {

namespace {

QString resourceOf(const QString &assetPath)
{
    return QStringLiteral(":/") + assetPath;
}

QString keyPath(const QString &key)
{
    return QStringLiteral("assets/images/") + key + QStringLiteral(".webp");
}

}  // namespace

class TestAssetImages : public QObject
{
    Q_OBJECT
private slots:
    void namedPictureDecodes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("transparent");  // a character cut out for any backdrop

        for (const char *mood : {"wave", "ask", "listen", "think", "surprise", "cheer", "retry", "rest"}) {
            const QString path = QStringLiteral("assets/images/mascot-%1.png").arg(QLatin1String(mood));
            QTest::newRow(qPrintable(path)) << path << true;
        }
        for (const StoryTheme &theme : StoryTheme::values()) {
            QTest::newRow(qPrintable(theme.artKey())) << keyPath(theme.artKey()) << false;
            if (const std::optional<QString> partner = theme.partnerAsset())
                QTest::newRow(qPrintable(*partner)) << *partner << true;
        }
        QTest::newRow("night-wash") << keyPath(QStringLiteral("night-wash")) << false;
        for (const StorySeed &seed : StorySeed::values())
            QTest::newRow(qPrintable(seed.imageKey())) << keyPath(seed.imageKey()) << false;
        // The demonstration backend's picture choice, one sentence per picture.
        const QStringList sentences = {QStringLiteral("小兔子爬梯子"), QStringLiteral("在森林里跳舞"),
                                       QStringLiteral("坐船去海边"), QStringLiteral("小兔子望着月亮")};
        for (const QString &sentence : sentences) {
            const QString key = FakeStoryBackend::pick(sentence, 1);
            QTest::newRow(qPrintable(key)) << keyPath(key) << false;
        }
    }
    void namedPictureDecodes()
    {
        QFETCH(QString, path);
        QFETCH(bool, transparent);
        const QString file = resourceOf(path);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QImageReader reader(file);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(file + QStringLiteral(": ") + reader.errorString()));
        QVERIFY(std::max(image.width(), image.height()) <= 1200);
        QVERIFY(std::min(image.width(), image.height()) >= 256);
        // Characters stand free (clear corners); backdrops and cards fill their box.
        QCOMPARE(image.pixelColor(0, 0).alpha() == 0, transparent);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
    }
};

PELLORIA_GUILESS_TEST(TestAssetImages)

}  // namespace tst_asset_images

#include "tst_asset_images.moc"
