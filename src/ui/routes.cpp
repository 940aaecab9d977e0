/*
 * Builds location texts from patterns, encoding each inserted value so that a "/" in an id cannot
 * start a new segment: "/story/:draftId" with "a/b" gives "/story/a%2Fb".
 */
#include "ui/routes.h"

#include "ui/route_location.h"

QString Routes::fill(QLatin1String pattern, const QStringList &values)
{
    QStringList segments = QString(pattern).split(QLatin1Char('/'));
    qsizetype next = 0;
    for (QString &segment : segments) {
        if (!segment.startsWith(QLatin1Char(':')))
            continue;
        segment = next < values.size() ? RouteLocation::encodeComponent(values.at(next)) : QString();
        ++next;
    }
    return segments.join(QLatin1Char('/'));
}

QString Routes::parentTab(const QString &tab)
{
    return QString(parentArea) + QLatin1Char('/') + RouteLocation::encodeComponent(tab);
}
