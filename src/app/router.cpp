/*
 * Keeps a stack of entries and mirrors it with widgets in a page stack once a host is set. go(),
 * push(), pop() and refresh() all queue their work through run(). A navigation then passes through
 * resolve(), which follows redirects and finds the page, and apply(), which changes the stack,
 * before navigated() is emitted. Entries hold their widgets through QPointer, because the page
 * stack may delete them independently.
 */
#include "app/router.h"

#include "app/router_error_page.h"
#include "base/log.h"
#include "ui/input_settle.h"
#include "ui/page_stack.h"

#include <QDebug>
#include <QEvent>

Router::Router(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{}

Router::~Router()
{
    if (m_host)
        m_host->removeEventFilter(this);
}

void Router::setHost(QWidget *host)
{
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = host;
    if (m_host) {
        m_host->installEventFilter(this);
        if (!m_pages) {
            m_pages = new PageStack(m_host);
            m_pages->setGeometry(m_host->rect());
            m_pages->show();
        } else {
            // Moving to another host keeps the existing pages. setParent() hides a widget, hence
            // the show() that follows.
            m_pages->setParent(m_host);
            m_pages->setGeometry(m_host->rect());
            m_pages->show();
        }
    }
}

bool Router::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_host && m_pages) {
            m_pages->setGeometry(m_host->rect());
        } else if (auto *page = qobject_cast<QWidget *>(watched); page && m_pages && page->parent() == m_pages) {
            // A page holds one screen, which fills it.
            for (QObject *child : page->children()) {
                // Child windows such as dialogs have their own geometry and are left out.
                if (auto *screen = qobject_cast<QWidget *>(child); screen && !screen->isWindow())
                    screen->setGeometry(page->rect());
            }
        }
    }
    // The filter merely observes, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

void Router::start(const QString &platformLocation)
{
    const bool usePlatform = !platformLocation.isEmpty() && platformLocation != QLatin1String("/");
    go(usePlatform ? platformLocation : m_config.initialLocation);
}

void Router::go(const QString &location, QVariant extra)
{
    // The arguments are captured by value because the operation may run after the caller's own
    // have gone.
    run([this, location, extra] { navigate(location, extra, Mode::go); });
}

void Router::push(const QString &location, QVariant extra)
{
    run([this, location, extra] { navigate(location, extra, Mode::push); });
}

bool Router::canPop() const
{
    return m_stack.size() > 1;
}

void Router::pop()
{
    run([this] {
        // Tested when the operation runs, not when it is requested, since requests queued earlier
        // may change the stack first.
        if (m_stack.size() <= 1) {
            qCWarning(lcApp) << "router: nothing to pop";
            return;
        }
        m_stack.pop_back();
        if (m_pages)
            m_pages->pop();
        // The page uncovered is a navigation target like any other.
        const Entry &now = m_stack.back();
        if (m_config.redirect && !now.error) {
            if (auto target = m_config.redirect(now.location);
                target && RouteLocation::parse(*target) != now.location) {
                // The 1 counts the redirect just taken, so with a limit of 5 four more may follow.
                // `now` refers into m_stack, but the extra is passed by value and so is copied
                // before apply() changes the stack. navigate() emits navigated() itself, hence the
                // return.
                navigate(*target, now.extra, Mode::go, 1);
                return;
            }
        }
        emit navigated();
    });
}

void Router::refresh()
{
    run([this] {
        if (m_stack.empty() || !m_config.redirect)
            return;
        const Entry &top = m_stack.back();
        // An error page stays through state changes until another navigation replaces it.
        if (top.error)
            return;
        const std::optional<QString> target = m_config.redirect(top.location);
        if (!target || RouteLocation::parse(*target) == top.location)
            return;
        navigate(*target, top.extra, Mode::go, 1);
    });
}

// Runs the operation before returning, unless another is in progress; then it waits in the queue
// and the outer loop picks it up. This keeps a redirect or screen constructor from changing the
// stack halfway through a navigation.
void Router::run(std::function<void()> op)
{
    m_pending.push_back(std::move(op));
    if (m_busy)
        return;
    m_busy = true;
    while (!m_pending.empty()) {
        // Taken out of the queue before the call, because the operation may append to m_pending
        // and move its elements.
        auto next = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        next();
    }
    m_busy = false;
}

RouteLocation Router::currentLocation() const
{
    return m_stack.empty() ? RouteLocation() : m_stack.back().location;
}

QVariant Router::currentExtra() const
{
    return m_stack.empty() ? QVariant() : m_stack.back().extra;
}

QWidget *Router::currentPage() const
{
    return m_stack.empty() ? nullptr : m_stack.back().page.data();
}

int Router::currentForwardMs() const
{
    // An empty stack reports the default of a fresh RoutePage, 220.
    return m_stack.empty() ? RoutePage().forwardMs : m_stack.back().forwardMs;
}

QWidget *Router::currentScreen() const
{
    return m_stack.empty() || !m_stack.back().page ? nullptr : m_stack.back().screen.data();
}

QString Router::currentScreenName() const
{
    return m_stack.empty() ? QString() : m_stack.back().screenName;
}

std::optional<QString> Router::currentError() const
{
    return m_stack.empty() ? std::nullopt : m_stack.back().error;
}

std::optional<Router::Match> Router::match(const RouteLocation &location) const
{
    const QStringList segments = location.segments();
    for (const Route &route : m_config.routes) {
        // Dropping the slash turns "/" into an empty list, which matches a location without
        // segments. Segment counts must be equal, so a parameter stands for exactly one segment.
        const QStringList pattern = route.pattern.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pattern.size() != segments.size())
            continue;
        // The pointer refers into m_config.routes, so a Match must not outlive the router.
        Match found{&route, {}};
        bool ok = true;
        for (qsizetype i = 0; i < pattern.size() && ok; ++i) {
            // For "/story/:draftId" and the segments "story" and "7", the first compares equal and
            // the second is stored as draftId = "7".
            if (pattern[i].startsWith(QLatin1Char(':')))
                found.params.insert(pattern[i].mid(1), segments[i]);
            else
                ok = pattern[i] == segments[i];
        }
        if (ok)
            return found;
    }
    return std::nullopt;
}

std::optional<RoutePage> Router::pageFor(const QString &location, QVariant extra) const
{
    const std::optional<RouteLocation> parsed = RouteLocation::parse(location);
    if (!parsed)
        return std::nullopt;
    const std::optional<Match> found = match(*parsed);
    if (!found)
        return std::nullopt;
    // Returns the route's description without calling its create function.
    return found->route->build(RouteState{*parsed, found->params, std::move(extra)});
}

RoutePage Router::errorPage(const QString &location, const QString &reason)
{
    RoutePage page;
    page.screenName = QStringLiteral("RouterErrorPage");
    page.create = [location, reason](QWidget *parent) -> QWidget * {
        return new RouterErrorPage(location, reason, parent);
    };
    return page;
}

// Follows redirects until there is none or the target equals the current location, then matches
// the table. A failure is turned into an error page with its reason, so apply() has a page to show
// either way.
Router::Resolved Router::resolve(const QString &text, const QVariant &extra, int redirectsSoFar) const
{
    std::optional<RouteLocation> location = RouteLocation::parse(text);
    int redirects = redirectsSoFar;
    while (location && m_config.redirect) {
        const std::optional<QString> target = m_config.redirect(*location);
        if (!target)
            break;
        const std::optional<RouteLocation> next = RouteLocation::parse(*target);
        if (next == location)
            break;
        // From a count of 0 and a limit of 5, five redirects are followed and the sixth gives the
        // error page. This bound is what ends a loop between two locations.
        if (++redirects > m_config.redirectLimit) {
            const QString reason = QStringLiteral("too many redirects");
            return {*location, errorPage(text, reason), reason};
        }
        if (!next) {
            const QString reason = QStringLiteral("redirect to an invalid location");
            return {*location, errorPage(*target, reason), reason};
        }
        location = next;
    }
    if (!location) {
        const QString reason = QStringLiteral("invalid location");
        return {RouteLocation(), errorPage(text, reason), reason};
    }
    const std::optional<Match> found = match(*location);
    if (!found) {
        const QString reason = QStringLiteral("no route");
        return {*location, errorPage(location->toString(), reason), reason};
    }
    return {*location, found->route->build(RouteState{*location, found->params, extra}), std::nullopt};
}

void Router::navigate(const QString &text, QVariant extra, Mode mode, int redirectsSoFar)
{
    // resolve() copies the extra for the route builder, so it may be moved into the entry only
    // afterwards.
    Resolved resolved = resolve(text, extra, redirectsSoFar);
    if (resolved.error)
        qCWarning(lcApp).noquote() << "router:" << *resolved.error << text;
    apply(std::move(resolved), std::move(extra), mode);
    // Error pages are announced too, as they also change the stack.
    emit navigated();
}

// Needs entry.page to exist. The old screen is deleted before the new one is created, so the two
// do not overlap; a page without a create function gets an empty widget.
void Router::setScreen(Entry &entry, const RoutePage &page)
{
    delete entry.screen.data();
    QWidget *screen = page.create ? page.create(entry.page) : new QWidget(entry.page);
    screen->setParent(entry.page);
    screen->setGeometry(entry.page->rect());
    screen->show();
    entry.screen = screen;
}

QWidget *Router::buildPage(const RoutePage &page, Entry &entry)
{
    // Without a host there is no widget, and the callers still record the entry.
    if (!m_pages)
        return nullptr;
    entry.page = new QWidget(m_pages);
    entry.page->hide();
    entry.page->setGeometry(m_pages->rect());
    // Lets eventFilter() resize the screen along with its page.
    entry.page->installEventFilter(this);
    setScreen(entry, page);
    return entry.page;
}

void Router::apply(Resolved resolved, QVariant extra, Mode mode)
{
    Entry entry;
    entry.location = resolved.location;
    entry.extra = std::move(extra);
    entry.identityKey = resolved.page.identityKey;
    entry.screenName = resolved.page.screenName;
    entry.error = resolved.error;
    entry.forwardMs = resolved.page.forwardMs;
    // The query is not part of a normal key, so "/a?x=1" and "/a?x=2" share a page. The prefix
    // keeps an error page from being taken for the normal page of the same path.
    entry.pageKey = resolved.error ? QStringLiteral("!error:") + resolved.location.toString()
                                   : resolved.location.path();

    if (mode == Mode::push) {
        // A first push of "/a" gets the key "/a#push1", so a later go to "/a" does not match it.
        entry.pageKey += QStringLiteral("#push") + QString::number(++m_pushCounter);
        if (QWidget *page = buildPage(resolved.page, entry))
            m_pages->push(page, entry.forwardMs);
        m_stack.push_back(std::move(entry));
        return;
    }

    // Going to the page at the bottom keeps it and drops what lies above;
    // only the top one fades out.
    if (!m_stack.empty() && m_stack.front().pageKey == entry.pageKey) {
        // Read before the entries are removed, since it asks about the top one.
        const bool popTop = m_stack.size() > 1 && m_stack.back().page;
        // With A, B, C, D on the stack, this deletes C and then B, leaving A and D. D is then
        // dropped from the entries while the page stack pops its widget.
        while (m_stack.size() > 2) {
            Entry dropped = std::move(m_stack[m_stack.size() - 2]);
            m_stack.erase(m_stack.end() - 2);
            delete dropped.page.data();
        }
        if (m_stack.size() > 1)
            m_stack.pop_back();
        if (popTop && m_pages)
            m_pages->pop();
        Entry &kept = m_stack.front();
        if (kept.page) {
            entry.page = kept.page;
            entry.screen = kept.screen;
            entry.forwardMs = kept.forwardMs;
            // The same key with an update function passes the new arguments on; a changed key or a
            // lost screen builds a new one. With the same key and no update function, the screen
            // stays as it is.
            if (kept.identityKey == entry.identityKey && resolved.page.update && entry.screen)
                resolved.page.update(entry.screen);
            else if (kept.identityKey != entry.identityKey || !entry.screen)
                setScreen(entry, resolved.page);
        } else if (QWidget *page = buildPage(resolved.page, entry)) {
            // The bottom entry has no widget, for instance because it was made before a host was
            // set, so its page is built now.
            m_pages->replaceAll(page, entry.forwardMs);
        }
        // The page kept shows the new location at once: what was tapped to
        // get there is not pressed again on it.
        if (m_pages)
            InputSettle::hold(m_pages);
        // The new entry already carries the kept page and screen pointers, so overwriting the old
        // one loses no widget.
        kept = std::move(entry);
        return;
    }

    // Clearing drops the entries but not their widgets, which remain children of the page stack
    // for replaceAll() to deal with.
    m_stack.clear();
    if (QWidget *page = buildPage(resolved.page, entry))
        m_pages->replaceAll(page, entry.forwardMs);
    m_stack.push_back(std::move(entry));
}
