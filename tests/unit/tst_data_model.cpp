/*
 * Pins down the JSON form of the stored records: what survives a write and a read, which bad
 * values are replaced by a default, and which make the read throw JsonReadError. Two fixtures
 * carry the book tests, one with its fields moved off their defaults and one with little more than
 * ids and dates. The leniency and failure tests write the small one to JSON, change a single key
 * and read it back, so the outcome can be pinned on that key. Functions ending in _data supply the
 * rows for the test of the same name.
 */
#include "data/models.h"
#include "test_runner.h"

#include <QJsonDocument>
#include <QTest>

namespace tst_data_model {

namespace {

// Turns a literal into an object and aborts the whole run if it cannot. Returning an empty object
// instead would let tests that expect a read to throw pass because of a typing mistake in the
// fixture.
QJsonObject obj(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // Valid JSON of another kind, such as a list, is refused here too.
    if (!doc.isObject())
        qFatal("bad fixture: %s (%s)", json, qPrintable(error.errorString()));
    return doc.object();
}

// Compact form keeps both sides of a failed comparison to one line each.
QByteArray text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Values stay clear of the defaults that storedPageDefaults() checks, such as rev 1, redraw 0 and
// recSec 0. A field lost on the way would otherwise come back as its default and go unnoticed. A
// new page field should get a non-default value here for the same reason.
StoryPage fullPage()
{
    StoryPage p;
    p.id = QStringLiteral("page-1");
    p.index = 3;
    p.text = QStringLiteral("小兔爬上了月亮。");
    p.illustration = QStringLiteral("https://cdn.example.com/media/p1.webp?sig=a");
    p.child = QStringLiteral("小兔爬月亮");
    p.raw = QStringLiteral("小兔 爬 月亮");
    p.fromIdea = true;
    p.nextIdeas = {{QStringLiteral("🏝️"), QStringLiteral("去小岛")},
                   {QStringLiteral("⭐"), QStringLiteral("星星")}};
    p.rec = QStringLiteral("rec-9");
    p.recSec = 4;
    p.rev = 3;
    p.redraw = 2;
    p.note = QStringLiteral("画大一点");
    p.narr = QStringLiteral("https://cdn.example.com/n.mp3");
    // A local path, which the illustration field would lose on reading; see
    // picturesNeverNameFiles().
    p.parentNarr = QStringLiteral("/tmp/voice.m4a");
    p.tim = {0, 120, 260};
    p.recUrl = QStringLiteral("https://cdn.example.com/r.wav");
    return p;
}

// Every optional field set, every flag raised, every default moved.
Book fullBook()
{
    Book b;
    b.id = QStringLiteral("book-1");
    b.child = QStringLiteral("child-1");
    b.copiedFromDraftId = QStringLiteral("draft-0");
    b.isMini = true;
    b.partnerTheme = QStringLiteral("hangar");
    b.artStyle = ArtStyle::papercut;
    b.title = QStringLiteral("月亮上的小兔");
    b.pages = {fullPage(), fullPage()};
    // The pages are otherwise identical, so this id is what makes a swapped or repeated page show
    // up in a comparison.
    b.pages[1].id = QStringLiteral("page-2");
    b.life = BookLifecycle::finished;
    // One date is UTC with milliseconds and the other is local time without them, so that both
    // stored forms are covered. storedDatesAreIso() depends on these exact values.
    b.created = QDateTime(QDate(2026, 12, 1), QTime(8, 30, 1, 250), Qt::UTC);
    b.updated = QDateTime(QDate(2026, 12, 2), QTime(9, 0), Qt::LocalTime);
    b.fav = true;
    b.pending = QStringLiteral("它又跳下来了");
    b.pendingTitle = QStringLiteral("跳跳兔");
    b.draftStep = DraftStep::review;
    b.draftTitles = {QStringLiteral("甲"), QStringLiteral("乙")};
    b.draftSyncRevision = -1;
    b.draftSyncDirty = true;
    b.pendingFromIdea = true;
    b.pendingConfirmation = true;
    b.pendingVoiceAsset = QStringLiteral("rec-10");
    b.pendingSec = 7;
    b.prompt = QStringLiteral("然后呢？");
    b.storySeedId = StorySeed(StorySeed::Value::transform);
    b.fork = StoryFork{QStringLiteral("book-0"), QStringLiteral("原来的书"), QStringLiteral("前情"), ForkMode::ending,
                       2};
    b.idea = true;
    b.cover = QStringLiteral("rabbit-ladder");
    b.author = QStringLiteral("朵朵");
    return b;
}

// The base that other tests alter one key at a time, so it must stay readable as it is. The dates
// are set because a default QDateTime is invalid, and the reader rejects a date it cannot parse.
Book minimalBook()
{
    Book b;
    b.id = QStringLiteral("draft-1");
    b.child = QStringLiteral("child-1");
    b.created = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    b.updated = b.created;
    return b;
}

}  // namespace

class TestDataModel : public QObject
{
    Q_OBJECT
private slots:
    void bookRoundTrip_data()
    {
        QTest::addColumn<Book>("book");
        QTest::newRow("every field set") << fullBook();
        QTest::newRow("defaults only") << minimalBook();
        // Covers an empty picture, which must come back empty and not make the page unreadable.
        Book noPicture = minimalBook();
        noPicture.pages = {fullPage()};
        noPicture.pages[0].illustration.clear();
        QTest::newRow("page without picture") << noPicture;
    }
    void bookRoundTrip()
    {
        QFETCH(Book, book);
        const QJsonObject stored = book.toJson();
        const BookPtr back = Book::fromJson(stored);
        // Compares the records themselves, not their JSON, since a field missing from toJson()
        // would be missing from both texts. The texts serve only as the failure message.
        QVERIFY2(*back == book, text(back->toJson()) + "\n!=\n" + text(stored));
        // QDateTime's == compares moments, so a local time read back as the matching UTC time
        // would pass the check above. The kind of time has to be compared separately.
        QCOMPARE(back->created.timeSpec(), book.created.timeSpec());
        QCOMPARE(back->updated.timeSpec(), book.updated.timeSpec());
    }

    void storedDatesAreIso()
    {
        const QJsonObject stored = fullBook().toJson();
        // UTC text ends in Z, while local text carries no zone and is therefore read as the local
        // time of whichever machine reads it. Milliseconds are written even when they are zero.
        QCOMPARE(stored.value("created").toString(), QStringLiteral("2026-12-01T08:30:01.250Z"));
        QCOMPARE(stored.value("updated").toString(), QStringLiteral("2026-12-02T09:00:00.000"));
    }

    void bookKeysWrittenOnlyWhenSet()
    {
        const QJsonObject o = minimalBook().toJson();
        // Unset fields follow two conventions: these keys are left out, while those in the next
        // loop are written as null. A new optional field has to join one of the two lists.
        for (const char *absent : {"isMini", "artStyle", "partnerTheme", "pendingTitle", "draftStep", "draftTitles",
                                   "draftSyncRevision", "draftSyncDirty", "copiedFromDraftId", "resumeCheckpoint"})
            QVERIFY2(!o.contains(QLatin1String(absent)), absent);
        // value() on a missing key gives an undefined value, for which isNull() is false. The
        // check therefore demands that the key is present and holds null.
        for (const char *null : {"pending", "pendingVoiceAsset", "prompt", "storySeedId", "fork", "cover", "author"})
            QVERIFY2(o.value(QLatin1String(null)).isNull(), null);
        const BookPtr back = Book::fromJson(o);
        QVERIFY(!back->isMini);
        QCOMPARE(back->artStyle, ArtStyle::watercolor);

        // A checkpoint set in memory does not survive a write and a read, so nothing may count on
        // finding it in a stored book.
        Book withCheckpoint = minimalBook();
        withCheckpoint.resumeCheckpoint = QStringLiteral("{}");
        QVERIFY(!Book::fromJson(withCheckpoint.toJson())->resumeCheckpoint);
    }

    void storedPageDefaults()
    {
        // Holds the four basic keys plus a nextIdeas of the wrong kind: an object where a list
        // belongs reads as no ideas and does not throw. Note that rev starts at 1, whereas redraw
        // and recSec start at 0.
        const StoryPage p = StoryPage::fromJson(
            obj(R"({"id":"p","index":1,"text":"t","illustration":"night-wash","nextIdeas":{"emoji":"x"}})"));
        QCOMPARE(p.rev, 1);
        QCOMPARE(p.redraw, 0);
        QVERIFY(p.tim.isEmpty());
        QVERIFY(p.nextIdeas.isEmpty());
        QVERIFY(!p.child && !p.rec && !p.note && !p.narr);
        QCOMPARE(p.recSec, 0);
        QVERIFY(!p.fromIdea);
    }

    void bookReadLeniencyAndFlags_data()
    {
        QTest::addColumn<QString>("key");
        // Raw JSON text, which is why string values carry their own quotes: "true" in quotes is a
        // string and must not count as the flag true.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expect");  // what the read shows, as text
        QTest::newRow("unknown step") << "draftStep"
                                      << R"("flying")"
                                      << "no step";
        QTest::newRow("numeric step") << "draftStep"
                                      << "3"
                                      << "no step";
        QTest::newRow("mini as 1") << "isMini"
                                   << "1"
                                   << "not mini";
        QTest::newRow("mini as text") << "isMini"
                                      << R"("true")"
                                      << "not mini";
        QTest::newRow("dirty as text") << "draftSyncDirty"
                                       << R"("true")"
                                       << "clean";
        QTest::newRow("unknown style") << "artStyle"
                                       << R"("oil")"
                                       << "watercolor";
        QTest::newRow("unknown seed") << "storySeedId"
                                      << R"("Mystery")"
                                      << "no seed";
        QTest::newRow("fork not an object") << "fork"
                                            << R"("book-0")"
                                            << "no fork";
        // A null here reads as false, but text in the same key throws, as the "fav as text" row of
        // bookReadFailures_data() shows.
        QTest::newRow("null fav") << "fav"
                                  << "null"
                                  << "not fav";
    }
    void bookReadLeniencyAndFlags()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expect);
        QJsonObject o = minimalBook().toJson();
        // The brackets make any value a valid document, because QJsonDocument expects an object or
        // a list at the top. For example, 3 becomes [3], and at(0) takes the 3 out again.
        o.insert(key, QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0));
        const BookPtr b = Book::fromJson(o);
        // Works out every possible outcome for the book and then looks up the one the row names. A
        // misspelt phrase is not in the map, so value() returns false and the row fails instead of
        // passing unnoticed.
        const QMap<QString, bool> shown{
            {"no step", !b->draftStep},    {"not mini", !b->isMini},
            {"clean", !b->draftSyncDirty}, {"watercolor", b->artStyle == ArtStyle::watercolor},
            {"no seed", !b->storySeedId},  {"no fork", !b->fork},
            {"not fav", !b->fav},
        };
        QVERIFY2(shown.value(expect), qPrintable(expect));
    }

    void bookReadFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");  // "-" removes the key
        QTest::newRow("no id") << "id"
                               << "-";
        QTest::newRow("numeric child") << "child"
                                       << "7";
        QTest::newRow("null title") << "title"
                                    << "null";
        QTest::newRow("pages not a list") << "pages"
                                          << "{}";
        QTest::newRow("page not an object") << "pages"
                                            << "[1]";
        // The index must be whole, and one unreadable page fails the entire book; the page is not
        // dropped.
        QTest::newRow("broken page") << "pages"
                                     << R"([{"id":"p","index":1.5,"text":"t","illustration":"x"}])";
        QTest::newRow("unknown life") << "life"
                                      << R"("archived")";
        QTest::newRow("bad date") << "created"
                                  << R"("yesterday")";
        QTest::newRow("fav as text") << "fav"
                                     << R"("yes")";
        QTest::newRow("pending as number") << "pending"
                                           << "3";
        QTest::newRow("fractional seconds") << "pendingSec"
                                            << "2.5";
        // One wrong entry rejects the whole list, unlike a nextIdeas of the wrong kind, which
        // reads as empty.
        QTest::newRow("titles with a number") << "draftTitles"
                                              << R"(["a", 1])";
        // A fork that is not an object counts as no fork, but once it is an object its parts must
        // be right. Here the mode is missing, and in the next row it is unknown.
        QTest::newRow("fork without mode") << "fork"
                                           << R"({"sourceId":"a","title":"b","prefixPages":0})";
        QTest::newRow("fork unknown mode") << "fork"
                                           << R"({"sourceId":"a","title":"b","mode":"x","prefixPages":0})";
    }
    void bookReadFailures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QJsonObject o = minimalBook().toJson();
        // The marker is compared before any parsing, since a lone dash is not JSON.
        if (value == QLatin1String("-"))
            o.remove(key);
        else
            o.insert(key, QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Book::fromJson(o));
    }

    void errorNamesRecordAndKey()
    {
        QJsonObject o = minimalBook().toJson();
        o.insert("life", "archived");
        try {
            (void)Book::fromJson(o);
            QFAIL("read should fail");
        } catch (const JsonReadError &error) {
            // The key is searched for with its quotes, so the word turning up elsewhere in the
            // message would not satisfy the check.
            QVERIFY2(error.message().contains("book") && error.message().contains("\"life\""),
                     qPrintable(error.message()));
        }
    }

    // Two kinds of value are kept: plain asset keys, and http or https URLs that have a host.
    // Paths, file URLs and resource paths become empty, so a stored or received record cannot
    // point the picture at a file. A dot is enough to disqualify a key, as "night.wash" shows.
    void picturesNeverNameFiles_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kept");
        QTest::newRow("asset key") << "night-wash"
                                   << "night-wash";
        QTest::newRow("key with underscore") << "seed_mystery2"
                                             << "seed_mystery2";
        QTest::newRow("https") << "https://cdn.example.com/media/a.webp?x=1"
                               << "https://cdn.example.com/media/a.webp?x=1";
        QTest::newRow("http upper case") << "HTTP://cdn.example.com/a"
                                         << "HTTP://cdn.example.com/a";
        QTest::newRow("relative path") << "../../secret"
                                       << "";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "";
        QTest::newRow("file url") << "file:///etc/passwd"
                                  << "";
        QTest::newRow("resource path") << ":/assets/images/x.webp"
                                       << "";
        QTest::newRow("key with dot") << "night.wash"
                                      << "";
        QTest::newRow("url without host") << "https:///x"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void picturesNeverNameFiles()
    {
        QFETCH(QString, value);
        QFETCH(QString, kept);
        StoryPage page = fullPage();
        page.illustration = value;
        // The same rule is checked on three ways in: a stored page, a page from the API under its
        // own key, and a book cover. A reader added for another picture field needs the same
        // filter.
        QCOMPARE(StoryPage::fromJson(page.toJson()).illustration, kept);
        QCOMPARE(pageFromApi(QJsonObject{{"id", "p"}, {"index", 1}, {"illustrationUrl", value}}).illustration, kept);
        Book book = minimalBook();
        book.cover = value;
        // The cover is optional, and value_or() makes a dropped cover and an empty one compare
        // alike.
        QCOMPARE(Book::fromJson(book.toJson())->cover.value_or(QString()), kept);
    }

    // A given recap wins over the pages, and null counts as not given. The fallback looks at the
    // last page alone: with ["a",{}] the result is empty, not "a".
    void forkRecapFallsBack_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("recap");
        QTest::newRow("recap given") << R"("recap":"R","pages":["a","T"])"
                                     << "R";
        QTest::newRow("last page text") << R"("pages":["a","T"])"
                                        << "T";
        QTest::newRow("null recap") << R"("recap":null,"pages":["T"])"
                                    << "T";
        QTest::newRow("last page not text") << R"("pages":["a",{}])"
                                            << "";
        // The template puts a comma before the inserted text, so something must follow it; an
        // unrelated key keeps the JSON valid.
        QTest::newRow("nothing") << R"("x":1)"
                                 << "";
    }
    void forkRecapFallsBack()
    {
        QFETCH(QString, extra);
        QFETCH(QString, recap);
        const QString json =
            QStringLiteral(R"({"sourceId":"s","title":"t","mode":"sequel","prefixPages":0,%1})").arg(extra);
        const std::optional<StoryFork> fork = StoryFork::fromJson(obj(json.toUtf8().constData()));
        QVERIFY(fork);
        QCOMPARE(fork->recap, recap);
    }

    void otherRecordsRoundTrip()
    {
        const Child child{QStringLiteral("c1"), QStringLiteral("朵朵"), AgeBucket::older, QStringLiteral("🐰"), 7};
        QCOMPARE(Child::fromJson(child.toJson()), child);
        const Child noYears{
            QStringLiteral("c2"), QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🦊"), {}};
        // Missing years are written as an explicit null, not left out, so the key is present in
        // the stored record either way.
        QVERIFY(noYears.toJson().value("years").isNull());
        QCOMPARE(Child::fromJson(noYears.toJson()), noYears);

        const Usage usage{QStringLiteral("2026-12-16"), 120, 60, true, 300, {QStringLiteral("月亮")}};
        QCOMPARE(Usage::fromJson(usage.toJson()), usage);

        ParentSettings settings;
        settings.limit = 45;
        settings.quiet = false;
        settings.qs = QStringLiteral("20:30");
        settings.qe = QStringLiteral("06:45");
        settings.level = QStringLiteral("标准");
        settings.text = true;
        settings.sound = false;
        settings.listen = ListenSettings{true, 2, 6, 3};
        QCOMPARE(ParentSettings::fromJson(settings.toJson()), settings);
        // Defaults get their own round trip, as a record with everything changed would not show a
        // default that is written in a form the reader refuses.
        QCOMPARE(ParentSettings::fromJson(ParentSettings().toJson()), ParentSettings());
    }

    void childAndUsageEdges()
    {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Child::fromJson(
                                                    obj(R"({"id":"c","nickname":"n","age":"middle","avatar":"x"})")));
        // A record without dsec takes it from sec, here 120, and with neither it is 0. The date
        // has no such fallback, so leaving it out throws.
        const Usage u = Usage::fromJson(obj(R"({"date":"2026-12-16","sec":120})"));
        QCOMPARE(u.dsec, 120);
        QCOMPARE(Usage::fromJson(obj(R"({"date":"2026-12-16"})")).dsec, 0);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Usage::fromJson(obj(R"({"sec":1})")));
    }

    void settingsDefaultsAndListen()
    {
        // A null limit and a listen of the wrong kind both fall back to their defaults, so the
        // result equals untouched settings.
        const ParentSettings s = ParentSettings::fromJson(obj(R"({"limit":null,"listen":"yes"})"));
        QCOMPARE(s, ParentSettings());
        QCOMPARE(s.level, QStringLiteral("严格"));
        // Anything but an object gives the defaults, yet an object holding only some of the
        // settings throws. Being lenient about the kind does not extend to a half-filled record.
        QCOMPARE(ListenSettings::fromJson(QJsonValue(42)), ListenSettings());
        QVERIFY_THROWS_EXCEPTION(JsonReadError,
                                 (void)ListenSettings::fromJson(obj(R"({"enabled":true,"stories":1,"chapters":4})")));
    }

    // The picture count is held to at most the chapter count and then to at least 1, and the lower
    // bound wins. With chapters -3 and images 5, the smaller is -3, which is raised to 1. Chapters
    // themselves pass through unchanged, even when negative. Applying both bounds with std::clamp
    // would be undefined for such rows, because the upper one lies below the lower.
    void listenCopyClampsPictures_data()
    {
        QTest::addColumn<int>("chapters");  // -99: unchanged
        QTest::addColumn<int>("images");    // -99: unchanged
        QTest::addColumn<int>("expectChapters");
        QTest::addColumn<int>("expectImages");
        QTest::newRow("fewer chapters") << 2 << -99 << 2 << 2;
        QTest::newRow("too many pictures") << -99 << 9 << 4 << 4;
        QTest::newRow("no pictures") << -99 << 0 << 4 << 1;
        QTest::newRow("no chapters") << 0 << -99 << 0 << 1;
        QTest::newRow("negative chapters") << -3 << 5 << -3 << 1;
    }
    void listenCopyClampsPictures()
    {
        QFETCH(int, chapters);
        QFETCH(int, images);
        QFETCH(int, expectChapters);
        QFETCH(int, expectImages);
        // An int column cannot hold "not given", so -99 stands for it and becomes nullopt, which
        // leaves the field as it was. The marker must stay apart from the real negative values in
        // the rows.
        auto given = [](int v) { return v == -99 ? std::nullopt : std::optional<int>(v); };
        const ListenSettings copy = ListenSettings().copyWith(std::nullopt, std::nullopt, given(chapters),
                                                              given(images));
        QCOMPARE(copy.chapters, expectChapters);
        QCOMPARE(copy.images, expectImages);
        // Fields passed as nullopt keep what the source object had, here the defaults.
        QCOMPARE(copy.stories, 1);
        QCOMPARE(copy.enabled, false);
    }

    void collectibleTable()
    {
        const QList<Collectible> &rows = Collectible::all();
        // Both the number and the order of rows are fixed by these checks, so adding or moving a
        // collectible means changing them too.
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.first().icon, QStringLiteral("☾"));
        QCOMPARE(rows.at(1).icon, QStringLiteral("✦"));
        QCOMPARE(rows.last().id, QStringLiteral("storyteller"));
        QCOMPARE(Collectible::byId(QStringLiteral("ending")).name, QStringLiteral("结局魔法师"));
        // An unknown id yields the "moon" entry and no error, so a caller who must detect a bad id
        // has to compare the returned id with the one asked for.
        QCOMPARE(Collectible::byId(QStringLiteral("dragon")).id, QStringLiteral("moon"));
    }

    void enumNames()
    {
        QCOMPARE(enumName(DraftResumeStage::completionRetry), QStringLiteral("completionRetry"));
        QCOMPARE(enumFromName<DraftStep>(QStringLiteral("safe")), std::optional(DraftStep::safe));
        // A name that matches no value gives an empty optional. Choosing a default is left to
        // callers such as artStyleFromId(), which turns a missing id into watercolor.
        QVERIFY(!enumFromName<BookLifecycle>(QStringLiteral("Draft")));
        QCOMPARE(enumValues<ArtStyle>().size(), size_t(4));
        QCOMPARE(artStyleFromId(std::nullopt), ArtStyle::watercolor);
        QCOMPARE(artStyleFromId(QStringLiteral("pastel")), ArtStyle::pastel);
    }

    void readEachKeepsGoodRecords()
    {
        // Two good records surround two bad ones: an unknown age at index 1 and a bare string at
        // index 2. The bad ones fail in different ways, one inside Child::fromJson() and the other
        // in the callback's own check.
        const QJsonArray list = QJsonDocument::fromJson(R"([)"
                                                        R"({"id":"a","nickname":"A","age":"younger","avatar":"x"},)"
                                                        R"({"id":"b","nickname":"B","age":"teen","avatar":"x"},)"
                                                        R"("junk",)"
                                                        R"({"id":"c","nickname":"C","age":"older","avatar":"x"}])")
                                    .array();
        QStringList errors;
        const QList<Child> children = readEach(
            list,
            [](const QJsonValue &v) {
                // Without this check toObject() would turn the string into an empty object, and
                // the error would complain about a missing key instead of the wrong kind.
                if (!v.isObject())
                    throw JsonReadError(QStringLiteral("not an object"));
                return Child::fromJson(v.toObject());
            },
            &errors);
        // A throw costs only its own entry: the loop goes on, the good records keep their order,
        // and each failure adds one message.
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.at(1).id, QStringLiteral("c"));
        QCOMPARE(errors.size(), 2);
        // The number is the position in the input list counted from 0, so the second entry is
        // reported as 1.
        QVERIFY2(errors.first().startsWith("entry 1:"), qPrintable(errors.first()));
    }
};

PELLORIA_GUILESS_TEST(TestDataModel)

}  // namespace tst_data_model

#include "tst_data_model.moc"
