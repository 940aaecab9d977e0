// Children: which one is active, and making, editing and removing profiles.
#include "base/detached_task.h"
#include "data/api.h"
#include "data/app_state.h"

// Keeps the list of child profiles and the choice of the active one. With an Api, creating, saving
// and removing wait for the server first, so a refused request throws before the lists change;
// without one, the same changes are made locally. After a wait a QPointer tells whether this
// AppState still exists before its members are touched. The active child is stored as an id and
// looked up on demand, and removing a profile also clears what is kept under its id.
const Child *AppState::activeChild() const
{
    if (m_activeChildId) {
        for (const Child &child : m_children) {
            if (child.id == *m_activeChildId)
                return &child;
        }
    }
    // Reached with no stored id and with an id that matches nobody. The pointer leads into
    // m_children, so copy what is needed before the list changes or a coroutine waits.
    return m_children.isEmpty() ? nullptr : &m_children.first();
}

void AppState::switchChild(const QString &childId)
{
    m_activeChildId = childId;
    m_limitNotice = false;
    changed();
    // refreshBooks() picks the active child before its first wait, so the new id has to be stored
    // by now.
    if (m_api)
        detachedTask(refreshBooks(), "refreshing the books after a child switch");
}

QCoro::Task<Child> AppState::createChild(QString nickname, AgeBucket age, QString avatar)
{
    QPointer<Api> api = m_api;
    if (!api)
        co_return addChild(nickname, age, avatar);
    QPointer<AppState> self(this);
    const QJsonObject body{{QStringLiteral("nickname"), nickname},
                           {QStringLiteral("ageBucket"), enumName(age)},
                           {QStringLiteral("avatar"), avatar}};
    const QJsonValue reply = co_await api->createChild(body);
    const Child child = childFromApi(reply.toObject());
    if (!self)
        co_return child;
    m_children.append(child);
    // Only the first selection is automatic; a later profile leaves the active child alone.
    if (!m_activeChildId)
        m_activeChildId = child.id;
    changed();
    co_return child;
}

Child AppState::addChild(const QString &nickname, AgeBucket age, const QString &avatar)
{
    Child child;
    child.id = newId(QStringLiteral("child"));
    child.nickname = nickname;
    child.age = age;
    child.avatar = avatar;
    child.years = age == AgeBucket::younger ? 5 : 7;
    m_children.append(child);
    if (!m_activeChildId)
        m_activeChildId = child.id;
    changed();
    return child;
}

QCoro::Task<> AppState::saveChild(Child child)
{
    if (QPointer<Api> api = m_api) {
        QPointer<AppState> self(this);
        const QJsonObject body{{QStringLiteral("nickname"), child.nickname},
                               {QStringLiteral("ageBucket"), enumName(child.age)},
                               {QStringLiteral("avatar"), child.avatar}};
        co_await api->updateChild(child.id, body);
        if (!self)
            co_return;
    }
    // The listed profile takes the values only now that they were accepted.
    for (Child &listed : m_children) {
        // Only these three fields are taken over; the rest of the listed profile keeps its values.
        if (listed.id == child.id) {
            listed.nickname = child.nickname;
            listed.age = child.age;
            listed.avatar = child.avatar;
        }
    }
    changed();
}

QCoro::Task<> AppState::removeChild(QString childId)
{
    QPointer<Api> api = m_api;
    QPointer<AppState> self(this);
    if (api) {
        co_await api->deleteChild(childId);
        if (!self)
            co_return;
    }
    deleteChild(childId);
    // Loads the shelf of whichever child is active now. If this refresh throws, the removal has
    // already been applied.
    if (api)
        co_await refreshBooks();
}

void AppState::deleteChild(const QString &childId)
{
    m_children.removeIf([&childId](const Child &child) { return child.id == childId; });
    m_books.removeIf([&childId](const BookPtr &book) { return book->child == childId; });
    m_collect.remove(childId);
    m_usage.remove(childId);
    m_storyThemes.remove(childId);
    // Runs after the removal, so first() is a remaining child: with A and B listed and A active,
    // removing A selects B; removing the last child clears the id.
    if (m_activeChildId == childId)
        m_activeChildId = m_children.isEmpty() ? std::nullopt : std::optional<QString>(m_children.first().id);
    changed();
}
