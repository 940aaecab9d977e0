#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The release configuration: read once at start from the compiled-in asset
// ":/assets/config/release.json", later overlaid with the server's
// configuration (merge). Immutable; merge() gives a new instance.
//
// The asset only exists in builds configured with PELLORIA_API_BASE_URL. When
// it can be read, apiBaseUrl() is that build setting and the application
// talks to the backend; when it cannot, apiBaseUrl() is none: demo mode.
class ReleaseConfig
{
public:
    // Same as defaults().
    ReleaseConfig() = default;
    // The table's defaults, without an API base URL.
    [[nodiscard]] static ReleaseConfig defaults();

    // Reads the compiled-in asset. Never fails: any failure gives defaults().
    [[nodiscard]] static QCoro::Task<ReleaseConfig> load();
    // load() without the coroutine, from any file or resource path.
    [[nodiscard]] static ReleaseConfig loadFrom(const QString &path, const QString &apiBaseUrl);
    // The asset's bytes: a JSON object whose known keys, when present and not
    // null, must have their field's type (a number with a fraction is not an
    // integer). Anything else gives defaults(). An empty apiBaseUrl also gives
    // defaults(): there is no backend to talk to; so does one that
    // isAcceptableApiBaseUrl() refuses (logged as a warning), since the
    // sign-in token must never travel in the clear.
    [[nodiscard]] static ReleaseConfig fromBytes(const QByteArray &bytes, const QString &apiBaseUrl);

    // The build setting PELLORIA_API_BASE_URL (empty in the default build).
    [[nodiscard]] static QString defaultApiBaseUrl();
    // https with a host, or http to the loopback host (local test servers).
    [[nodiscard]] static bool isAcceptableApiBaseUrl(const QString &url);
    // Where load() reads the asset.
    [[nodiscard]] static QString assetPath();

    // The server's configuration (GET /config) replaces portraitStoryEnabled,
    // appFilingNumber, modelName, modelFilingNumber, storageRegion and
    // recordingRetention where it holds a non-null value of the field's type;
    // a value of another type is ignored. Nothing else changes.
    [[nodiscard]] ReleaseConfig merge(const QJsonObject &server) const;

    [[nodiscard]] const std::optional<QString> &apiBaseUrl() const { return m_apiBaseUrl; }
    [[nodiscard]] bool portraitStoryEnabled() const { return m_portraitStoryEnabled; }
    [[nodiscard]] const QString &quietHoursStart() const { return m_quietHoursStart; }
    [[nodiscard]] const QString &quietHoursEnd() const { return m_quietHoursEnd; }
    [[nodiscard]] int parentExtensionMinutes() const { return m_parentExtensionMinutes; }
    [[nodiscard]] const std::optional<QString> &appFilingNumber() const { return m_appFilingNumber; }
    [[nodiscard]] const std::optional<QString> &modelName() const { return m_modelName; }
    [[nodiscard]] const std::optional<QString> &modelFilingNumber() const { return m_modelFilingNumber; }
    [[nodiscard]] const std::optional<QString> &storageRegion() const { return m_storageRegion; }
    [[nodiscard]] const std::optional<QString> &recordingRetention() const { return m_recordingRetention; }
    [[nodiscard]] bool confirmSkipForYoungerWhenConfident() const { return m_confirmSkipForYoungerWhenConfident; }

    bool operator==(const ReleaseConfig &) const = default;

private:
    std::optional<QString> m_apiBaseUrl;
    bool m_portraitStoryEnabled = true;
    QString m_quietHoursStart = QStringLiteral("21:00");
    QString m_quietHoursEnd = QStringLiteral("07:00");
    int m_parentExtensionMinutes = 15;
    std::optional<QString> m_appFilingNumber;
    std::optional<QString> m_modelName;
    std::optional<QString> m_modelFilingNumber;
    std::optional<QString> m_storageRegion;
    std::optional<QString> m_recordingRetention;
    bool m_confirmSkipForYoungerWhenConfident = true;
};

QDebug operator<<(QDebug debug, const ReleaseConfig &config);
