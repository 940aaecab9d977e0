/*
 * Checks that the desktop's reduced-motion and text-size settings reach the widgets. A fake portal
 * object is put on the session bus under the name real portals use; the reader from makeDesktop()
 * asks it for values and hears its signals, and MediaScope hands the result to widgets below an
 * attached root. The bus tests export the object before claiming the name, and give both back
 * before the object dies. MediaScope's platform values are static, so they outlive a test and are
 * reset after each one. Without D-Bus support only the text-scale table is compiled.
 */
#include "app/vellowen_app.h"
#include "platform/accessibility_settings.h"
#include "test_runner.h"
#include "ui/layout.h"
#include "ui/media_scope.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QTest>
#include <QVariant>
#include <QWidget>

#if PELLORIA_HAS_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

#include <cmath>
#include <limits>
#include <memory>

namespace tst_platform_accessibility {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kDesktopInterface = QStringLiteral("org.gnome.desktop.interface");
}  // namespace

#if PELLORIA_HAS_DBUS
// The desktop's settings portal as the session bus offers it: Read answers
// a variant holding the value's variant, or an error for a key it lacks;
// change() emits SettingChanged.
class FakeSettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> values;  // keys of org.gnome.desktop.interface
    int reads = 0;

    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        // Only the desktop's own namespace is stored, but the signal below goes out for whatever
        // namespace was given. This lets a test send a foreign change without altering what Read
        // answers.
        if (nameSpace == kDesktopInterface)
            values.insert(key, value);
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kPortalInterface,
                                                         QStringLiteral("SettingChanged"));
        // The signal wraps the value in one variant, while Read answers with two, so the reader
        // has to unwrap each form in its own way.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection::sessionBus().send(signal);
    }

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        // Counted before the lookup, so refused reads count too;
        // aPortalWithoutTheKeysLeavesTheDefaults relies on that.
        ++reads;
        if (nameSpace != kDesktopInterface || !values.contains(key)) {
            // Sending the error marks the reply as delayed, so the empty value returned next does
            // not go out as a second answer.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // The return type is the outer variant and the QDBusVariant inside it the second: a scale
        // of 1.25 travels as variant(variant(1.25)).
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(key))));
    }
};
#endif

class TestPlatformAccessibility : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this after each test function and each data row, also after a failed one. The
    // reader a test followed was local to it and is gone by now.
    void cleanup()
    {
        MediaScope::followPlatform(nullptr);
        MediaScope::setPlatformReduceMotion(false);
        MediaScope::setPlatformTextScale(1.0);
    }

    void textScalesTheLayoutCanUse_data()
    {
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("used");
        QTest::newRow("larger") << 1.5 << 1.5;
        QTest::newRow("smaller") << 0.8 << 0.8;
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -2.0 << 1.0;
        // NaN compares false with everything, so a check such as "value <= 0" alone would let it
        // through.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
    }
    void textScalesTheLayoutCanUse()
    {
        QFETCH(double, reported);
        QFETCH(double, used);
        QCOMPARE(AccessibilitySettings::saneTextScale(reported), used);
    }

#if PELLORIA_HAS_DBUS
    void followsTheDesktopPortal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        FakeSettingsPortal portal;
        portal.values = {{QStringLiteral("enable-animations"), false}, {QStringLiteral("text-scaling-factor"), 1.25}};
        // Exported before the name is claimed, so that whoever sees the service also finds the
        // object. Read is callable as a slot; change() is a plain method and stays off the bus.
        QVERIFY(bus.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots));
        // Claiming fails where a desktop's own portal runs. The guard does not exist yet, so the
        // object is unregistered by hand before the skip leaves the function.
        if (!bus.registerService(kPortalService)) {
            bus.unregisterObject(kPortalPath);
            QSKIP("another settings portal owns the name on this bus");
        }
        // Declared after portal and so run before its destruction, also when a failed check
        // returns early.
        const auto release = qScopeGuard([&bus] {
            bus.unregisterService(kPortalService);
            bus.unregisterObject(kPortalPath);
        });

        // The whole application below the root's clamp.
        QWidget root;
        MediaScope::attach(&root)->setMaxTextScale(VellowenApp::kMaxTextScale);
        auto *screen = new QWidget(&root);

        const std::unique_ptr<AccessibilitySettings> settings = AccessibilitySettings::makeDesktop();
        MediaScope::followPlatform(settings.get());
        // The answer comes over the bus, so the event loop must turn first. "enable-animations" is
        // the inverse of reduced motion: false turns it on. The scale is then compared without
        // another wait, as both values are expected together.
        QTRY_VERIFY(reduceMotion(screen));
        QCOMPARE(MediaScope::of(screen).textScale, 1.25);

        // Changes while running, the text scale no larger than 2.0 below the root.
        portal.change(kDesktopInterface, QStringLiteral("text-scaling-factor"), 3.0);
        // The platform value itself stays at 3.0; the limit applies only to what widgets below the
        // root see.
        QTRY_COMPARE(MediaScope::platformTextScale(), 3.0);
        QCOMPARE(MediaScope::of(screen).textScale, 2.0);
        portal.change(kDesktopInterface, QStringLiteral("text-scaling-factor"), 0.8);
        QTRY_COMPARE(MediaScope::of(screen).textScale, 0.8);
        portal.change(kDesktopInterface, QStringLiteral("enable-animations"), true);
        QTRY_VERIFY(!reduceMotion(screen));

        // Another namespace's key of the same name, and a value of the wrong type, change nothing.
        portal.change(QStringLiteral("org.example.other"), QStringLiteral("enable-animations"), false);
        portal.change(kDesktopInterface, QStringLiteral("text-scaling-factor"), QStringLiteral("big"));
        // Sent last as a marker: D-Bus keeps one sender's messages in order, so "big" was
        // delivered before this takes effect, and the scale can be compared at once.
        portal.change(kDesktopInterface, QStringLiteral("enable-animations"), false);
        QTRY_VERIFY(reduceMotion(screen));
        QCOMPARE(MediaScope::of(screen).textScale, 0.8);
    }

    void aPortalWithoutTheKeysLeavesTheDefaults()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        FakeSettingsPortal portal;
        QVERIFY(bus.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots));
        if (!bus.registerService(kPortalService)) {
            bus.unregisterObject(kPortalPath);
            QSKIP("another settings portal owns the name on this bus");
        }
        const auto release = qScopeGuard([&bus] {
            bus.unregisterService(kPortalService);
            bus.unregisterObject(kPortalPath);
        });
        // Both differ from the defaults, so the checks below can pass only if following a platform
        // resets them.
        MediaScope::setPlatformReduceMotion(true);
        MediaScope::setPlatformTextScale(1.7);
        const std::unique_ptr<AccessibilitySettings> settings = AccessibilitySettings::makeDesktop();
        MediaScope::followPlatform(settings.get());
        // Until the platform answers, and after it answered nothing: the defaults.
        QVERIFY(!MediaScope::platformReduceMotion());
        QCOMPARE(MediaScope::platformTextScale(), 1.0);
        // The count rises when a request arrives, before its error reply is back at the reader;
        // hence the extra turn of the event loop.
        QTRY_COMPARE(portal.reads, 2);
        QCoreApplication::processEvents();
        QCOMPARE(settings->values(), AccessibilitySettings::Values{});
    }

    void noPortalNoWait()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // A missing bus is no reason to skip here, since it too means no portal. It is tested
        // first because interface() is null without a connection.
        if (bus.isConnected() && bus.interface()->isServiceRegistered(kPortalService))
            QSKIP("this bus has a settings portal");
        // The worker's read fails at once; the reader goes without waiting.
        auto settings = AccessibilitySettings::makeDesktop();
        MediaScope::followPlatform(settings.get());
        // Destroyed while MediaScope still follows it, and before the event loop could hand over
        // an answer. The turn below would bring out a late delivery to the dead reader.
        settings.reset();
        QCoreApplication::processEvents();
        QVERIFY(!MediaScope::platformReduceMotion());
        QCOMPARE(MediaScope::platformTextScale(), 1.0);
    }
#endif
};

PELLORIA_TEST(TestPlatformAccessibility)

}  // namespace tst_platform_accessibility

#include "tst_platform_accessibility.moc"
