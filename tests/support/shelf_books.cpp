/*
 * Builds an in-memory book with numbered pages and touches no store, so equal arguments give equal
 * contents.
 */
#include "shelf_books.h"

#include <QDateTime>

BookPtr shelfBook(const QString &id, const QString &child, BookLifecycle life, int pages, int minutesAgo)
{
    auto book = std::make_shared<Book>();
    book->id = id;
    book->child = child;
    book->life = life;
    book->title = life == BookLifecycle::finished ? QStringLiteral("小熊%1").arg(id) : QString();
    for (int i = 0; i < pages; ++i) {
        StoryPage page;
        page.id = id + QStringLiteral("-p%1").arg(i + 1);
        page.index = i + 1;
        page.text = QStringLiteral("第%1页。").arg(i + 1);
        page.illustration = QStringLiteral("forest");
        book->pages << page;
    }
    // Counting back from a fixed time keeps the shelf's order reproducible: minutesAgo 90 gives
    // 7:30, so a larger value means an older book.
    book->updated = QDateTime(QDate(2026, 3, 2), QTime(9, 0)).addSecs(-60 * minutesAgo);
    book->created = book->updated;
    return book;
}
