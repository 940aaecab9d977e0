/*
 * Works out a platform name and a device model, each computed on the first call to its public
 * getter and held in a function-local static, so later calls touch neither Qt's system queries nor
 * the firmware files. The model falls back in steps: the cleaned firmware name, then Qt's
 * description of the system, then the platform name. That last step yields at least "unknown", so
 * the model is never empty.
 */
#include "platform/system_identity.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

namespace {

constexpr int kSystemModelMaxLength = 64;

QString systemPlatformName()
{
    const QString product = QSysInfo::productType();
    if (product == QLatin1String("macos") || product == QLatin1String("osx"))
        return QStringLiteral("macOS");
    if (product == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (product == QLatin1String("ios"))
        return QStringLiteral("iOS");
    if (product == QLatin1String("android"))
        return QStringLiteral("Android");
    // On Linux productType() gives the distribution, such as "ubuntu", which matches none of the
    // names above, so the family comes from the kernel.
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (kernel == QLatin1String("freebsd"))
        return QStringLiteral("FreeBSD");
    return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
}

QString readFirmwareProductName()
{
#if defined(Q_OS_LINUX)
    for (const char *path : {"/sys/class/dmi/id/product_name", "/sys/devices/virtual/dmi/id/product_name"}) {
        QFile file(QString::fromLatin1(path));
        // The first path that opens decides the result, even if its content later proves to be a
        // placeholder.
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.read(256));
    }
#endif
    return {};
}

QString systemDeviceModel()
{
    const QString model = SystemIdentity::modelFromFirmware(readFirmwareProductName());
    if (!model.isEmpty())
        return model;
    const QString pretty = QSysInfo::prettyProductName().left(kSystemModelMaxLength);
    return pretty.isEmpty() ? systemPlatformName() : pretty;
}

}  // namespace

QString SystemIdentity::platformName()
{
    static const QString name = systemPlatformName();
    return name;
}

QString SystemIdentity::deviceModel()
{
    static const QString model = systemDeviceModel();
    return model;
}

QString SystemIdentity::modelFromFirmware(const QString &productName)
{
    QString model;
    for (const QChar c : productName) {
        // This also drops the newline that ends the file's value. A tab is removed, not turned
        // into a space: "A\tB" becomes "AB".
        if (!c.isNonCharacter() && c.category() != QChar::Other_Control)
            model += c;
    }
    // Trimming comes first so that padding does not use up the 64 UTF-16 units.
    model = model.simplified().left(kSystemModelMaxLength);
    static const QStringList placeholders{
        QStringLiteral("To be filled by O.E.M."),
        QStringLiteral("System Product Name"),
        QStringLiteral("Default string"),
        QStringLiteral("Not Applicable"),
        QStringLiteral("None"),
        QStringLiteral("Unknown"),
    };
    // The whole name must match, in any case: "DEFAULT STRING" gives an empty result, while
    // "Default string 2" is kept.
    for (const QString &placeholder : placeholders) {
        if (model.compare(placeholder, Qt::CaseInsensitive) == 0)
            return {};
    }
    return model;
}
