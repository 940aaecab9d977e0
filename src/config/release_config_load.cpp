// ReleaseConfig: the asynchronous start-up read. Kept apart from the parsing
// so the parsing compiles without coroutine support (the fuzz build).
#include "config/release_config.h"

QCoro::Task<ReleaseConfig> ReleaseConfig::load()
{
    co_return loadFrom(assetPath(), defaultApiBaseUrl());
}
