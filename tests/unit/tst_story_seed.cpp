/*
 * Checks the fixed story seeds: lookup by id, their texts and emoji, the follow-up question chosen
 * for a page, and the JSON form of idea cards. The lookup and follow-up tests are table-driven and
 * rely on the order of StorySeed::values(), where adventure is 0, mystery 1, funny 2, transform 3
 * and kindness 4. The tests share no state, so they can run in any order.
 */
#include "data/story_seed.h"
#include "test_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace tst_story_seed {

class TestStorySeed : public QObject
{
    Q_OBJECT
private slots:
    void fromId_data()
    {
        QTest::addColumn<QVariant>("id");  // invalid: none
        QTest::addColumn<int>("index");    // -1: no seed
        QTest::newRow("mystery") << QVariant("mystery") << 1;
        QTest::newRow("kindness") << QVariant("kindness") << 4;
        // Ids are matched with their case, so a capital letter already makes the id unknown.
        QTest::newRow("capitalised") << QVariant("Mystery") << -1;
        QTest::newRow("empty") << QVariant("") << -1;
        QTest::newRow("none") << QVariant() << -1;
    }
    void fromId()
    {
        QFETCH(QVariant, id);
        QFETCH(int, index);
        // An invalid QVariant becomes nullopt, which keeps a missing id apart from an empty one.
        // Both must give no seed.
        const std::optional<QString> given = id.isValid() ? std::optional(id.toString()) : std::nullopt;
        const std::optional<StorySeed> seed = StorySeed::fromId(given);
        QCOMPARE(seed ? seed->index() : -1, index);
        if (seed)
            QCOMPARE(seed->name(), id.toString());
    }

    void seedTexts()
    {
        const StorySeed mystery(StorySeed::Value::mystery);
        QCOMPARE(mystery.label(), QStringLiteral("找线索"));
        QCOMPARE(mystery.intro(), QStringLiteral("门口有一串奇怪的脚印。"));
        QCOMPARE(mystery.imageKey(), QStringLiteral("seed-mystery"));
        QCOMPARE(mystery.accessibleLabel(), QStringLiteral("找线索，奇怪的脚印"));
        QCOMPARE(StorySeed::values().size(), size_t(5));
        QCOMPARE(StorySeed::values().back().question(), QStringLiteral("谁先发现了这只小鸟？"));
    }

    // Some emoji carry the selector U+FE0F and others do not. QString compares code units, so a
    // selector that was dropped or added fails here even where both forms look alike on screen.
    void variationSelectorsKept()
    {
        const StorySeed transform(StorySeed::Value::transform);
        QCOMPARE(transform.openingIdeas().first().emoji, QString(QChar(0x26F5)));  // ⛵ without selector
        const StorySeed kindness(StorySeed::Value::kindness);
        QCOMPARE(kindness.openingIdeas().last().emoji, QString::fromUcs4(U"\U0001F43F\uFE0F"));
        const StorySeed adventure(StorySeed::Value::adventure);
        QCOMPARE(adventure.followUp({}, 1, false).ideas.first().emoji, QString::fromUcs4(U"\U0001F3DD\uFE0F"));
        const StorySeed funny(StorySeed::Value::funny);
        QCOMPARE(funny.followUp({}, 2, false).ideas.last().emoji, QString::fromUcs4(U"\u21A9\uFE0F"));
    }

    void followUp_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("firstTitle");
        // The text names three animals, and the question takes up 小熊, the one that comes first.
        QTest::newRow("adventure page 1 hero") << 0 << "小熊和小狗在河边，小兔也来了" << 1 << false << "小熊想去哪儿？"
                                               << "去小岛";
        QTest::newRow("adventure later page") << 0 << "小熊" << 3 << false << "路上有什么新发现？"
                                              << "发现贝壳";
        // Page 1 with a known hero would give the hero question, but wrap is decided before the
        // page and the text are looked at.
        QTest::newRow("adventure wrap wins") << 0 << "小熊" << 1 << true << "最后，主角带回了什么？"
                                             << "带回贝壳";
        // No known hero is found in the text, so the question falls back to the general word 主角.
        QTest::newRow("funny no hero") << 2 << "雨伞打喷嚏" << 1 << false << "主角听见后做了什么？"
                                       << "学它的声音";
        QTest::newRow("kindness hero") << 4 << "小狐狸看见小鸟" << 1 << false << "小狐狸觉得小鸟需要什么？"
                                       << "暖暖的窝";
        // This seed's page 1 question has no place for a name, so the hero in the text changes
        // nothing.
        QTest::newRow("mystery page 1 has no hero") << 1 << "小兔" << 1 << false << "这些脚印通向哪里？"
                                                    << "通向草地";
        QTest::newRow("transform wrap") << 3 << "" << 5 << true << "最后，它把这份惊喜送给谁？"
                                        << "送给朋友";
    }
    void followUp()
    {
        QFETCH(int, seed);
        QFETCH(QString, text);
        QFETCH(int, pageIndex);
        QFETCH(bool, wrap);
        QFETCH(QString, question);
        QFETCH(QString, firstTitle);
        const StorySeedFollowUp next = StorySeed::values()[seed].followUp(text, pageIndex, wrap);
        QCOMPARE(next.question, question);
        QCOMPARE(next.ideas.size(), 2);
        QCOMPARE(next.ideas.first().title, firstTitle);
    }

    void ideaCardForm()
    {
        // Only the third entry survives. The first has a number as its emoji, the second is not an
        // object and the fourth has no title; the extra key in the third is ignored. One bad entry
        // does not spoil the list.
        const QJsonValue list =
            QJsonDocument::fromJson(
                R"([{"emoji":1,"title":"x"},"junk",{"emoji":"🐻","title":"小熊","extra":true},{"emoji":"🐰"}])")
                .array();
        const QList<StoryIdea> ideas = storyIdeasFromApi(list);
        QCOMPARE(ideas, (QList<StoryIdea>{{QStringLiteral("🐻"), QStringLiteral("小熊")}}));
        // A single card that is not inside an array gives an empty list, as does a null value.
        QVERIFY(storyIdeasFromApi(QJsonDocument::fromJson(R"({"emoji":"🐻","title":"小熊"})").object()).isEmpty());
        QVERIFY(storyIdeasFromApi(QJsonValue()).isEmpty());

        const QList<StoryIdea> cards = StorySeed(StorySeed::Value::kindness).openingIdeas();
        QCOMPARE(storyIdeasFromApi(storyIdeasToJson(cards)), cards);
        // QJsonObject returns its keys sorted, so this compares the exact set of keys written and
        // not the order of writing.
        QCOMPARE(storyIdeasToJson(cards).first().toObject().keys(), (QStringList{"emoji", "title"}));
    }
};

PELLORIA_GUILESS_TEST(TestStorySeed)

}  // namespace tst_story_seed

#include "tst_story_seed.moc"
