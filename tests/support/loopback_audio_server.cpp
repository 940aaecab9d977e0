/*
 * Runs a small HTTP server on its own thread: listen() starts the thread and blocks until run()
 * has tried to bind and handed back the port, after which the thread's event loop answers
 * requests. The address is written before the thread starts and the body never changes, so neither
 * needs a lock. url() is meaningful only after listen() has succeeded.
 */
#include "loopback_audio_server.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

LoopbackAudioServer::LoopbackAudioServer(QByteArray body, QByteArray type)
    : m_body(std::move(body))
    , m_type(std::move(type))
{
    setObjectName(QStringLiteral("loopback audio server"));
}

LoopbackAudioServer::~LoopbackAudioServer()
{
    // Ends exec() and waits for run() to return, since the thread reads members that are about to
    // go.
    quit();
    wait();
}

bool LoopbackAudioServer::listen(const QHostAddress &address)
{
    m_address = address;
    start();
    m_port = m_listening.get_future().get();
    return m_port != 0;
}

QString LoopbackAudioServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

void LoopbackAudioServer::run()
{
    // The server and its sockets are made, used and let go of on this thread.
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                // A request can arrive in pieces, so they are gathered until the blank line that
                // ends the headers.
                if (!request->contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_type + "\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
                socket->write(m_body);
                // Closes only after the pending bytes are written, so the body is not cut short.
                socket->disconnectFromHost();
            });
        }
    });
    const bool listening = server.listen(m_address);
    // Set on failure too, or listen() would block forever.
    m_listening.set_value(listening ? server.serverPort() : 0);
    if (listening)
        exec();
}
