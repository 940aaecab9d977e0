/*
 * Hosts one child screen in a bare window with a loaded state, scripted narrators and a navigator
 * that keeps a list of locations. The constructor loads the state, adds the child and publishes
 * everything through the window's RootScope, where screens can find it. Changing the stickers goes
 * through the stored preferences and a fresh load, which replaces the state object.
 */
#include "child_screen_host.h"

#include "task_outcome.h"

#include "config/release_config.h"
#include "story/services.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void RecordingNavigator::go(const QString &location, QVariant extra)
{
    Q_UNUSED(extra);
    visited.append(location);
}

void RecordingNavigator::push(const QString &location, QVariant extra)
{
    Q_UNUSED(extra);
    visited.append(location);
}

RouteLocation RecordingNavigator::currentLocation() const
{
    const QString last = visited.isEmpty() ? QStringLiteral("/child/home") : visited.last();
    // A last entry that does not parse counts as the child's home, as does an empty list.
    return RouteLocation::parse(last).value_or(*RouteLocation::parse(QStringLiteral("/child/home")));
}

ChildScreenHost::ChildScreenHost(QSize size)
{
    window.resize(size);
    MediaScope::attach(&window)->setSize(QSizeF(size));
    narrator = new ScriptedNarrator;
    pageNarrator = new ScriptedNarrator;
    services = new Services(Services::Ports{.narrator = narrator, .pageNarrator = pageNarrator}, &window);
    loadState();
    m_state->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐰"));
    RootScope *scope = RootScope::attach(&window);
    scope->setServices(services);
    scope->setNavigator(&navigator);
}

ChildScreenHost::~ChildScreenHost()
{
    // Screens go before the state they watch.
    const auto children = window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void ChildScreenHost::loadState()
{
    m_state = std::make_unique<AppState>(ReleaseConfig::defaults(), nullptr);
    const TaskOutcome outcome = runTask(m_state->load());
    if (!outcome.ok())
        qWarning() << "load:" << outcome.describe();
    // The assignment above destroyed any earlier state, so the scope must be pointed at the new
    // one.
    RootScope::attach(&window)->setAppState(m_state.get());
}

QString ChildScreenHost::childId() const
{
    const Child *child = m_state->activeChild();
    return child ? child->id : QString();
}

void ChildScreenHost::setEarned(const QStringList &ids)
{
    // Saving first puts the child added in memory into the stored document, so that the reload
    // finds it.
    const TaskOutcome saved = runTask(m_state->save());
    if (!saved.ok())
        qWarning() << "save:" << saved.describe();
    const QString key = QStringLiteral("state.v1");
    QJsonObject document =
        QJsonDocument::fromJson(platform.preferences().get(key).value_or(QString()).toUtf8()).object();
    QJsonObject collect;
    collect.insert(childId(), QJsonArray::fromStringList(ids));
    // Replaces the whole object: with child "c" and ids "a" and "b" it becomes {"c":["a","b"]},
    // and entries of other children are dropped.
    document.insert(QStringLiteral("collect"), collect);
    platform.preferences().set(key, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    loadState();
}

void ChildScreenHost::show(QWidget *screen)
{
    // The screen must already be a child of window, as nothing here reparents it.
    screen->setGeometry(window.rect());
    window.show();
    settle();
}

void ChildScreenHost::settle()
{
    // Handlers may post further events, so several passes are made.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}
