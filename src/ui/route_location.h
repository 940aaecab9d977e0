#pragma once

#include <QDebug>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A location the router can show: one canonical path and its query.
//
// parse() is the only way in, so the guards and the route matcher always see
// the same string: the path is percent-decoded exactly once ("%2F" becomes a
// separator, "%252F" stays the three characters "%2F"), must start with "/",
// and may hold no empty, "." or ".." segment and no control character; one
// trailing "/" is dropped. A location that fails these rules is refused.
// Query names and values are decoded once ("+" is a space); a fragment is
// ignored.
//
// toString() writes the location back so that parse(toString()) gives the
// same location: every character of a segment or query component outside the
// unreserved set is percent-encoded.
class RouteLocation
{
public:
    using QueryItem = std::pair<QString, QString>;

    RouteLocation() = default;

    [[nodiscard]] static std::optional<RouteLocation> parse(const QString &text);
    // Builds a location from a canonical path and decoded query items (in order).
    // Refused like parse() when the path is not canonical.
    [[nodiscard]] static std::optional<RouteLocation> make(const QString &path, QList<QueryItem> query = {});
    // The text of a location with that path and query, each part encoded.
    [[nodiscard]] static QString build(const QString &path, const QList<QueryItem> &query = {});

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] QStringList segments() const;
    [[nodiscard]] const QList<QueryItem> &query() const { return m_query; }
    // The first value of a query parameter, none when absent.
    [[nodiscard]] std::optional<QString> queryValue(const QString &name) const;
    [[nodiscard]] QString toString() const;

    // Percent-encoding of one query name or value, or one path segment.
    [[nodiscard]] static QString encodeComponent(const QString &text);

    friend bool operator==(const RouteLocation &, const RouteLocation &) = default;

private:
    QString m_path = QStringLiteral("/");
    QList<QueryItem> m_query;
};

QDebug operator<<(QDebug debug, const RouteLocation &location);
