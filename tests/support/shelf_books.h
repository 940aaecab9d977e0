#pragma once

#include "data/book.h"

#include <QString>

// A book of `child` as the shelf shows it: `pages` short pages with the
// forest picture, last changed `minutesAgo` minutes before 9:00 on 2 March
// 2026; a finished one is titled "小熊<id>", a draft has no title.
[[nodiscard]] BookPtr shelfBook(const QString &id, const QString &child, BookLifecycle life, int pages, int minutesAgo);
