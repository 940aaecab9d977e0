#include "platform/single_instance.h"

#include "platform/private_files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
const QByteArray kSingleInstanceShowRequest("show\n");
// Unix socket paths are limited to about 100 bytes.
constexpr int kSingleInstanceMaxSocketPath = 100;
// Whether a running process holds the lock file: its holder keeps an
// exclusive flock on it, which ends with the holder.
bool singleInstanceLockHeld(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // lets a lock taken here go again
    return held;
#else
    Q_UNUSED(path);
    return true;
#endif
}
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(std::move(folder)))
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    releaseLock();
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/instance.lock");
}

QString SingleInstance::serverName() const
{
    // In the private data folder where the path fits; else a name derived
    // from the folder, which Qt places in the temporary folder.
    const QString inFolder = m_folder + QStringLiteral("/instance.socket");
    if (QFile::encodeName(inFolder).size() <= kSingleInstanceMaxSocketPath)
        return inFolder;
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(m_folder), QCryptographicHash::Sha256);
    return QStringLiteral("pelloria-") + QString::fromLatin1(digest.toHex().left(24));
}

SingleInstance::Acquired SingleInstance::acquire()
{
    if (holdsLock())
        return Acquired::running;
    m_problem.clear();
    if (!PrivateFiles::makeFolder(m_folder)) {
        m_problem = QStringLiteral("the folder cannot be made");
        return Acquired::notWritable;
    }
    const Acquired acquired = takeLock();
    if (acquired == Acquired::taken) {
        PrivateFiles::restrict(lockPath());
        listen();
    }
    return acquired;
}

bool SingleInstance::holdsLock() const
{
    return m_lockFd >= 0 || m_lock != nullptr;
}

void SingleInstance::releaseLock()
{
#ifdef Q_OS_UNIX
    if (m_lockFd >= 0)
        ::close(m_lockFd);
#endif
    m_lockFd = -1;
    m_lock.reset();
}

SingleInstance::Acquired SingleInstance::takeLock()
{
#ifdef Q_OS_UNIX
    if (const std::optional<Acquired> flocked = takeFlock())
        return *flocked;
#endif
    return takeLockFile();
}

#ifdef Q_OS_UNIX
// The lock is an exclusive flock on the lock file, held for as long as this
// copy runs: the system lets it go when the process ends, however it ends,
// so a dead copy's file is simply taken over. What the file says (the pid)
// is for people; nothing reads it back, so it is not synced to the disk,
// which could hold the start up for as long as the disk is busy. None where
// the file system has no flock.
std::optional<SingleInstance::Acquired> SingleInstance::takeFlock()
{
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // A copy may run from a folder that has since turned read-only.
        if (singleInstanceLockHeld(lockPath()))
            return Acquired::running;
        m_problem = error == EACCES || error == EPERM || error == EROFS
                        ? QStringLiteral("no permission to write the lock file")
                        : QStringLiteral("the lock file could not be made: ")
                              + QString::fromLocal8Bit(::strerror(error));
        return Acquired::notWritable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Acquired::running;
        return std::nullopt;
    }
    // A full disk shows here: nothing this copy would keep could be written.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), size_t(pid.size())) != pid.size()) {
        m_problem = QStringLiteral("the lock file could not be written: ") + QString::fromLocal8Bit(::strerror(errno));
        ::close(fd);
        return Acquired::notWritable;
    }
    m_lockFd = fd;
    return Acquired::taken;
}
#endif

// QLockFile's lock: a file made anew, left by a dead copy until replaced.
SingleInstance::Acquired SingleInstance::takeLockFile()
{
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Never stale while its holder runs; a dead holder's lock is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return Acquired::taken;
    }
    switch (lock->error()) {
    case QLockFile::PermissionError:
        m_problem = QStringLiteral("no permission to write the lock file");
        return Acquired::notWritable;
    case QLockFile::UnknownError:
        // What QLockFile reports when the file could be made but not written
        // (a full disk) or not made for another reason.
        m_problem = QStringLiteral("the lock file could not be written");
        return Acquired::notWritable;
    case QLockFile::LockFailedError:
    case QLockFile::NoError:
        break;
    }
    // Held, or so it seems: a dead copy's lock that could not be taken over
    // (a read-only folder), or one left broken (a disk that filled up while
    // it was written), looks the same. Only a live copy holds it locked.
    if (singleInstanceLockHeld(lockPath()))
        return Acquired::running;
    if (!canWrite())
        return Acquired::notWritable;
    // Nobody holds it and the folder can be written: a broken lock of a dead
    // copy, which QLockFile does not take over by itself.
    if (QFile::remove(lockPath()) && lock->tryLock(0)) {
        m_lock = std::move(lock);
        return Acquired::taken;
    }
    m_problem = QStringLiteral("the lock file of an earlier run cannot be replaced");
    return Acquired::notWritable;
}

bool SingleInstance::canWrite()
{
    QFile probe(m_folder + QStringLiteral("/instance.probe-") + QString::number(QCoreApplication::applicationPid()));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_problem = probe.errorString();
        return false;
    }
    const bool written = probe.write("x", 1) == 1 && probe.flush();
    if (!written)
        m_problem = probe.errorString();
    probe.close();
    probe.remove();
    return written;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    const QString name = serverName();
    // Only this user may reach the socket. In the data folder, the folder's
    // own mode (0700) sees to that. A name in the shared temporary folder
    // needs the socket itself restricted, which Qt does by making it in a
    // folder of its own and moving it out: a folder made and removed at
    // every start, which on some disks waits for the device.
    if (!QDir::isAbsolutePath(name))
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket left there belongs to a copy that died.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return;  // later launches then only learn that this copy runs
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->canReadLine() && socket->readLine(64) == kSingleInstanceShowRequest)
                    emit showRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askRunningToShow(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kSingleInstanceShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
