/*
 * Turns location text into one canonical path plus decoded query items, and back into text.
 * parse() cuts the text into path and query and hands both to make(), which refuses whatever
 * canonicalPath() refuses; build() and segments() work from the same encoding. Since decoding
 * happens once per segment and encoding follows at once, different spellings of one path compare
 * equal.
 */
#include "ui/route_location.h"

#include <QUrl>

namespace {

QString decodeOnce(QString text, bool plusIsSpace)
{
    // This must come before percent-decoding, or an encoded plus would turn into a space as well:
    // "a+b%2Bc" gives "a b+c".
    if (plusIsSpace)
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The canonical form of a path as written (each segment percent-encoded), or
// none. The path is split at its "/" first and each segment is decoded once
// on its own, so an encoded "/" stays inside its segment; every segment is
// then written back encoded.
std::optional<QString> canonicalPath(const QString &written)
{
    if (!written.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (written == QLatin1String("/"))
        return written;
    QString path = written;
    // Only one slash goes: "/a//" becomes "/a/", whose last segment is empty and gets refused
    // below.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString out;
    for (const QString &part : path.mid(1).split(QLatin1Char('/'))) {
        // The checks look at the decoded text, so "%2e%2e" is refused just like "..".
        const QString segment = decodeOnce(part, false);
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || hasControlCharacter(segment))
            return std::nullopt;
        out += QLatin1Char('/') + RouteLocation::encodeComponent(segment);
    }
    return out;
}

}  // namespace

std::optional<RouteLocation> RouteLocation::parse(const QString &text)
{
    QString rest = text;
    // The fragment is cut before the "?" is looked for, so "/a#b?c" has the path "/a" and no
    // query.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    const QString rawPath = question >= 0 ? rest.left(question) : rest;
    const QString rawQuery = question >= 0 ? rest.mid(question + 1) : QString();

    QList<QueryItem> query;
    if (!rawQuery.isEmpty()) {
        for (const QString &pair : rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first "=" separates: "a=b=c" has the value "b=c", while "a" and "a=" both
            // give an empty value.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString name = decodeOnce(eq >= 0 ? pair.left(eq) : pair, true);
            const QString value = eq >= 0 ? decodeOnce(pair.mid(eq + 1), true) : QString();
            if (name.isEmpty())
                continue;
            query.append({name, value});
        }
    }
    return make(rawPath, std::move(query));
}

std::optional<RouteLocation> RouteLocation::make(const QString &path, QList<QueryItem> query)
{
    const std::optional<QString> canonical = canonicalPath(path);
    if (!canonical)
        return std::nullopt;
    RouteLocation location;
    location.m_path = *canonical;
    location.m_query = std::move(query);
    return location;
}

QString RouteLocation::encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString RouteLocation::build(const QString &path, const QList<QueryItem> &query)
{
    // A path that canonicalPath() refuses is written unchanged rather than repaired; only an empty
    // one becomes "/".
    QString out = canonicalPath(path).value_or(path.isEmpty() ? QStringLiteral("/") : path);
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto &[name, value] : query)
            pairs.append(encodeComponent(name) + QLatin1Char('=') + encodeComponent(value));
        out += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    return out;
}

QStringList RouteLocation::segments() const
{
    // Splitting what follows the lone slash would give one empty segment instead of none.
    if (m_path == QLatin1String("/"))
        return {};
    QStringList out;
    for (const QString &part : m_path.mid(1).split(QLatin1Char('/')))
        out.append(decodeOnce(part, false));
    return out;
}

std::optional<QString> RouteLocation::queryValue(const QString &name) const
{
    for (const auto &[key, value] : m_query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

QString RouteLocation::toString() const
{
    return build(m_path, m_query);
}

QDebug operator<<(QDebug debug, const RouteLocation &location)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "RouteLocation(" << location.toString() << ')';
    return debug;
}
