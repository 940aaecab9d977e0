/*
 * Reuses a book's JSON text until the book differs from its kept copy; textFor marks entries as
 * used, and sweep drops the unmarked ones and clears the marks.
 */
#include "data/book_text_cache.h"

#include "data/json_text_writer.h"

const QString &BookTextCache::textFor(const Book &book)
{
    Entry &entry = m_entries[&book];
    entry.used = true;
    // Empty text means a new entry, whose blank copy could equal a blank book.
    if (entry.text.isEmpty() || !(entry.copy == book)) {
        entry.copy = book;
        entry.text = JsonTextWriter::write(book.toJson());
        ++m_writes;
    }
    return entry.text;
}

void BookTextCache::sweep()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.used) {
            it->second.used = false;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
}
