#include "app_fonts.h"

#include "ui/paint/text_style.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

struct Registration
{
    bool attempted = false;
    QString family;
};

Registration &registration()
{
    static Registration r;
    return r;
}

} // namespace

bool AppFonts::ensureRegistered()
{
    Registration &r = registration();
    if (r.attempted)
        return !r.family.isEmpty();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    r.attempted = true;
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kDisplayFontResource));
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
