#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

// One running copy of the application per data folder. The first launch
// holds a lock file in the folder and listens for later launches; a later
// launch finds the lock held, asks the running copy to show its window and
// gives way. A folder that cannot be written (read-only, full, not ours) is
// told apart from one held by a running copy: nothing in it is touched.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: the application's data folder (made, 0700, when missing).
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Acquired {
        taken,        // this copy runs
        running,      // another copy holds the lock: give way to it
        notWritable,  // the folder cannot be written: nothing can be kept
    };
    // Takes the lock, or finds it held by a running copy. A lock left by a
    // copy that died is taken over. After notWritable it may be called again
    // (the user freed the folder); after taken, it answers running.
    [[nodiscard]] Acquired acquire();
    // Why the folder could not be written (for the log), after notWritable.
    [[nodiscard]] QString problem() const { return m_problem; }
    [[nodiscard]] QString folder() const { return m_folder; }
    // A later launch: asks the running copy to bring its window forward;
    // false when it could not be reached within timeoutMs.
    [[nodiscard]] bool askRunningToShow(int timeoutMs = 2000);
    // The folder's lock file.
    [[nodiscard]] QString lockPath() const;
    // Where a later launch reaches this copy: the socket's path in the data
    // folder, or a name Qt places in the temporary folder.
    [[nodiscard]] QString serverName() const;

signals:
    // A later launch asked this copy to bring its window forward.
    void showRequested();

private:
    void listen();
    [[nodiscard]] bool holdsLock() const;
    // Takes the folder's lock file, or finds it held (running) or the folder
    // unwritable (notWritable, with m_problem).
    [[nodiscard]] Acquired takeLock();
    [[nodiscard]] std::optional<Acquired> takeFlock();
    [[nodiscard]] Acquired takeLockFile();
    void releaseLock();

    // Whether a small file can be written in the folder (and removed again).
    [[nodiscard]] bool canWrite();

    QString m_folder;
    QString m_problem;
    int m_lockFd = -1;                  // the lock file held with flock
    std::unique_ptr<QLockFile> m_lock;  // where the file system has no flock
    QLocalServer *m_server = nullptr;
};
