#pragma once

#include "data/book.h"

#include <QString>

#include <unordered_map>

// The stored JSON text of each book, kept from one save to the next so that a
// save writes again only the books that changed. A book is written anew when
// it differs from the copy its text was made from. The copy is cheap (a book's
// strings and pages are shared with it until either side changes), and no
// edit anywhere has to remember to mark its book.
class BookTextCache
{
public:
    // The stored form of book as compact JSON text. The reference holds until
    // the next call.
    [[nodiscard]] const QString &textFor(const Book &book);
    // Forgets the books not asked for since the last sweep.
    void sweep();
    void clear() { m_entries.clear(); }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    // How many texts were written (not reused) since construction.
    [[nodiscard]] quint64 writes() const { return m_writes; }

private:
    struct Entry
    {
        Book copy;
        QString text;
        bool used = false;
    };
    // Keyed by the book's address; a new book at a reused address is caught
    // by the comparison with the copy.
    std::unordered_map<const Book *, Entry> m_entries;
    quint64 m_writes = 0;
};
