// A stored state document that could not be read completely: the notice of
// the first screen and bringing back what the kept copy still holds.
#include "data/app_state.h"

#include "base/log.h"
#include "platform/preferences_store.h"

#include <QDebug>

#include <algorithm>

namespace {

// Counts and brings back what the backup copy of the state document holds and this state lacks.
// The copy is parsed into a separate AppState that has no store, and a single merge routine then
// either only counts the gain or also applies it, so the notice and the restore follow the same
// rules. Once a restore has been applied, the next count finds nothing left, and the notice for a
// damaged document changes its second sentence accordingly.
const QString kRecoveryDamaged = QStringLiteral("保存的数据没能完整读出，原来的文件已另外存好。");
const QString kRecoveryWhere = QStringLiteral("家长可以在「设置 › 隐私与 AI 说明」里找回。");
const QString kRecoveryAllBack = QStringLiteral("能读出的部分都已找回。");

bool recoveryHasChild(const QList<Child> &children, const QString &id)
{
    return std::any_of(children.cbegin(), children.cend(), [&id](const Child &child) { return child.id == id; });
}

}  // namespace

bool AppState::KeptStateGain::any() const
{
    return children > 0 || books > 0 || other > 0;
}

std::unique_ptr<AppState> AppState::readKeptState() const
{
    if (!m_prefs)
        return nullptr;
    std::optional<QByteArray> bytes;
    try {
        // A store that throws is treated like one without a copy: the callers get nullptr and
        // report an empty gain.
        bytes = m_prefs->getBytes(kStateBackupKey);
    } catch (const std::exception &error) {
        qCDebug(lcData).noquote() << "kept state unreadable:" << error.what();
        return nullptr;
    }
    if (!bytes)
        return nullptr;
    // A state of its own without a store: reading it writes nothing anywhere.
    auto kept = std::make_unique<AppState>(m_config, nullptr);
    kept->readStateDocument(*bytes);
    return kept;
}

AppState::KeptStateGain AppState::keptStateGain() const
{
    const std::unique_ptr<AppState> kept = readKeptState();
    if (!kept)
        return {};
    // Counting only: nothing of this state changes.
    return const_cast<AppState *>(this)->mergeKeptState(*kept, false);
}

AppState::KeptStateGain AppState::restoreKeptState()
{
    const std::unique_ptr<AppState> kept = readKeptState();
    if (!kept)
        return {};
    // changed() runs only for a counted gain, so restoring a second time leaves the state alone.
    const KeptStateGain gain = mergeKeptState(*kept, true);
    if (gain.any())
        changed();
    return gain;
}

AppState::KeptStateGain AppState::mergeKeptState(AppState &kept, bool apply)
{
    // Nothing here is replaced but an older copy of the same book: the kept
    // copy adds what this state lacks.
    KeptStateGain gain;
    // Taken before the loop can append to m_children. Together with the kept children it gives
    // known() the same answer whether the run counts or applies.
    const QList<Child> childrenBefore = m_children;
    for (const Child &child : std::as_const(kept.m_children)) {
        if (recoveryHasChild(m_children, child.id))
            continue;
        ++gain.children;
        if (apply)
            m_children << child;
    }
    const auto known = [&](const QString &childId) {
        return recoveryHasChild(childrenBefore, childId) || recoveryHasChild(kept.m_children, childId);
    };
    for (const BookPtr &book : std::as_const(kept.m_books)) {
        // A book of a child that exists nowhere is not brought back.
        if (!book || !known(book->child))
            continue;
        const auto mine = std::find_if(m_books.begin(), m_books.end(),
                                       [&book](const BookPtr &own) { return own && own->id == book->id; });
        // On equal times the own book stays: own 200 against kept 200 or 150 is skipped, kept 250
        // replaces it in place.
        if (mine != m_books.end() && (*mine)->updated >= book->updated)
            continue;
        ++gain.books;
        if (!apply)
            continue;
        if (mine != m_books.end())
            *mine = book;
        else
            m_books << book;
    }
    for (auto it = kept.m_collect.cbegin(); it != kept.m_collect.cend(); ++it) {
        if (!known(it.key()))
            continue;
        // Own {a, b} and kept {b, c} leave {c}, a gain of 1. value() is used instead of
        // operator[], which would insert an empty set even when only counting.
        const QSet<QString> missing = QSet<QString>(it.value()).subtract(m_collect.value(it.key()));
        gain.other += int(missing.size());
        if (apply && !missing.isEmpty())
            m_collect[it.key()].unite(missing);
    }
    for (auto it = kept.m_usage.cbegin(); it != kept.m_usage.cend(); ++it) {
        // An entry already here wins as a whole; the two usages are never added together.
        if (m_usage.contains(it.key()))
            continue;
        ++gain.other;
        if (apply)
            m_usage.insert(it.key(), it.value());
    }
    for (auto it = kept.m_storyThemes.cbegin(); it != kept.m_storyThemes.cend(); ++it) {
        if (m_storyThemes.contains(it.key()) || !known(it.key()))
            continue;
        ++gain.other;
        if (apply)
            m_storyThemes.insert(it.key(), it.value());
    }
    // A PIN set here is never overwritten. With an Api, m_hasPin is left untouched, as
    // refreshAll() calls refreshPinStatus() there.
    if (!m_pinHash && kept.m_pinHash) {
        ++gain.other;
        if (apply) {
            m_pinHash = kept.m_pinHash;
            if (!m_api)
                m_hasPin = true;
        }
    }
    // What follows is carried along without being counted, so it never makes any() true by itself.
    if (apply) {
        for (const QString &id : std::as_const(kept.m_micCoach)) {
            if (!m_micCoach.contains(id))
                m_micCoach << id;
        }
        m_intro = m_intro || kept.m_intro;
        // Must come after the children were merged: the kept choice is taken only if its child is
        // now in m_children and no child is active yet.
        if (!m_activeChildId && kept.m_activeChildId && recoveryHasChild(m_children, *kept.m_activeChildId))
            m_activeChildId = kept.m_activeChildId;
    }
    return gain;
}

std::optional<QString> AppState::damagedStateNotice() const
{
    if (!m_storedStateDamaged)
        return std::nullopt;
    // Each call reads and parses the kept copy anew, so the text follows the state as it is now.
    return kRecoveryDamaged + (keptStateGain().any() ? kRecoveryWhere : kRecoveryAllBack);
}
