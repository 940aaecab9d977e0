#include "app/router.h"

#include "app/fade_page.h"
#include "app/router_error_page.h"

#include <QDebug>
#include <QEvent>

Router::Router(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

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
    if (m_host)
        m_host->installEventFilter(this);
}

bool Router::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        for (QObject *child : m_host->children()) {
            if (auto *page = qobject_cast<FadePage *>(child))
                page->setGeometry(m_host->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

void Router::start(const QString &platformLocation)
{
    const bool usePlatform = !platformLocation.isEmpty() && platformLocation != QLatin1String("/");
    go(usePlatform ? platformLocation : m_config.initialLocation);
}

void Router::go(const QString &location, QVariant extra)
{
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
        if (m_stack.size() <= 1) {
            qWarning() << "router: nothing to pop";
            return;
        }
        Entry top = std::move(m_stack.back());
        m_stack.pop_back();
        if (top.page)
            top.page->leave();
        // The page uncovered is a navigation target like any other.
        const Entry &now = m_stack.back();
        if (m_config.redirect && !now.error) {
            if (auto target = m_config.redirect(now.location); target && RouteLocation::parse(*target) != now.location) {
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
        if (top.error)
            return;
        const std::optional<QString> target = m_config.redirect(top.location);
        if (!target || RouteLocation::parse(*target) == top.location)
            return;
        navigate(*target, top.extra, Mode::go, 1);
    });
}

void Router::run(std::function<void()> op)
{
    m_pending.push_back(std::move(op));
    if (m_busy)
        return;
    m_busy = true;
    while (!m_pending.empty()) {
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

FadePage *Router::currentPage() const
{
    return m_stack.empty() ? nullptr : m_stack.back().page.data();
}

QWidget *Router::currentScreen() const
{
    FadePage *page = currentPage();
    return page ? page->screen() : nullptr;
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
        const QStringList pattern = route.pattern.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pattern.size() != segments.size())
            continue;
        Match found{&route, {}};
        bool ok = true;
        for (qsizetype i = 0; i < pattern.size() && ok; ++i) {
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
    Resolved resolved = resolve(text, extra, redirectsSoFar);
    if (resolved.error)
        qWarning().noquote() << "router:" << *resolved.error << text;
    apply(std::move(resolved), std::move(extra), mode);
    emit navigated();
}

FadePage *Router::buildPage(const RoutePage &page)
{
    if (!m_host)
        return nullptr;
    auto *fade = new FadePage(page.forwardMs, m_host);
    fade->setScreen(page.create ? page.create(fade) : new QWidget(fade));
    return fade;
}

void Router::apply(Resolved resolved, QVariant extra, Mode mode)
{
    Entry entry;
    entry.location = resolved.location;
    entry.extra = std::move(extra);
    entry.identityKey = resolved.page.identityKey;
    entry.screenName = resolved.page.screenName;
    entry.error = resolved.error;
    entry.pageKey = resolved.error ? QStringLiteral("!error:") + resolved.location.toString() : resolved.location.path();

    if (mode == Mode::push) {
        entry.pageKey += QStringLiteral("#push") + QString::number(++m_pushCounter);
        entry.page = buildPage(resolved.page);
        if (entry.page)
            entry.page->enter();
        m_stack.push_back(std::move(entry));
        return;
    }

    // Going to the page at the bottom keeps it and drops what lies above.
    if (!m_stack.empty() && m_stack.front().pageKey == entry.pageKey) {
        while (m_stack.size() > 1) {
            Entry top = std::move(m_stack.back());
            m_stack.pop_back();
            if (top.page) {
                if (m_stack.size() == 1)
                    top.page->leave();
                else
                    top.page->deleteLater();
            }
        }
        Entry &kept = m_stack.front();
        if (kept.page && !kept.page->isLeaving()) {
            QWidget *screen = kept.page->screen();
            if (kept.identityKey == entry.identityKey && resolved.page.update && screen)
                resolved.page.update(screen);
            else if (kept.identityKey != entry.identityKey || !screen)
                kept.page->setScreen(resolved.page.create ? resolved.page.create(kept.page) : nullptr);
            entry.page = kept.page;
        } else {
            entry.page = buildPage(resolved.page);
            if (entry.page)
                entry.page->enter();
        }
        kept = std::move(entry);
        return;
    }

    std::vector<QPointer<FadePage>> old;
    for (Entry &e : m_stack)
        old.push_back(e.page);
    m_stack.clear();
    entry.page = buildPage(resolved.page);
    auto removeOld = [old] {
        for (const QPointer<FadePage> &page : old) {
            if (page) {
                page->hide();
                page->deleteLater();
            }
        }
    };
    if (entry.page)
        entry.page->enter(removeOld);
    else
        removeOld();
    m_stack.push_back(std::move(entry));
}
