#pragma once

#include "ui/navigator.h"
#include "ui/route_location.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class PageStack;

// What a route builder sees of one navigation.
struct RouteState
{
    RouteLocation location;
    // Path parameters by name (":draftId" gives "draftId"), taken from the
    // canonical path and so decoded exactly once.
    QHash<QString, QString> params;
    // The navigation extra, invalid when none was given.
    QVariant extra;

    [[nodiscard]] QString param(const QString &name) const { return params.value(name); }
    [[nodiscard]] std::optional<QString> query(const QString &name) const { return location.queryValue(name); }
    [[nodiscard]] bool queryIs(const QString &name, const QString &value) const { return query(name) == value; }
};

// What a route builds for one location.
struct RoutePage
{
    // The screen class, for logs, the error page and tests.
    QString screenName;
    // Creates the screen as a child of `parent`.
    std::function<QWidget *(QWidget *parent)> create;
    // Hands the arguments of a new visit to the screen kept from the last
    // visit of the same page (same path, same identity key). Empty for
    // screens without arguments.
    std::function<void(QWidget *screen)> update;
    // A different key between two visits of the same page builds a fresh
    // screen; none counts as one key (a key holding no value).
    std::optional<QString> identityKey;
    int forwardMs = 220;
};

struct Route
{
    // Literal segments and ":name" parameters, e.g. "/story/:draftId".
    QString pattern;
    std::function<RoutePage(const RouteState &)> build;
};

// Our own small router: an ordered route table (first match wins), one
// redirect callback run before every navigation and on refresh(), go
// (replace the stack), push and pop, and a page per location shown through a
// PageStack (so heroes fly between routes).
//
// Every location passes RouteLocation::parse first, so the redirect and the
// matcher see the same canonical path; a location that is refused, matches
// no route or redirects more than redirectLimit times shows the router's
// error page.
//
// Pages: a page is keyed by its path (a pushed page by a unique key). Going
// to the page already at the bottom of the stack keeps it: the screen gets
// the new arguments, or is built afresh when its identity key changed, and
// nothing fades. Any other page fades in over the page below, which is
// removed once the fade ends. A pop fades the top page out (300 ms).
//
// navigated() fires after every completed navigation (the stack changed and
// currentLocation() is the new one), before any fade ends. Requests made
// while a navigation is in progress (from a redirect, a builder or a screen
// constructor) run right after it, in order.
class Router : public QObject, public Navigator
{
    Q_OBJECT
public:
    struct Config
    {
        QList<Route> routes;
        // The location to go to instead, or none.
        std::function<std::optional<QString>(const RouteLocation &)> redirect;
        QString initialLocation = QStringLiteral("/");
        int redirectLimit = 5;
    };

    explicit Router(Config config, QObject *parent = nullptr);
    ~Router() override;

    // Pages are laid over `host` (in a PageStack that follows its size).
    // Without a host the router keeps its stack but builds no widgets.
    void setHost(QWidget *host);
    [[nodiscard]] QWidget *host() const { return m_host; }

    // Shows the first location: `platformLocation` unless it is empty or "/",
    // else the configured initial location. Redirects apply.
    void start(const QString &platformLocation = {});

    void go(const QString &location, QVariant extra = {}) override;
    void push(const QString &location, QVariant extra = {}) override;
    // Removes the top page; nothing when only one page is left.
    void pop() override;
    [[nodiscard]] bool canPop() const override;
    // Runs the redirect again for the current location (state changed).
    void refresh();

    [[nodiscard]] RouteLocation currentLocation() const override;
    [[nodiscard]] QString currentPath() const { return currentLocation().path(); }
    [[nodiscard]] QVariant currentExtra() const override;
    // The screen shown on top (nullptr without a host or before start()).
    [[nodiscard]] QWidget *currentScreen() const;
    // The page holding the current screen (it stays when only the screen is
    // rebuilt for another identity key).
    [[nodiscard]] QWidget *currentPage() const;
    // The fade-in duration of the current page.
    [[nodiscard]] int currentForwardMs() const;
    [[nodiscard]] QString currentScreenName() const;
    [[nodiscard]] int depth() const { return int(m_stack.size()); }
    // Why the current page is the error page; none on a normal page.
    [[nodiscard]] std::optional<QString> currentError() const;

    struct Match
    {
        const Route *route = nullptr;
        QHash<QString, QString> params;
    };
    // The route that a canonical location matches, first in table order.
    [[nodiscard]] std::optional<Match> match(const RouteLocation &location) const;
    // The page the router would build for a location text (no redirect).
    [[nodiscard]] std::optional<RoutePage> pageFor(const QString &location, QVariant extra = {}) const;

signals:
    void navigated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Mode { go, push };
    struct Entry
    {
        RouteLocation location;
        QVariant extra;
        QString pageKey;
        std::optional<QString> identityKey;
        QString screenName;
        std::optional<QString> error;
        int forwardMs = 220;
        QPointer<QWidget> page;
        QPointer<QWidget> screen;
    };
    struct Resolved
    {
        RouteLocation location;
        RoutePage page;
        std::optional<QString> error;
    };

    void run(std::function<void()> op);
    void navigate(const QString &text, QVariant extra, Mode mode, int redirectsSoFar = 0);
    [[nodiscard]] Resolved resolve(const QString &text, const QVariant &extra, int redirectsSoFar) const;
    void apply(Resolved resolved, QVariant extra, Mode mode);
    // A page holding a fresh screen, not yet in the stack.
    QWidget *buildPage(const RoutePage &page, Entry &entry);
    void setScreen(Entry &entry, const RoutePage &page);
    static RoutePage errorPage(const QString &location, const QString &reason);

    Config m_config;
    QPointer<QWidget> m_host;
    QPointer<PageStack> m_pages;
    std::vector<Entry> m_stack;
    quint64 m_pushCounter = 0;
    bool m_busy = false;
    std::vector<std::function<void()>> m_pending;
};
