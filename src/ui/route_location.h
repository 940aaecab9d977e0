#pragma once

#include <QDebug>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A location the router can show: one canonical path and its query.
//
// parse() is the only way in, so the guards and the route matcher always see
// the same string. The path is split at "/" first and each segment is then
// percent-decoded exactly once, on its own: "%2F" stays a character of its
// segment (an id may hold it), "%252F" stays the three characters "%2F". The
// path must start with "/" and may hold no segment that is empty, "." or ".."
// or has a control character once decoded; one trailing "/" is dropped. A
// location that fails these rules is refused. The canonical path writes each
// segment encoded again (characters outside the unreserved set as "%XX"), so
// a path built by Routes is its own canonical form; segments() gives the
// decoded segments. Query names and values are decoded once ("+" is a
// space); a fragment is ignored.
//
// toString() writes the location back so that parse(toString()) gives the
// same location.
class RouteLocation
{
public:
    using QueryItem = std::pair<QString, QString>;

    RouteLocation() = default;

    [[nodiscard]] static std::optional<RouteLocation> parse(const QString &text);
    // Builds a location from a path as written (each segment encoded, as
    // Routes makes it) and decoded query items (in order). Refused like parse().
    [[nodiscard]] static std::optional<RouteLocation> make(const QString &path, QList<QueryItem> query = {});
    // The text of a location with that path (as written, each segment encoded,
    // as Routes makes it) and query (decoded items, encoded here).
    [[nodiscard]] static QString build(const QString &path, const QList<QueryItem> &query = {});

    // The canonical path, each segment encoded.
    [[nodiscard]] const QString &path() const { return m_path; }
    // The path's segments, each decoded.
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
