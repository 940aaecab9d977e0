#pragma once

class PluginRegistry;

// Registers the host's platform plugins, one at a time and in this order:
// audio session, secure storage, text-to-speech, audio player, recorder,
// preferences. The last three media plugins have no implementation in this
// build yet and are registered as unavailable.
void registerGeneratedPlugins(PluginRegistry &registry);
