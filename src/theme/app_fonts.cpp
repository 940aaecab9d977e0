#include "app_fonts.h"

#include "base/early_value.h"
#include "paint/text_style.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace {

struct Registration
{
    bool attempted = false;
    QString family;
    EarlyValue<int> reading;  // the font id, read on the thread pool
};

Registration &registration()
{
    static Registration r;
    return r;
}

// Registers the display face with the font database (thread-safe) and
// returns its id, or -1. Registered from the compiled-in bytes themselves:
// read from the resource path, the font would be copied into memory once for
// the registration and once more for the font engine (2 MiB each, before the
// first frame).
int addDisplayFont()
{
    const QResource resource(QString::fromLatin1(AppFonts::kDisplayFontResource));
    const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
                                ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                          resource.size())
                                : resource.uncompressedData();
    return data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
}

}  // namespace

void AppFonts::registerInBackground()
{
    Registration &r = registration();
    if (r.attempted || !r.reading.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    r.reading = EarlyValue<int>(&addDisplayFont);
}

bool AppFonts::ensureRegistered()
{
    Registration &r = registration();
    if (r.attempted)
        return !r.family.isEmpty();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    r.attempted = true;
    const int id = r.reading.isEmpty() ? addDisplayFont() : r.reading.take();
    if (id < 0)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    r.family = families.first();
    const QString name = QString::fromLatin1(kDisplayFamily);
    TextStyle::setFamilyAlias(name, r.family);
    // Also for code that builds a QFont("KuaiLe") by hand. (A substitute is
    // tried only after every family of a fallback list, so text styles resolve
    // the alias themselves instead.)
    QFont::insertSubstitution(name, r.family);
    return true;
}

QString AppFonts::displayFamily()
{
    return registration().family;
}
