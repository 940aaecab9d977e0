/*
 * Creates the three folders up front and aborts the test when no temporary root can be had.
 */
#include "temp_standard_dirs.h"

#include <QDir>

TempStandardDirs::TempStandardDirs()
{
    if (!m_root.isValid())
        qFatal("cannot create a temporary folder for the test: %s", qPrintable(m_root.errorString()));
    QDir root(m_root.path());
    for (const char *folder : {"tmp", "support", "documents"})
        root.mkpath(QLatin1String(folder));
}
