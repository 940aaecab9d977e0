/*
 * Gives each role its identifier, badge text and icon through a two-way test, so whatever is not
 * latest reads as copy.
 */
#include "widgets/draft_cover_role.h"

QString DraftCoverRole::name() const
{
    return m_value == Value::latest ? QStringLiteral("latest") : QStringLiteral("copy");
}

QString DraftCoverRole::toString() const
{
    return QStringLiteral("DraftCoverRole.") + name();
}

QString DraftCoverRole::label() const
{
    return m_value == Value::latest ? QStringLiteral("最新进度") : QStringLiteral("我刚才编的");
}

KI DraftCoverRole::icon() const
{
    return m_value == Value::latest ? KI::star : KI::brush;
}
