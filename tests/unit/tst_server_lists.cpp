// Server lists that name a record twice, or a record of a child this family
// does not have: one entry per id, the newest, and nothing of a stranger;
// one page per id in a server book.
#include "data/server_lists.h"

#include "data/app_state.h"
#include "data/models.h"

#include "app_fixture.h"
#include "fake_book_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace tst_server_lists {

namespace {

// An empty time leaves the key out altogether instead of writing an empty string, which is how the
// rows below make an entry that has no time.
QJsonObject listEntry(const QString &id, const QString &at, const QString &name)
{
    QJsonObject entry{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (!at.isEmpty())
        entry.insert(QStringLiteral("updatedAt"), at);
    return entry;
}

// Keeps the order of the records, so comparing the names checks the place of each survivor as well
// as which twin survived.
QStringList namesOf(const QList<QJsonObject> &records)
{
    QStringList names;
    for (const QJsonObject &record : records)
        names << record.value(QLatin1String("name")).toString();
    return names;
}

// Pages made here all carry index 1, so the index cannot tell them apart. What the rows vary is
// the id, the committed flag, the picture's revision and the child's text, the last being left out
// when empty.
QJsonObject listPage(const QString &id, bool committed, int revision = 1, const QString &childText = {})
{
    QJsonObject page{{QStringLiteral("id"), id},
                     {QStringLiteral("index"), 1},
                     {QStringLiteral("committed"), committed},
                     {QStringLiteral("imageRevision"), revision}};
    if (!childText.isEmpty())
        page.insert(QStringLiteral("childText"), childText);
    return page;
}

// "id@revision" of each page read.
QStringList pagesOf(const Book &book)
{
    QStringList pages;
    for (const StoryPage &page : book.pages)
        pages << page.id + QLatin1Char('@') + QString::number(page.rev);
    return pages;
}

// The books of the state document as saved.
QJsonArray storedBooks(AppFixture &app)
{
    // Reads what save() wrote to the preferences, not the state in memory, so a test must save
    // first. A missing or unreadable document comes out as an empty array, which then fails the
    // size checks.
    const QString document = app.platform->preferences().entries().value(AppState::kStateKey);
    return QJsonDocument::fromJson(document.toUtf8()).object().value(QLatin1String("books")).toArray();
}

// Both times have the same form and zone and lie one day apart, so they rank the same way as text
// or as dates.
const QString kEarly = QStringLiteral("2026-03-01T08:00:00.000Z");
const QString kLate = QStringLiteral("2026-03-02T08:00:00.000Z");

}  // namespace

class TestServerLists : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before the slot of the same name and runs that slot once per row; the
    // column names must match the QFETCH names there.
    void newestById_data()
    {
        QTest::addColumn<QList<QJsonObject>>("records");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no twins") << QList<QJsonObject>{listEntry("a", kEarly, "A"), listEntry("b", kLate, "B")}
                                  << QStringList{"A", "B"};
        // The newer A2 stands third in the list but comes out first: the winner takes the place of
        // its id's first entry, so B stays second.
        QTest::newRow("newer twin later")
            << QList<QJsonObject>{listEntry("a", kEarly, "A1"), listEntry("b", kEarly, "B"),
                                  listEntry("a", kLate, "A2")}
            << QStringList{"A2", "B"};
        QTest::newRow("newer twin first")
            << QList<QJsonObject>{listEntry("a", kLate, "A1"), listEntry("a", kEarly, "A2")} << QStringList{"A1"};
        // With equal times the position decides, and the entry further down the list wins.
        QTest::newRow("as new: the later")
            << QList<QJsonObject>{listEntry("a", kLate, "A1"), listEntry("a", kLate, "A2")} << QStringList{"A2"};
        // A2 has no time at all, so it loses to A1 although it comes later, unlike in the row
        // above.
        QTest::newRow("a time beats none")
            << QList<QJsonObject>{listEntry("a", kEarly, "A1"), listEntry("a", {}, "A2")} << QStringList{"A1"};
        // One record lacks the id and the other has the number 7 for it. Neither can be matched by
        // a text id, so both pass through unmerged and in order, and rejecting them is left to
        // whoever reads the record.
        QTest::newRow("no id: kept for the reader")
            << QList<QJsonObject>{QJsonObject{{QStringLiteral("name"), QStringLiteral("X")}},
                                  QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Y")}}}
            << QStringList{"X", "Y"};
    }

    void newestById()
    {
        QFETCH(QList<QJsonObject>, records);
        QFETCH(QStringList, names);
        // The leading :: is needed, because inside this class the plain name means the test slot
        // itself.
        QCOMPARE(namesOf(::newestById(records, QLatin1String("updatedAt"))), names);
    }

    // A page the server lists more than once (a commit sent again, a replica
    // behind) is one page: the committed entry, then the later picture, at
    // the place of its first entry.
    void bookPagesOncePerId_data()
    {
        QTest::addColumn<QJsonArray>("pages");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QString>("pending");
        QTest::newRow("one page three times")
            << QJsonArray{listPage("p1", true), listPage("p1", true), listPage("p1", true)} << QStringList{"p1@1"}
            << QString();
        // p1 comes with revisions 2, 3 and 1, so the winner is neither the first nor the last
        // entry; p1@3 still stands ahead of p2, where p1 was first listed.
        QTest::newRow("the later picture") << QJsonArray{listPage("p1", true, 2), listPage("p2", true),
                                                         listPage("p1", true, 3), listPage("p1", true, 1)}
                                           << QStringList{"p1@3", "p2@1"} << QString();
        // The committed p2 displaces its own pending entry, so the text "T" must not be left
        // behind as a sentence still to be drawn.
        QTest::newRow("committed after its pending entry")
            << QJsonArray{listPage("p1", true), listPage("p2", false, 1, "T"), listPage("p2", true)}
            << QStringList{"p1@1", "p2@1"} << QString();
        // Here the pending twin comes second and still loses. Its "T" goes with it, and the
        // pending sentence is taken from p2, which has no committed entry.
        QTest::newRow("a pending twin of a committed page")
            << QJsonArray{listPage("p1", true), listPage("p1", false, 1, "T"), listPage("p2", false, 1, "U")}
            << QStringList{"p1@1"} << QStringLiteral("U");
    }
    void bookPagesOncePerId()
    {
        QFETCH(QJsonArray, pages);
        QFETCH(QStringList, read);
        QFETCH(QString, pending);
        // The draft record supplies the other fields a book needs; its own pages are replaced by
        // the row's.
        QJsonObject record = FakeBookServer::draftRecord(QStringLiteral("c1"), QStringLiteral("d1"), 0);
        record.insert(QStringLiteral("pages"), pages);
        const BookPtr book = bookFromApi(record);
        QCOMPARE(pagesOf(*book), read);
        // A book without a pending sentence compares equal to the row's empty string.
        QCOMPARE(book->pending.value_or(QString()), pending);
    }

    // One book twice on the server's shelf is one book on the child's shelf
    // and in the stored state; a book of another child is not kept.
    void refreshStoresEachBookOnceAndOnlyTheChilds()
    {
        AppFixture app({.signedIn = true});
        QJsonObject older = FakeBookServer::draftRecord(QStringLiteral("c1"), QStringLiteral("d1"), 1);
        older.insert(QStringLiteral("updatedAt"), kEarly);
        QJsonObject newer = FakeBookServer::draftRecord(QStringLiteral("c1"), QStringLiteral("d1"), 2);
        newer.insert(QStringLiteral("updatedAt"), kLate);
        // The newer copy stands first and the older last, so keeping simply the last entry would
        // give the wrong book. The record of child c9 sits in the list served for c1, so it has to
        // be dropped by its own childId.
        app.family->books[QStringLiteral("c1")] = QJsonArray{
            newer,
            FakeBookServer::draftRecord(QStringLiteral("c1"), QStringLiteral("d2"), 1),
            older,
            FakeBookServer::draftRecord(QStringLiteral("c9"), QStringLiteral("stranger"), 1),
        };
        QVERIFY(runTask(app.state->refreshBooks()).ok());

        QCOMPARE(app.state->books().size(), 2);
        // The page count tells which copy was kept: the newer record of d1 has two pages, the
        // older one.
        QCOMPARE(app.state->bookById(QStringLiteral("d1"))->pages.size(), 2);
        QVERIFY(app.state->bookById(QStringLiteral("d2")));
        QVERIFY(!app.state->bookById(QStringLiteral("stranger")));
        QVERIFY(runTask(app.state->save()).ok());
        const QJsonArray stored = storedBooks(app);
        QCOMPARE(stored.size(), 2);
    }

    // The draft's pages as the family's server keeps them, one listed three
    // times: one page in the state and in what is saved.
    void refreshStoresEachPageOnce()
    {
        AppFixture app({.signedIn = true});
        QJsonObject draft = FakeBookServer::draftRecord(QStringLiteral("c1"), QStringLiteral("d1"), 2);
        QJsonArray pages = draft.value(QLatin1String("pages")).toArray();
        // Turns p1, p2 into p1, p1, p2 and then into p1, p1, p2, p1, so that one twin stands next
        // to the first entry and another after a different page.
        pages.insert(1, pages.at(0));
        pages.append(pages.at(0));
        draft.insert(QStringLiteral("pages"), pages);
        app.family->books[QStringLiteral("c1")] = QJsonArray{draft};
        QVERIFY(runTask(app.state->refreshBooks()).ok());

        const BookPtr book = app.state->bookById(QStringLiteral("d1"));
        QVERIFY(book);
        // The extra parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        QCOMPARE(pagesOf(*book), (QStringList{"d1-p1@1", "d1-p2@1"}));
        QVERIFY(runTask(app.state->save()).ok());
        const QJsonArray stored = storedBooks(app);
        QCOMPARE(stored.at(0).toObject().value(QLatin1String("pages")).toArray().size(), 2);
    }

    // The second entry for c1 is a copy that differs only in the nickname, so no time can rank the
    // two. The list reads c1, c2, c1; the later nickname wins, and c1 keeps its place ahead of c2.
    void childListedTwiceIsOneChild()
    {
        AppFixture app({.signedIn = true});
        app.family->addChild(QStringLiteral("c2"), QStringLiteral("豆豆"));
        QJsonObject again = app.family->children.at(0).toObject();
        again.insert(QStringLiteral("nickname"), QStringLiteral("小米粒"));
        app.family->children.append(again);
        QVERIFY(runTask(app.state->refreshAll()).ok());
        QCOMPARE(app.state->children().size(), 2);
        QCOMPARE(app.state->children().at(0).id, QStringLiteral("c1"));
        QCOMPARE(app.state->children().at(0).nickname, QStringLiteral("小米粒"));
    }
};

PELLORIA_GUILESS_TEST(TestServerLists)

}  // namespace tst_server_lists

#include "tst_server_lists.moc"
