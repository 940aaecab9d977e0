#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// Serves one body over HTTP on the loopback, as the backend serves narration:
// every request, whatever its path, gets the whole body with its length, then
// the connection closes.
//
//     LoopbackAudioServer server(waveBytes);
//     QVERIFY(server.listen(QHostAddress::LocalHost));
//     player.load(server.url(QStringLiteral("line.wav")));
class LoopbackAudioServer : public QTcpServer
{
public:
    explicit LoopbackAudioServer(QByteArray body, QByteArray type = QByteArrayLiteral("audio/x-wav"))
        : m_body(std::move(body))
        , m_type(std::move(type))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    [[nodiscard]] QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
    }
    // Requests answered so far.
    [[nodiscard]] int answered() const { return m_answered; }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        m_requests.remove(socket);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_type
                      + "\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(m_body);
        socket->disconnectFromHost();
        ++m_answered;
    }

    QByteArray m_body;
    QByteArray m_type;
    QHash<QTcpSocket *, QByteArray> m_requests;
    int m_answered = 0;
};
