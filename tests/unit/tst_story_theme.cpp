/*
 * Checks the table of story themes and the colour blend that goes with the tokens. The data rows
 * pair each theme with its expected index, names, colours, icon and partner, and one test reads
 * every accessor against its row. Further tests pin the default theme, the names that lookup must
 * refuse, and how the blend treats fractions and out-of-range alpha. The tests share no state, so
 * they can run in any order.
 */
#include "theme/story_theme.h"
#include "theme/tokens.h"

#include "test_runner.h"

#include <QTest>

namespace tst_story_theme {

class TestStoryTheme : public QObject
{
    Q_OBJECT
private slots:
    // A new theme needs a row here and a new count in defaultAndUnknownNames(). The index column
    // follows the order of StoryTheme::values(), so inserting a theme in the middle shifts the
    // rows after it.
    void fields_data()
    {
        QTest::addColumn<StoryTheme>("theme");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artKey");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("ledge");
        QTest::addColumn<uint>("icon");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("tagline");
        QTest::addColumn<QString>("partnerAsset");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("stickerTop");

        // The only row with a null partner asset: fields() takes an empty string here to mean that
        // partnerAsset() must hold no value.
        QTest::newRow("bedtime") << StoryTheme::bedtime << 0 << "bedtime" << u"睡前故事屋"_qs << "nook"
                                 << "#242039"
                                 << "#ffd88a"
                                 << "#342543" << 0xE42Fu << u"灯灯"_qs << u"睡前故事向导"_qs << QString() << "#fff2da"
                                 << "#ffebc3";
        QTest::newRow("fireflies") << StoryTheme::fireflies << 1 << "fireflies" << u"萤火森林"_qs << "theme-fireflies"
                                   << "#10251f"
                                   << "#ddf58b"
                                   << "#20382d" << 0xF6F2u << u"露露"_qs << u"森林线索侦探"_qs
                                   << "assets/images/mascot-lulu.webp"
                                   << "#faf7da"
                                   << "#eefac4";
        QTest::newRow("clouds") << StoryTheme::clouds << 2 << "clouds" << u"云端故事站"_qs << "theme-clouds"
                                << "#252146"
                                << "#e5cbff"
                                << "#353256" << 0xF650u << u"朵朵"_qs << u"云端想象伙伴"_qs
                                << "assets/images/mascot-duoduo.webp"
                                << "#fbf0eb"
                                << "#f2e4ff";
        QTest::newRow("hangar") << StoryTheme::hangar << 3 << "hangar" << u"星际机库"_qs << "theme-hangar"
                                << "#14273a"
                                << "#ffcd83"
                                << "#203950" << 0xF0372u << u"咔咔"_qs << u"飞船维修小队长"_qs
                                << "assets/images/mascot-kaka.webp"
                                << "#fff1d9"
                                << "#ffe6c0";
    }

    void fields()
    {
        QFETCH(StoryTheme, theme);
        QFETCH(int, index);
        QCOMPARE(theme.index(), index);
        // Ties index() to the position in values(), so that either one can be used to find the
        // other.
        QVERIFY(StoryTheme::values().at(index) == theme);
        QTEST(theme.name(), "name");
        QCOMPARE(theme.toString(), QStringLiteral("StoryTheme.") + theme.name());
        // A round trip: the name a theme gives must lead back to the same theme.
        QVERIFY(StoryTheme::fromName(theme.name()) == theme);
        QTEST(theme.title(), "title");
        QTEST(theme.artKey(), "artKey");
        QTEST(theme.base().name(), "base");
        QTEST(theme.accent().name(), "accent");
        QTEST(theme.ledge().name(), "ledge");
        QTEST(uint(theme.icon()), "icon");
        QTEST(theme.partner(), "partner");
        QTEST(theme.tagline(), "tagline");
        QFETCH(QString, partnerAsset);
        // Presence and value are checked apart, because value_or() alone would let an optional
        // holding an empty string pass for one without a value.
        QCOMPARE(theme.partnerAsset().has_value(), !partnerAsset.isEmpty());
        QCOMPARE(theme.partnerAsset().value_or(QString()), partnerAsset);
        QTEST(theme.paper().name(), "paper");
        QTEST(theme.stickerTop().name(), "stickerTop");
        // name() gives only #rrggbb, so a translucent paper would pass the comparisons above; the
        // alpha has to be checked by itself.
        QCOMPARE(theme.paper().alpha(), 255);
        QCOMPARE(theme.stickerTop().alpha(), 255);
    }

    void defaultAndUnknownNames()
    {
        QVERIFY(StoryTheme() == StoryTheme::bedtime);
        QCOMPARE(StoryTheme::values().size(), 4);
        // Lookup takes the bare name as name() gives it: neither the toString() form with its
        // prefix, nor an empty string, nor another letter case finds a theme.
        QVERIFY(!StoryTheme::fromName(QStringLiteral("StoryTheme.clouds")));
        QVERIFY(!StoryTheme::fromName(QString()));
        QVERIFY(!StoryTheme::fromName(QStringLiteral("Clouds")));
    }

    // The blend keeps its fractions until the colour is read at 8 bits.
    void blendIsPerChannelInFloatingPoint()
    {
        const QColor c = T::over(QColor(0xFF, 0xD8, 0x8A), 38, QColor(0xFF, 0xF7, 0xE8));
        // Green is 216 * 38/255 + 247 * 217/255 = 32.19 + 210.19 = 242.38. A blend rounded to 8
        // bits would give 242, off by 0.38 and far outside the tolerance.
        QVERIFY(qAbs(c.greenF() * 255.0 - (216 * 38 / 255.0 + 247 * (1 - 38 / 255.0))) < 0.01);
        QCOMPARE(T::over(Qt::red, 255, Qt::blue).name(), QStringLiteral("#ff0000"));
        QCOMPARE(T::over(Qt::red, 0, Qt::blue).name(), QStringLiteral("#0000ff"));
        // An alpha above 255 counts as 255; unclamped, 300 would weigh the lower colour
        // negatively.
        QCOMPARE(T::over(Qt::red, 300, Qt::blue).name(), QStringLiteral("#ff0000"));
    }
};

PELLORIA_GUILESS_TEST(TestStoryTheme)

}  // namespace tst_story_theme

#include "tst_story_theme.moc"
