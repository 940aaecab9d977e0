/*
 * Builds the configuration in two stages with different strictness. loadFrom() passes a file's
 * bytes to fromBytes(), which checks the base URL, then the JSON, then the type of each known key,
 * and returns plain defaults at the first failure, so a half-read configuration does not get out.
 * merge() later lays server values over a copy and judges each field on its own, so one bad value
 * leaves the others in effect.
 */
#include "config/release_config.h"

#include "base/json_reader.h"
#include "base/log.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#ifndef PELLORIA_DEFAULT_API_BASE_URL
#define PELLORIA_DEFAULT_API_BASE_URL ""
#endif

ReleaseConfig ReleaseConfig::defaults()
{
    return ReleaseConfig();
}

QString ReleaseConfig::defaultApiBaseUrl()
{
    return QStringLiteral(PELLORIA_DEFAULT_API_BASE_URL);
}

bool ReleaseConfig::isAcceptableApiBaseUrl(const QString &url)
{
    // Strict parsing rejects malformed text that the tolerant mode would try to repair. The host
    // test then drops what parses but names no server, such as a bare path.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // This parses a literal address and looks no name up, so over http a host name other than
    // localhost gives a null address and is refused.
    const QHostAddress address(parsed.host());
    return !address.isNull() && address.isLoopback();
}

QString ReleaseConfig::assetPath()
{
    return QStringLiteral(":/assets/config/release.json");
}

ReleaseConfig ReleaseConfig::loadFrom(const QString &path, const QString &apiBaseUrl)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return defaults();
    return fromBytes(file.readAll(), apiBaseUrl);
}

ReleaseConfig ReleaseConfig::fromBytes(const QByteArray &bytes, const QString &apiBaseUrl)
{
    if (apiBaseUrl.isEmpty())
        return defaults();
    if (!isAcceptableApiBaseUrl(apiBaseUrl)) {
        qCWarning(lcConfig, "release configuration: refusing API base URL %s (https, or http to loopback only)",
                  qPrintable(apiBaseUrl));
        return defaults();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: a list at the top level also ends in defaults.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return defaults();
    ReleaseConfig config;
    try {
        // A key of the wrong type makes the whole file count as unreadable.
        const JsonReader r(document.object(), "release configuration");
        // The field's current value doubles as the fallback, which keeps the default values in one
        // place, the member initialisers in the header.
        config.m_portraitStoryEnabled = r.boolean("portraitStoryEnabled", config.m_portraitStoryEnabled);
        config.m_quietHoursStart = r.string("quietHoursStart", config.m_quietHoursStart);
        config.m_quietHoursEnd = r.string("quietHoursEnd", config.m_quietHoursEnd);
        // A value of 20 replaces the default 15, while 7.5 throws and discards the fields already
        // read as well.
        config.m_parentExtensionMinutes = r.integer("parentExtensionMinutes", config.m_parentExtensionMinutes);
        config.m_appFilingNumber = r.optionalString("appFilingNumber");
        config.m_modelName = r.optionalString("modelName");
        config.m_modelFilingNumber = r.optionalString("modelFilingNumber");
        config.m_storageRegion = r.optionalString("storageRegion");
        config.m_recordingRetention = r.optionalString("recordingRetention");
        config.m_confirmSkipForYoungerWhenConfident = r.boolean("confirmSkipForYoungerWhenConfident",
                                                                config.m_confirmSkipForYoungerWhenConfident);
    } catch (const JsonReadError &) {
        return defaults();
    }
    // Set only after every key has been read, so the early returns carry no URL and its presence
    // marks a successful read.
    config.m_apiBaseUrl = apiBaseUrl;
    return config;
}

ReleaseConfig ReleaseConfig::merge(const QJsonObject &server) const
{
    ReleaseConfig merged = *this;
    // A null or a value of another type leaves the field as it was, so the server can replace a
    // text but not clear it back to none.
    auto text = [&server](const char *key, std::optional<QString> &field) {
        const QJsonValue v = server.value(QLatin1String(key));
        if (v.isString())
            field = v.toString();
    };
    if (const QJsonValue v = server.value(QLatin1String("portraitStoryEnabled")); v.isBool())
        merged.m_portraitStoryEnabled = v.toBool();
    text("appFilingNumber", merged.m_appFilingNumber);
    text("modelName", merged.m_modelName);
    text("modelFilingNumber", merged.m_modelFilingNumber);
    text("storageRegion", merged.m_storageRegion);
    text("recordingRetention", merged.m_recordingRetention);
    return merged;
}

QDebug operator<<(QDebug debug, const ReleaseConfig &config)
{
    // Puts the caller's stream settings back on return; otherwise nospace() would also apply to
    // what is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ReleaseConfig(api " << config.apiBaseUrl().value_or(QStringLiteral("none")) << ", portrait "
                    << config.portraitStoryEnabled() << ", extension " << config.parentExtensionMinutes()
                    << " min, filing " << config.appFilingNumber().value_or(QStringLiteral("none")) << ')';
    return debug;
}
