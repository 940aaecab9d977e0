/*
 * Gives each synchronisation state its identifier, badge text and icon.
 */
#include "widgets/draft_cover_sync.h"

QString DraftCoverSync::name() const
{
    switch (m_value) {
    case Value::pending:
        return QStringLiteral("pending");
    case Value::synced:
        return QStringLiteral("synced");
    // newer leaves the switch for the return below, so every path returns a value, while the
    // switch has no default and compilers can warn about an enumerator added later.
    case Value::newer:
        break;
    }
    return QStringLiteral("newer");
}

QString DraftCoverSync::toString() const
{
    return QStringLiteral("DraftCoverSync.") + name();
}

QString DraftCoverSync::label() const
{
    switch (m_value) {
    case Value::pending:
        return QStringLiteral("待同步");
    case Value::synced:
        return QStringLiteral("已同步");
    case Value::newer:
        break;
    }
    return QStringLiteral("有新进度");
}

KI DraftCoverSync::icon() const
{
    switch (m_value) {
    case Value::pending:
        return KI::time;
    case Value::synced:
        return KI::tick;
    case Value::newer:
        break;
    }
    return KI::star;
}
