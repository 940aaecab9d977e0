#include "config/release_config.h"

#include "base/log.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QHostAddress>
#include <QJsonValue>
#include <QUrl>

#include <cmath>
#include <limits>

#ifndef PELLORIA_DEFAULT_API_BASE_URL
#define PELLORIA_DEFAULT_API_BASE_URL ""
#endif

namespace {

// A failed key throws this; fromBytes() turns it into the defaults.
struct BadKey
{
};

bool present(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

void readBool(const QJsonObject &o, const char *key, bool &field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v))
        return;
    if (!v.isBool())
        throw BadKey{};
    field = v.toBool();
}

void readText(const QJsonObject &o, const char *key, QString &field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v))
        return;
    if (!v.isString())
        throw BadKey{};
    field = v.toString();
}

void readText(const QJsonObject &o, const char *key, std::optional<QString> &field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v))
        return;
    if (!v.isString())
        throw BadKey{};
    field = v.toString();
}

void readInt(const QJsonObject &o, const char *key, int &field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v))
        return;
    if (!v.isDouble())
        throw BadKey{};
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        throw BadKey{};
    field = static_cast<int>(d);
}

}  // namespace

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
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return defaults();
    const QJsonObject o = document.object();
    ReleaseConfig config;
    try {
        readBool(o, "portraitStoryEnabled", config.m_portraitStoryEnabled);
        readText(o, "quietHoursStart", config.m_quietHoursStart);
        readText(o, "quietHoursEnd", config.m_quietHoursEnd);
        readInt(o, "parentExtensionMinutes", config.m_parentExtensionMinutes);
        readText(o, "appFilingNumber", config.m_appFilingNumber);
        readText(o, "modelName", config.m_modelName);
        readText(o, "modelFilingNumber", config.m_modelFilingNumber);
        readText(o, "storageRegion", config.m_storageRegion);
        readText(o, "recordingRetention", config.m_recordingRetention);
        readBool(o, "confirmSkipForYoungerWhenConfident", config.m_confirmSkipForYoungerWhenConfident);
    } catch (const BadKey &) {
        return defaults();
    }
    config.m_apiBaseUrl = apiBaseUrl;
    return config;
}

ReleaseConfig ReleaseConfig::merge(const QJsonObject &server) const
{
    ReleaseConfig merged = *this;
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
    QDebugStateSaver saver(debug);
    debug.nospace() << "ReleaseConfig(api " << config.apiBaseUrl().value_or(QStringLiteral("none"))
                    << ", portrait " << config.portraitStoryEnabled() << ", extension "
                    << config.parentExtensionMinutes() << " min, filing "
                    << config.appFilingNumber().value_or(QStringLiteral("none")) << ')';
    return debug;
}
