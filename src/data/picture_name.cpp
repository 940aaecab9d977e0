/*
 * Lets a picture value through unchanged when it is a web address or a bare key; the two sanitize
 * overloads share that test and differ in how they report a refusal.
 */
#include "data/picture_name.h"

#include <QUrl>

bool PictureName::isRemote(const QString &value)
{
    // Tested on the raw text before parsing, so another scheme is refused whatever QUrl would make
    // of it.
    if (!value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(value, QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty();
}

bool PictureName::isAssetKey(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
                           || u == u'_';
        // One character outside the ASCII set refuses the whole value: "night-wash" passes,
        // "a/b.png" does not.
        if (!plain)
            return false;
    }
    return true;
}

QString PictureName::sanitize(const QString &value)
{
    return isAcceptable(value) ? value : QString();
}

std::optional<QString> PictureName::sanitize(const std::optional<QString> &value)
{
    if (!value || !isAcceptable(*value))
        return std::nullopt;
    return value;
}
