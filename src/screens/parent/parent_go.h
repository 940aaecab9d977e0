#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AppState;
class QWidget;

// Small helpers shared by the parent-area pages.

// Replaces the location through the router above context (nothing without one).
void parentGo(const QWidget *context, const QString &location);
// The application state above context, or nullptr.
[[nodiscard]] AppState *parentAppState(const QWidget *context);
// Awaits a refresh of a parent page; an ApiError of status 0 (offline,
// time-out) comes out as "网络不太好，稍后再试", others as they are.
QCoro::Task<> parentRefresh(QCoro::Task<> refresh);
