/*
 * Reads the id and both counts as required fields, so the struct's defaults never stand in for one
 * missing from a reply.
 */
#include "data/listen_session.h"

#include "base/json_reader.h"

ListenSession ListenSession::fromApi(const QJsonObject &reply)
{
    const JsonReader r(reply, "listen session");
    ListenSession session;
    session.id = r.requiredString("id");
    session.stories = r.requiredInt("stories");
    session.chapters = r.requiredInt("chapters");
    session.partnerTheme = r.string("partnerTheme", QStringLiteral("bedtime"));
    return session;
}
