// The texts of the family's device pages made from a device record: kind,
// last contact, activity, system, minutes today.
#include "fake_clock.h"

#include "screens/parent/device_text.h"
#include "test_runner.h"

#include <QJsonObject>
#include <QTest>

namespace tst_device_text {

namespace {

// Two known children, c1 and c2. The rows use c9 for an id that matches nobody.
QList<Child> deviceTextChildren()
{
    Child mi;
    mi.id = QStringLiteral("c1");
    mi.nickname = QStringLiteral("小米");
    Child dou;
    dou.id = QStringLiteral("c2");
    dou.nickname = QStringLiteral("豆豆");
    return {mi, dou};
}

// The activity fields sit in a nested state object, while kind, platform and the flags are read
// from the top level of the record.
QJsonObject withState(const QJsonObject &state)
{
    return QJsonObject{{QStringLiteral("state"), state}};
}

}  // namespace

class TestDeviceText : public QObject
{
    Q_OBJECT

private slots:
    // Only the kind "child" gives a child's device: a parent record ignores its childId, and a
    // missing kind counts as parent. A child id that is absent or unknown falls back to the
    // general wording, so the text is never left without an owner.
    void kindOfDevice_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parent") << QJsonObject{{"kind", "parent"}, {"childId", "c1"}}
                                << QStringLiteral("家长设备 · 可切换家长模式");
        QTest::newRow("no kind") << QJsonObject{} << QStringLiteral("家长设备 · 可切换家长模式");
        QTest::newRow("known child") << QJsonObject{{"kind", "child"}, {"childId", "c2"}}
                                     << QStringLiteral("豆豆的儿童设备");
        QTest::newRow("unknown child") << QJsonObject{{"kind", "child"}, {"childId", "c9"}}
                                       << QStringLiteral("孩子的儿童设备");
        QTest::newRow("child, no id") << QJsonObject{{"kind", "child"}} << QStringLiteral("孩子的儿童设备");
    }
    void kindOfDevice()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, expected);
        QCOMPARE(kindText(record, deviceTextChildren()), expected);
    }

    void lastContact_data()
    {
        QTest::addColumn<QJsonValue>("lastSeenAt");
        QTest::addColumn<QString>("expected");
        const QDateTime now = Clock::instance().now();
        // Writes the moment the given seconds before now as UTC text without milliseconds. A
        // negative number gives a time in the future.
        auto back = [&](qint64 seconds) { return QJsonValue(now.addSecs(-seconds).toUTC().toString(Qt::ISODate)); };
        QTest::newRow("absent") << QJsonValue() << QStringLiteral("还没有上线");
        QTest::newRow("not a time") << QJsonValue(QStringLiteral("yesterday")) << QStringLiteral("还没有上线");
        // A number is not taken as a timestamp; only text that parses as a date counts as contact.
        QTest::newRow("a number") << QJsonValue(42) << QStringLiteral("还没有上线");
        QTest::newRow("now") << back(0) << QStringLiteral("刚刚在线");
        QTest::newRow("59 s") << back(59) << QStringLiteral("刚刚在线");
        // A device clock that runs ahead gives a time in the future, which counts as just now
        // instead of giving negative minutes.
        QTest::newRow("a minute ahead") << back(-60) << QStringLiteral("刚刚在线");
        QTest::newRow("an hour ahead") << back(-3600) << QStringLiteral("刚刚在线");
        // Units are cut off, not rounded: 3599 s are 59 full minutes, and the hours begin at
        // exactly 3600 s. In the same way 86340 s stay at 23 hours.
        QTest::newRow("59 min 59 s") << back(59 * 60 + 59) << QStringLiteral("59 分钟前在线");
        QTest::newRow("60 min") << back(3600) << QStringLiteral("1 小时前在线");
        QTest::newRow("23 h 59 min") << back(23 * 3600 + 59 * 60) << QStringLiteral("23 小时前在线");
        // From 24 hours on the text shows a date. With the clock at 2 March 09:30 this row expects
        // 3 月 1 日在线.
        const QDateTime dayBack = now.addSecs(-24 * 3600);
        QTest::newRow("24 h") << back(
            24 * 3600) << QStringLiteral("%1 月 %2 日在线").arg(dayBack.date().month()).arg(dayBack.date().day());
        // 150 s are two and a half minutes, shown as 2. The time is written with an offset of
        // eight hours and with milliseconds, so both have to be parsed for the difference to come
        // out right.
        QTest::newRow("with milliseconds and offset")
            << QJsonValue(now.addSecs(-150).toOffsetFromUtc(8 * 3600).toString(Qt::ISODateWithMs))
            << QStringLiteral("2 分钟前在线");
    }
    void lastContact()
    {
        QFETCH(QJsonValue, lastSeenAt);
        QFETCH(QString, expected);
        QCOMPARE(ago(lastSeenAt), expected);
    }

    void dateHasNoLeadingZeros()
    {
        FakeClock early(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
        // Month and day must appear as 2 and 5, not 02 and 05. The time is stored in UTC, so it
        // has to be turned back into local time first: nine hours east of Greenwich, 08:00 on the
        // 5th is still the 4th in UTC.
        const QString seen = QDateTime(QDate(2026, 2, 5), QTime(8, 0)).toUTC().toString(Qt::ISODate);
        QCOMPARE(ago(seen), QStringLiteral("2 月 5 日在线"));
    }

    void activity_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");
        // The full form is the child's name, a space, the activity, then the detail after a dot. A
        // part that is absent takes its separator with it, and a null detail counts as absent.
        QTest::newRow("story with detail and child")
            << withState({{"activity", "story"}, {"childId", "c1"}, {"detail", "第 2 页"}})
            << QStringLiteral("小米 正在讲故事 · 第 2 页");
        QTest::newRow("story, no detail, no child")
            << withState({{"activity", "story"}}) << QStringLiteral("正在讲故事");
        QTest::newRow("story, null detail")
            << withState({{"activity", "story"}, {"detail", QJsonValue()}}) << QStringLiteral("正在讲故事");
        QTest::newRow("reading") << withState({{"activity", "reading"}, {"childId", "c2"}})
                                 << QStringLiteral("豆豆 正在读绘本");
        QTest::newRow("shelf") << withState({{"activity", "shelf"}}) << QStringLiteral("在看书架");
        QTest::newRow("collection") << withState({{"activity", "collection"}}) << QStringLiteral("在看收集册");
        QTest::newRow("rest") << withState({{"activity", "rest"}, {"childId", "c1"}}) << QStringLiteral("小米 休息中");
        // Parent mode belongs to no child, so the name is dropped even though the id is known.
        QTest::newRow("parent hides the child")
            << withState({{"activity", "parent"}, {"childId", "c1"}}) << QStringLiteral("家长模式");
        QTest::newRow("home") << withState({{"activity", "home"}}) << QStringLiteral("在首页");
        // With an unknown id the name is left out altogether; kindText() puts a general word in
        // its place.
        QTest::newRow("unknown child") << withState({{"activity", "home"}, {"childId", "c9"}})
                                       << QStringLiteral("在首页");
        // An activity the code does not know reads as idle, the same as a record with no state at
        // all.
        QTest::newRow("other activity") << withState({{"activity", "dancing"}}) << QStringLiteral("空闲");
        QTest::newRow("no state") << QJsonObject{} << QStringLiteral("空闲");
    }
    void activity()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, expected);
        QCOMPARE(activityText(record, deviceTextChildren()), expected);
    }

    void platformAndMinutes_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("minutes");
        // Only full minutes count: 119 s give 1, and 59.9 s give 0.
        QTest::newRow("mac, 119 s") << QJsonObject{{"platform", "macOS"}, {"todaySeconds", 119}}
                                    << QStringLiteral("Mac") << 1;
        QTest::newRow("android, 59.9 s") << QJsonObject{{"platform", "android"}, {"todaySeconds", 59.9}}
                                         << QStringLiteral("安卓") << 0;
        QTest::newRow("iOS, 3600 s") << QJsonObject{{"platform", "iOS"}, {"todaySeconds", 3600}}
                                     << QStringLiteral("iOS") << 60;
        // A platform without a label of its own is shown exactly as recorded, and a missing number
        // of seconds is 0 minutes.
        QTest::newRow("other, absent") << QJsonObject{{"platform", "windows"}} << QStringLiteral("windows") << 0;
        // Seconds given as text are not parsed: "300" gives 0 and not 5.
        QTest::newRow("none, text seconds") << QJsonObject{{"todaySeconds", "300"}} << QString() << 0;
        // Converting a double this large to int is undefined in C++, so the value has to be
        // limited before the conversion; the result stops at 1000000000.
        QTest::newRow("huge seconds") << QJsonObject{{"todaySeconds", 1e300}} << QString() << 1000000000;
    }
    void platformAndMinutes()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, platform);
        QFETCH(int, minutes);
        QCOMPARE(platformLabel(record), platform);
        QCOMPARE(todayMinutes(record), minutes);
    }

    // The flags must be a JSON true. The text "true" and the number 1 count as false, and so does
    // a missing key.
    void flagsCountOnlyTrue()
    {
        QVERIFY(deviceOnline({{"online", true}}));
        QVERIFY(!deviceOnline({{"online", "true"}}));
        QVERIFY(!deviceOnline({{"online", 1}}));
        QVERIFY(isThisDevice({{"isThisDevice", true}}));
        QVERIFY(!isThisDevice({}));
        QCOMPARE(deviceTitle({}), QStringLiteral("设备"));
        QCOMPARE(deviceTitle({{"name", "客厅 iPad"}}), QStringLiteral("客厅 iPad"));
    }

private:
    // Created with the test object, so it is in place before lastContact_data() reads the current
    // time from Clock::instance(). Nothing advances it, so the times in the rows and the time
    // ago() sees agree exactly.
    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30))};
};

PELLORIA_GUILESS_TEST(TestDeviceText)

}  // namespace tst_device_text

#include "tst_device_text.moc"
