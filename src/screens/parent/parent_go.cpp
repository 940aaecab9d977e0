/*
 * Finds the router and the application state from a widget, and rewords refresh errors of status
 * 0.
 */
#include "screens/parent/parent_go.h"

#include "data/api_error.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"

void parentGo(const QWidget *context, const QString &location)
{
    if (Navigator *router = RootScope::navigatorOf(context))
        router->go(location);
}

AppState *parentAppState(const QWidget *context)
{
    return RootScope::appStateOf(context);
}

QCoro::Task<> parentRefresh(QCoro::Task<> refresh)
{
    try {
        co_await std::move(refresh);
    } catch (const ApiError &error) {
        // The error code is carried over, so callers can still tell causes apart; exceptions of
        // other types pass through uncaught.
        if (error.status() == 0)
            throw ApiError(0, QStringLiteral("网络不太好，稍后再试"), error.code());
        throw;
    }
}
