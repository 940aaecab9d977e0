#pragma once

#include <QString>

// What this device tells the backend about itself, read from the running
// system once per process: the operating system's family name ("Linux",
// "macOS", "Windows", ...) and the computer's model as the firmware names it,
// or a plain description of the system when the firmware names none.
class SystemIdentity
{
public:
    SystemIdentity() = delete;

    [[nodiscard]] static QString platformName();
    [[nodiscard]] static QString deviceModel();

    // The model from a firmware product name: trimmed, control characters
    // dropped, at most 64 characters; empty for the placeholders vendors
    // leave in unbranded boards ("To be filled by O.E.M.", "System Product Name").
    [[nodiscard]] static QString modelFromFirmware(const QString &productName);
};
