/*
 * Awaits the app state's draft copy and turns any exception into a toast and an empty result.
 */
#include "widgets/draft_copy.h"

#include "data/app_state.h"
#include "ui/kid_toast.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<BookPtr> keepDraftCopy(QWidget *context, AppState *state, QString bookId)
{
    // The widget may be destroyed during the await, so the pointer is checked again before the
    // toast.
    QPointer<QWidget> guard(context);
    if (!state)
        co_return BookPtr();
    try {
        co_return co_await state->keepDraftConflict(bookId);
    } catch (...) {
        if (guard)
            showKidToast(guard, QStringLiteral("你刚才编的还在这台设备。等会儿再试一次吧。"));
    }
    co_return BookPtr();
}
