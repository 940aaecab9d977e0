/*
 * Builds a share link from one server record; a required field that cannot be read ends the
 * reading with an exception, so no half-filled item is returned.
 */
#include "data/share_item.h"

#include "base/json_reader.h"

ShareItem ShareItem::fromApi(const QJsonObject &object)
{
    const JsonReader r(object, "share");
    ShareItem item;
    item.id = r.requiredString("id");
    item.url = r.requiredString("url");
    item.hideName = r.exactlyTrue("hideName");
    (void)r.requiredDateTime("createdAt");
    item.expiresAt = r.requiredDateTime("expiresAt");
    return item;
}
