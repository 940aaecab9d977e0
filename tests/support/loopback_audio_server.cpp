#include "loopback_audio_server.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <future>
#include <memory>

namespace {
// Runs work on the server's thread and waits for it there to have run.
void loopbackServerRun(QObject *home, const std::function<void()> &work)
{
    std::promise<void> done;
    QMetaObject::invokeMethod(
        home,
        [&work, &done] {
            work();
            done.set_value();
        },
        Qt::QueuedConnection);
    done.get_future().wait();
}

void loopbackServerAnswer(QTcpSocket *socket, QByteArray &request, const QByteArray &body, const QByteArray &type)
{
    request += socket->readAll();
    if (!request.contains("\r\n\r\n"))
        return;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n");
    socket->write(body);
    socket->disconnectFromHost();
}
}  // namespace

LoopbackAudioServer::LoopbackAudioServer(QByteArray body, QByteArray type)
    : m_body(std::move(body))
    , m_type(std::move(type))
    , m_home(new QObject)
{
    m_thread.setObjectName(QStringLiteral("loopback audio server"));
    m_home->moveToThread(&m_thread);
    m_thread.start();
}

LoopbackAudioServer::~LoopbackAudioServer()
{
    QObject *home = m_home;
    loopbackServerRun(home, [home] { delete home; });  // the server and its sockets with it
    m_thread.quit();
    m_thread.wait();
}

bool LoopbackAudioServer::listen(const QHostAddress &address)
{
    bool listening = false;
    loopbackServerRun(m_home, [this, &address, &listening] {
        auto *server = new QTcpServer(m_home);
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    loopbackServerAnswer(socket, *request, m_body, m_type);
                });
            }
        });
        listening = server->listen(address);
        m_port = server->serverPort();
    });
    return listening;
}

QString LoopbackAudioServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}
