#pragma once

#include <QString>

#include <optional>

// Picture values that arrive in data (server records, the stored state) name
// either an http(s) URL or a bare key of the application's own pictures
// ("night-wash", "seed-mystery"). Anything else is dropped, so data can never
// point the picture loaders at a file of its choosing.
class PictureName
{
public:
    // An http or https URL with a host.
    [[nodiscard]] static bool isRemote(const QString &value);
    // Letters, digits, "-" and "_" only, at least one.
    [[nodiscard]] static bool isAssetKey(const QString &value);
    [[nodiscard]] static bool isAcceptable(const QString &value) { return isRemote(value) || isAssetKey(value); }

    // The value when acceptable, else the empty text (no picture).
    [[nodiscard]] static QString sanitize(const QString &value);
    // The value when acceptable, else none.
    [[nodiscard]] static std::optional<QString> sanitize(const std::optional<QString> &value);
};
