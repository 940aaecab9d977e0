#pragma once

#include <QDebug>

// What a child meant by a spoken answer to "is that right?". The index order
// is part of the contract: the backend and stored answers use these indices.
enum class ConfirmIntent {
    yes,      // 0
    no,       // 1
    content,  // 2: a new or corrected answer in place of yes or no
    none,     // 3: neither a confirmation nor a new answer
};

QDebug operator<<(QDebug debug, ConfirmIntent intent);
