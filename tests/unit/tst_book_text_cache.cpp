/*
 * Checks a cache that keeps the JSON text written for a book, so that an unchanged book need not
 * be written out again. The tests start from sampleBook() and, where the text matters, compare
 * textFor() with what freshText() writes from scratch, so a stale text shows up as a difference.
 * writes() tells whether a text was reused, and size() whether sweep() dropped one. Each test
 * makes its own cache, so the counts of one test do not reach another.
 */
#include "data/book_text_cache.h"
#include "data/json_text_writer.h"
#include "test_runner.h"

#include <QTest>

#include <functional>

namespace tst_book_text_cache {

namespace {

Book sampleBook()
{
    Book book;
    book.id = QStringLiteral("b1");
    book.child = QStringLiteral("c1");
    book.title = QStringLiteral("月亮上的小兔");
    book.created = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    book.updated = book.created;
    for (int i = 0; i < 3; ++i) {
        StoryPage page;
        page.id = QStringLiteral("p%1").arg(i);
        page.index = i + 1;
        page.text = QStringLiteral("小兔爬上了月亮。");
        page.tim = {0, 120, 260};
        book.pages << page;
    }
    return book;
}

QString freshText(const Book &book)
{
    return JsonTextWriter::write(book.toJson());
}

// Edits made the way screens and the state make them: in place, on a book
// whose text was kept by an earlier save.
const QList<std::pair<const char *, std::function<void(Book &)>>> &edits()
{
    // Each entry has to change the JSON, because the test also demands a text different from the
    // earlier one. Entries that index pages rely on the three pages of sampleBook(); for instance,
    // pages[2].tim[1] goes from 120 to 121.
    static const QList<std::pair<const char *, std::function<void(Book &)>>> table{
        {"title", [](Book &b) { b.title += QStringLiteral("！"); }},
        {"flag", [](Book &b) { b.fav = true; }},
        {"page text in place", [](Book &b) { b.pages[1].text = QStringLiteral("小兔跳下来了。"); }},
        {"timing of one character", [](Book &b) { b.pages[2].tim[1] = 121; }},
        {"page appended", [](Book &b) { b.pages << b.pages.first(); }},
        {"page removed", [](Book &b) { b.pages.removeLast(); }},
        {"optional set", [](Book &b) { b.pending = QStringLiteral("然后呢"); }},
        {"optional emptied", [](Book &b) { b.pages[0].narr = QString(); }},
        {"fork",
         [](Book &b) {
             b.fork = StoryFork{QStringLiteral("b0"), QStringLiteral("原来"), {}, ForkMode::ending, 2};
         }},
        {"time moved", [](Book &b) { b.updated = b.updated.addMSecs(1); }},
        {"idea on a page",
         [](Book &b) {
             b.pages[0].nextIdeas << StoryIdea{QStringLiteral("⭐"), QStringLiteral("星星")};
         }},
    };
    return table;
}

}  // namespace

class TestBookTextCache : public QObject
{
    Q_OBJECT
private slots:
    void unchangedBookReusesItsText()
    {
        BookTextCache cache;
        const Book book = sampleBook();
        QCOMPARE(cache.textFor(book), freshText(book));
        QCOMPARE(cache.textFor(book), freshText(book));
        QCOMPARE(cache.writes(), quint64(1));
    }

    void editedBookIsWrittenAgain_data()
    {
        QTest::addColumn<int>("edit");
        for (int i = 0; i < edits().size(); ++i)
            QTest::newRow(edits().at(i).first) << i;
    }

    void editedBookIsWrittenAgain()
    {
        // The row carries an index into edits(), so the function itself need not be a type that
        // test data can hold.
        QFETCH(int, edit);
        BookTextCache cache;
        Book book = sampleBook();
        const QString before = cache.textFor(book);
        // The edit is made on the very object the cache has already seen, so neither its address
        // nor its id gives the change away.
        edits().at(edit).second(book);
        QCOMPARE(cache.textFor(book), freshText(book));
        QVERIFY(cache.textFor(book) != before);
    }

    void anotherBookAtTheSameAddressIsNotMistaken()
    {
        BookTextCache cache;
        // emplace() destroys the old book and builds the next in the same storage, so the address
        // stays while the id goes from b1 to b2. The address check below proves that this really
        // happened.
        std::optional<Book> slot(sampleBook());
        const Book *address = &*slot;
        (void)cache.textFor(*slot);
        Book other = sampleBook();
        other.id = QStringLiteral("b2");
        slot.emplace(other);
        QCOMPARE(&*slot, address);
        QCOMPARE(cache.textFor(*slot), freshText(other));
    }

    void sweepForgetsBooksNoLongerAskedFor()
    {
        BookTextCache cache;
        const Book kept = sampleBook();
        Book gone = sampleBook();
        gone.id = QStringLiteral("b2");
        (void)cache.textFor(kept);
        (void)cache.textFor(gone);
        // Both books were asked for since the cache was made, so the first sweep keeps both. Only
        // one is asked for before the second sweep, which drops the other. That third request
        // reuses its text, which leaves writes() at 2.
        cache.sweep();
        QCOMPARE(cache.size(), std::size_t(2));
        (void)cache.textFor(kept);
        cache.sweep();
        QCOMPARE(cache.size(), std::size_t(1));
        QCOMPARE(cache.writes(), quint64(2));
    }
};

PELLORIA_GUILESS_TEST(TestBookTextCache)

}  // namespace tst_book_text_cache

#include "tst_book_text_cache.moc"
