/*
 * Turns the JSON record of a device into the texts, numbers and flags that the device pages show.
 * The functions keep no state, and a missing field or one of the wrong type leads to a default
 * rather than an error, so callers can pass an incomplete or empty record. Texts that mention a
 * child look its id up in the list of children given to them, and manage without a name when it is
 * not found.
 */
#include "screens/parent/device_text.h"

#include "base/clock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// A text value, or nothing for an absent, null or non-text one.
std::optional<QString> deviceTextOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The result points into children, so it may be used only as long as that list lives unchanged.
// Null stands for both no id and an id not in the list.
const Child *deviceTextChild(const QList<Child> &children, const std::optional<QString> &id)
{
    if (!id)
        return nullptr;
    for (const Child &child : children) {
        if (child.id == *id)
            return &child;
    }
    return nullptr;
}

}  // namespace

QString kindText(const QJsonObject &record, const QList<Child> &children)
{
    if (!isChildDevice(record))
        return QStringLiteral("家长设备 · 可切换家长模式");
    // A child's device whose child is unknown still gets a full text, "孩子的儿童设备".
    const Child *child = deviceTextChild(children, deviceTextOf(record.value(QLatin1String("childId"))));
    return (child ? child->nickname : QStringLiteral("孩子")) + QStringLiteral("的儿童设备");
}

QString ago(const QJsonValue &lastSeenAt)
{
    const std::optional<QString> text = deviceTextOf(lastSeenAt);
    QDateTime at;
    if (text) {
        // The form with milliseconds is tried first and the plain one second. A text that fits
        // neither leaves the time invalid and is treated like a missing one.
        at = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(*text, Qt::ISODate);
    }
    if (!at.isValid())
        return QStringLiteral("还没有上线");
    const QDateTime local = at.toLocalTime();
    // Whole minutes, truncated toward zero (a time ahead of the clock gives 0 or less).
    const qint64 minutes = (Clock::instance().now().toMSecsSinceEpoch() - local.toMSecsSinceEpoch()) / 60000;
    // Covers the last 59 seconds and also a time ahead of this device's clock, which would
    // otherwise show as a negative count.
    if (minutes < 1)
        return QStringLiteral("刚刚在线");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" 分钟前在线");
    // Whole hours, rounded down: 125 minutes give 125 / 60 = 2, and 1439 still give 23.
    if (minutes < 1440)
        return QString::number(minutes / 60) + QStringLiteral(" 小时前在线");
    // From 1440 minutes on the date is shown, taken from the local time so that the day matches
    // the parent's calendar.
    return QString::number(local.date().month()) + QStringLiteral(" 月 ") + QString::number(local.date().day())
           + QStringLiteral(" 日在线");
}

QString activityText(const QJsonObject &record, const QList<Child> &children)
{
    // A missing state becomes an empty object, so no activity matches below and the text ends up
    // as "空闲".
    const QJsonObject state = record.value(QLatin1String("state")).toObject();
    const Child *child = deviceTextChild(children, deviceTextOf(state.value(QLatin1String("childId"))));
    const std::optional<QString> detail = deviceTextOf(state.value(QLatin1String("detail")));
    const QString activity = state.value(QLatin1String("activity")).toString();
    QString text;
    if (activity == QLatin1String("story"))
        text = QStringLiteral("正在讲故事") + (detail ? QStringLiteral(" · ") + *detail : QString());
    else if (activity == QLatin1String("reading"))
        text = QStringLiteral("正在读绘本");
    else if (activity == QLatin1String("shelf"))
        text = QStringLiteral("在看书架");
    else if (activity == QLatin1String("collection"))
        text = QStringLiteral("在看收集册");
    else if (activity == QLatin1String("rest"))
        text = QStringLiteral("休息中");
    else if (activity == QLatin1String("parent"))
        text = QStringLiteral("家长模式");
    else if (activity == QLatin1String("home"))
        text = QStringLiteral("在首页");
    else
        text = QStringLiteral("空闲");
    // The child's name goes in front, as in "<nickname> 在看书架", but not in parent mode, where it is
    // not the child using the device.
    if (child && activity != QLatin1String("parent"))
        return child->nickname + QLatin1Char(' ') + text;
    return text;
}

QString platformLabel(const QJsonObject &record)
{
    const QJsonValue value = record.value(QLatin1String("platform"));
    if (value.isUndefined() || value.isNull())
        return QString();
    // The comparisons below are exact, case included; a platform they do not know is shown as it
    // came.
    const QString platform = value.isString() ? value.toString() : value.toVariant().toString();
    if (platform == QLatin1String("macOS"))
        return QStringLiteral("Mac");
    if (platform == QLatin1String("android"))
        return QStringLiteral("安卓");
    return platform;
}

int todayMinutes(const QJsonObject &record)
{
    const double seconds = record.value(QLatin1String("todaySeconds")).toDouble(0);
    // Infinity or NaN has no whole number of minutes and could not be converted to int.
    if (!std::isfinite(seconds))
        return 0;
    // Whole minutes of whole seconds; a count no day can hold stays within range.
    const double minutes = std::trunc(std::trunc(seconds) / 60);
    // Clamped while still a double, since converting one outside the range of int is undefined.
    // For a usual value, 125.9 seconds become 125 and then 2 minutes.
    return int(std::clamp(minutes, -1e9, 1e9));
}

QString deviceTitle(const QJsonObject &record)
{
    return deviceTextOf(record.value(QLatin1String("name"))).value_or(QStringLiteral("设备"));
}

bool deviceOnline(const QJsonObject &record)
{
    // Only a real JSON true counts; a missing field, the number 1 or the text "true" all mean
    // offline.
    return record.value(QLatin1String("online")) == QJsonValue(true);
}

bool isThisDevice(const QJsonObject &record)
{
    return record.value(QLatin1String("isThisDevice")) == QJsonValue(true);
}

bool isChildDevice(const QJsonObject &record)
{
    // Any other kind, a missing one included, is treated as a parent's device.
    return record.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("child"));
}

QString deviceId(const QJsonObject &record)
{
    // An id that is not text gives an empty string.
    return record.value(QLatin1String("id")).toString();
}
