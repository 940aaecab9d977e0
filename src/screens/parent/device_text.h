#pragma once

#include "data/child.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// The texts the family's device pages make of a device record as the server
// lists it ("id", "name", "kind", "childId", "platform", "appVersion",
// "online", "lastSeenAt", "state", "todaySeconds", "isThisDevice").

// "家长设备 · 可切换家长模式", or the reserved child's nickname (else "孩子")
// followed by "的儿童设备".
[[nodiscard]] QString kindText(const QJsonObject &record, const QList<Child> &children);
// The last contact on this device's clock: "还没有上线", "刚刚在线",
// "N 分钟前在线", "N 小时前在线", or "M 月 D 日在线".
[[nodiscard]] QString ago(const QJsonValue &lastSeenAt);
// What the device is doing, with the nickname of the child using it in front
// (except in the parent area): "小米 正在讲故事 · 第 2 页", "家长模式", "空闲", …
[[nodiscard]] QString activityText(const QJsonObject &record, const QList<Child> &children);

// "Mac", "安卓", "iOS", an unknown value as it stands, nothing when absent.
[[nodiscard]] QString platformLabel(const QJsonObject &record);
// "todaySeconds" in whole minutes (absent counts as 0).
[[nodiscard]] int todayMinutes(const QJsonObject &record);
// The record's name, "设备" when it has none.
[[nodiscard]] QString deviceTitle(const QJsonObject &record);
// Only true counts.
[[nodiscard]] bool deviceOnline(const QJsonObject &record);
[[nodiscard]] bool isThisDevice(const QJsonObject &record);
[[nodiscard]] bool isChildDevice(const QJsonObject &record);
[[nodiscard]] QString deviceId(const QJsonObject &record);
