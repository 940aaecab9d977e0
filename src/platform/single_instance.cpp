#include "platform/single_instance.h"

#include "platform/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {
const QByteArray kSingleInstanceShowRequest("show\n");
// Unix socket paths are limited to about 100 bytes.
constexpr int kSingleInstanceMaxSocketPath = 100;
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(std::move(folder)))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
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

bool SingleInstance::acquire()
{
    if (m_lock)
        return false;
    if (!PrivateFiles::makeFolder(m_folder))
        return false;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale while its holder runs; a dead holder's lock is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    PrivateFiles::restrict(lockPath());
    listen();
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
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
