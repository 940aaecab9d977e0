/*
 * Hands out the services held by the PluginRegistry singleton and fills in the library's own at
 * start-up. Each getter looks its service up afresh and passes the pointer through require(),
 * which turns a missing one into a PlatformError naming the plugin. registerLibraryPlugins() has
 * to run before standardDirs() is asked for, unless a folder service is registered already.
 */
#include "platform/platform.h"

#include "base/log.h"
#include "platform/platform_error.h"
#include "platform/plugin_registry.h"
#include "platform/system_standard_dirs.h"

#include <QDebug>

namespace {
template<typename Service>
Service &require(Service *service, PluginRegistry::Plugin plugin)
{
    if (!service)
        throw PlatformError(QStringLiteral("platform plugin not registered: %1").arg(PluginRegistry::nameOf(plugin)));
    return *service;
}

void logRegistrationFailure(PluginRegistry::Plugin plugin, const QString &reason)
{
    qCDebug(lcPlatform).noquote()
        << QStringLiteral("plugin registration failed: %1: %2").arg(PluginRegistry::nameOf(plugin), reason);
}
}  // namespace

PreferencesStore &Platform::preferences()
{
    return require(PluginRegistry::instance().preferences(), PluginRegistry::Plugin::Preferences);
}

SecureStore &Platform::secureStore()
{
    return require(PluginRegistry::instance().secureStore(), PluginRegistry::Plugin::SecureStorage);
}

StandardDirs &Platform::standardDirs()
{
    return require(PluginRegistry::instance().standardDirs(), PluginRegistry::Plugin::StandardDirectories);
}

AudioSession &Platform::audioSession()
{
    return require(PluginRegistry::instance().audioSession(), PluginRegistry::Plugin::AudioSession);
}

AudioPlayerFactory &Platform::audioPlayers()
{
    return require(PluginRegistry::instance().audioPlayers(), PluginRegistry::Plugin::AudioPlayer);
}

AudioRecorderFactory &Platform::recorders()
{
    return require(PluginRegistry::instance().recorders(), PluginRegistry::Plugin::Recorder);
}

TextToSpeechFactory &Platform::textToSpeech()
{
    return require(PluginRegistry::instance().textToSpeech(), PluginRegistry::Plugin::TextToSpeech);
}

void Platform::registerLibraryPlugins()
{
    PluginRegistry &registry = PluginRegistry::instance();

    // A service registered earlier is kept, so a test's own folders are neither replaced nor
    // checked.
    if (!registry.standardDirs()) {
        auto dirs = std::make_unique<SystemStandardDirs>();
        // The folders are made on demand; checking one now reports a broken
        // home folder at start rather than at the first save. The service is
        // registered anyway: its other folders may still work.
        try {
            (void)dirs->applicationSupportDirectory();
        } catch (const PlatformError &error) {
            // Only PlatformError is absorbed; any other exception leaves this function before the
            // service is registered.
            logRegistrationFailure(PluginRegistry::Plugin::StandardDirectories, error.message());
        }
        registry.registerStandardDirs(std::move(dirs));
    }

    // The library has no store of its own to put here. While none is registered, preferences()
    // throws at each call.
    if (!registry.preferences())
        logRegistrationFailure(PluginRegistry::Plugin::Preferences,
                               QStringLiteral("the host registered no preferences store"));
}
