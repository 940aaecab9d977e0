#pragma once

#include "app/app_routes.h"

#include <QObject>

#include <functional>
#include <optional>

class AppState;
class Services;

// Everything the root widget reads from and asks of the application state
// and the story services, as plain calls. bindAppState() fills it from the
// real objects; tests fill it by hand. Empty calls are skipped.
struct AppBinding
{
    RouteEnvironment routes;

    // Subscriptions: `fn` runs on every state notification / remote command
    // for as long as `context` lives.
    std::function<void(QObject *context, std::function<void()> fn)> onNotified;
    std::function<void(QObject *context, std::function<void(const QString &)> fn)> onCommand;

    std::function<void(bool)> setAppResumed;
    std::function<void()> save;
    std::function<void()> notifyListeners;
    std::function<void()> retryDraftSync;
    std::function<void()> checkLoginOnResume;
    // activity word; no detail from the root
    std::function<void(const QString &)> reportActivity;
    std::function<bool()> portraitStoryEnabled;
    // What the first screen tells once, as a long snack bar (a stored state
    // that could not be read completely); none for nothing.
    std::function<std::optional<QString>()> startNotice;

    // The story services, built on the first call and the same ever after.
    std::function<Services *()> services;

    // The prompt voice (sessions, rest, finish) and the reader's voice.
    std::function<void()> stopNarrator;
    std::function<void()> stopPageNarrator;

    // Offered to the screens through the root scope (may be null in tests).
    AppState *appState = nullptr;
};
