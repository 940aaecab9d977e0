#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running copy of the application per data folder. The first launch
// holds a lock file in the folder and listens for later launches; a later
// launch finds the lock held, asks the running copy to show its window and
// gives way.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: the application's data folder (made, 0700, when missing).
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or finds it held by a running copy. A lock left by a
    // copy that died is taken over. Call once.
    [[nodiscard]] bool acquire();
    // A later launch: asks the running copy to bring its window forward;
    // false when it could not be reached within timeoutMs.
    [[nodiscard]] bool askRunningToShow(int timeoutMs = 2000);
    // The folder's lock file.
    [[nodiscard]] QString lockPath() const;

signals:
    // A later launch asked this copy to bring its window forward.
    void showRequested();

private:
    [[nodiscard]] QString serverName() const;
    void listen();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
