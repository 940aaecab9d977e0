#include "platform/portal_accessibility_settings.h"

#if PELLORIA_HAS_DBUS

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPointer>
#include <QVariant>

#include <optional>

namespace {

// The portal wraps a value in one or two variants (Read answers a variant
// holding the variant of the value).
QVariant portalPlainValue(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> portalBool(const QVariant &wrapped)
{
    const QVariant value = portalPlainValue(wrapped);
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> portalDouble(const QVariant &wrapped)
{
    const QVariant value = portalPlainValue(wrapped);
    const int type = value.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::UInt)
        return std::nullopt;
    return value.toDouble();
}

// One key of the portal; none when there is no portal, the key is unknown
// or the answer does not come in time.
QVariant portalRead(QDBusConnection &bus, const char *key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(PortalAccessibilitySettings::kService),
                                                       QLatin1String(PortalAccessibilitySettings::kPath),
                                                       QLatin1String(PortalAccessibilitySettings::kInterface),
                                                       QStringLiteral("Read"));
    call << QLatin1String(PortalAccessibilitySettings::kNamespace) << QLatin1String(key);
    const QDBusMessage reply = bus.call(call, QDBus::Block, PortalAccessibilitySettings::kReplyTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

// Whether a session bus is there to connect to. Without one, asking for it
// would make libdbus start a bus of its own (X11 autolaunch) that outlives
// the application, only to find no portal on it.
bool portalSessionBusExists()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

PortalAccessibilitySettings::PortalAccessibilitySettings(QObject *parent)
    : AccessibilitySettings(parent)
{
    m_worker.setMaxThreadCount(1);
}

PortalAccessibilitySettings::~PortalAccessibilitySettings()
{
    m_worker.waitForDone();
}

void PortalAccessibilitySettings::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<PortalAccessibilitySettings> self(this);
    m_worker.start([self] {
        // The bus connection is shared by the process and may be made on any
        // thread; this object outlives the worker (its destructor waits).
        if (!portalSessionBusExists())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // Subscribed before reading, so that no change falls between the two.
        bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QStringLiteral("SettingChanged"), self.data(), SLOT(portalSettingChanged(QDBusMessage)));
        const std::optional<bool> animations = portalBool(portalRead(bus, kAnimationsKey));
        const std::optional<double> textScale = portalDouble(portalRead(bus, kTextScaleKey));
        QMetaObject::invokeMethod(
            self.data(),
            [self, animations, textScale] {
                if (self)
                    self->applyRead(animations, textScale);
            },
            Qt::QueuedConnection);
    });
}

void PortalAccessibilitySettings::applyRead(std::optional<bool> animations, std::optional<double> textScale)
{
    // A change signalled meanwhile is newer than the read.
    if (!m_animations)
        m_animations = animations;
    if (!m_textScale)
        m_textScale = textScale;
    setValues({.reduceMotion = !m_animations.value_or(true), .textScale = m_textScale.value_or(1.0)});
}

void PortalAccessibilitySettings::portalSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || arguments.at(0).toString() != QLatin1String(kNamespace))
        return;
    const QString key = arguments.at(1).toString();
    if (key == QLatin1String(kAnimationsKey)) {
        if (const std::optional<bool> on = portalBool(arguments.at(2)))
            m_animations = on;
    } else if (key == QLatin1String(kTextScaleKey)) {
        if (const std::optional<double> scale = portalDouble(arguments.at(2)))
            m_textScale = scale;
    } else {
        return;
    }
    setValues({.reduceMotion = !m_animations.value_or(true), .textScale = m_textScale.value_or(1.0)});
}

#endif
