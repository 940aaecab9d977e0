/*
 * Resolves a cache's folder and network access on demand, with the ones set by a test taking
 * precedence.
 */
#include "core/cache_place.h"

#include "platform/platform.h"
#include "platform/standard_dirs.h"

#include <QCoreApplication>

QString CachePlace::folder()
{
    if (!m_testFolder.isEmpty())
        return m_testFolder;
    if (m_root.isEmpty()) {
        // A failure leaves m_root empty, so the next call tries again.
        try {
            m_root = Platform::standardDirs().applicationSupportDirectory() + QLatin1Char('/') + m_folderName;
        } catch (...) {
            return {};
        }
    }
    return m_root;
}

QNetworkAccessManager *CachePlace::network()
{
    if (m_testNetwork)
        return m_testNetwork;
    // The application owns the manager and deletes it; the QPointer then turns null. Without an
    // application the result is null.
    if (!m_network && QCoreApplication::instance())
        m_network = new QNetworkAccessManager(QCoreApplication::instance());
    return m_network;
}

void CachePlace::configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork)
{
    m_testFolder = testFolder;
    m_testNetwork = testNetwork;
    m_root.clear();
}
