/*
 * Decides which URLs can be cached and derives file names from them. The path tests work on the
 * segments as sent, while hashOf covers the whole URL and yields 64 hex digits. Both an accepted
 * media id and a hash pass isSafeFileName unless the id is refused by that test's own rules, which
 * CacheFolder applies before it builds a path.
 */
#include "core/cache_key.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QUrlQuery>
#include <algorithm>

namespace {

// The path's segments as sent (percent-encoding kept), so an encoded "/" or
// "." never turns into a separator or a dot name.
QStringList segmentsOf(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    // Without this the leading slash would give an empty first segment. A trailing slash does give
    // an empty last one.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    return path.split(QLatin1Char('/'));
}

// ASCII only, unlike QChar's own letter test, which accepts letters of other scripts.
bool isIdChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
}

}  // namespace

std::optional<QUrl> CacheKey::parse(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> CacheKey::backendMediaId(const QUrl &url)
{
    const QStringList segments = segmentsOf(url);
    if (segments.size() < 2 || segments.at(segments.size() - 2) != QLatin1String("media"))
        return std::nullopt;
    const QString &last = segments.last();
    // The empty test is needed because all_of is true for an empty range. An id with a percent
    // escape fails on its "%".
    if (last.isEmpty() || !std::all_of(last.begin(), last.end(), isIdChar))
        return std::nullopt;
    return last;
}

bool CacheKey::isListenLibraryImage(const QUrl &url)
{
    const QStringList s = segmentsOf(url);
    const qsizetype n = s.size();
    // For "/v1/listen/library/7/2/image" n is 6, so segments 1, 2 and 5 are compared. The two
    // between may hold anything.
    return n >= 5 && s.at(n - 5) == QLatin1String("listen") && s.at(n - 4) == QLatin1String("library")
           && s.at(n - 1) == QLatin1String("image");
}

QString CacheKey::hashOf(const QUrl &url, bool dropSignature)
{
    QUrl plain = url;
    plain.setFragment(QString());
    if (dropSignature && plain.hasQuery()) {
        QUrlQuery query(plain);
        query.removeAllQueryItems(QStringLiteral("exp"));
        query.removeAllQueryItems(QStringLiteral("sig"));
        // A null query takes the "?" away too, so "/x?exp=1&sig=2" hashes like "/x". Other
        // parameters keep their order, and a different order gives another hash.
        if (query.isEmpty())
            plain.setQuery(QString());
        else
            plain.setQuery(query);
    }
    const QByteArray text = plain.toString(QUrl::FullyEncoded).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

bool CacheKey::isSafeFileName(const QString &key)
{
    // Refusing a leading dot rules out "." and ".." as well as hidden names.
    if (key.isEmpty() || key.startsWith(QLatin1Char('.')))
        return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) { return isIdChar(c) || c == QLatin1Char('.'); });
}
