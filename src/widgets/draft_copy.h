#pragma once

#include "data/book.h"

#include <QString>

#include <QCoro/QCoroTask>

class AppState;
class QWidget;

// Keeps what was told on this device of a draft another device moved on, as
// a new draft copy (AppState::keepDraftConflict). Any failure is said to the
// child in a toast on `context` (when it is still there) and yields none, as
// does a draft without a kept copy.
QCoro::Task<BookPtr> keepDraftCopy(QWidget *context, AppState *state, QString bookId);
