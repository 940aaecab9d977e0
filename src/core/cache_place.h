#pragma once

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

// Where a cache keeps its files and what it downloads with: a folder under the
// application support directory (or one a test installs) and the process's
// network access, made on first use.
class CachePlace
{
public:
    explicit CachePlace(QString folderName)
        : m_folderName(std::move(folderName))
    {}

    // Empty when the folder cannot be known (no standard directories).
    [[nodiscard]] QString folder();
    [[nodiscard]] QNetworkAccessManager *network();
    // The network access when it has been made (or installed by a test).
    [[nodiscard]] QNetworkAccessManager *networkIfMade() const { return m_testNetwork ? m_testNetwork : m_network; }
    // An empty testFolder and a null testNetwork restore the defaults; the
    // folder is resolved again from the standard directories installed then.
    void configureForTests(const QString &testFolder, QNetworkAccessManager *testNetwork);

private:
    QString m_folderName;
    QString m_root;  // resolved on first use
    QString m_testFolder;
    QPointer<QNetworkAccessManager> m_testNetwork;
    QPointer<QNetworkAccessManager> m_network;
};
