#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QThread>

#include <future>

// Serves one body over HTTP on the loopback, as the backend serves narration:
// every request, whatever its path, gets the whole body with its length, then
// the connection closes. It answers from a thread of its own, as a real server
// is another machine: a UI thread that a player holds up never holds up the
// server that player waits for.
//
//     LoopbackAudioServer server(waveBytes);
//     QVERIFY(server.listen(QHostAddress::LocalHost));
//     player.load(server.url(QStringLiteral("line.wav")));
class LoopbackAudioServer : private QThread
{
public:
    explicit LoopbackAudioServer(QByteArray body, QByteArray type = QByteArrayLiteral("audio/x-wav"));
    ~LoopbackAudioServer() override;

    // Listens on a free port of the address (once); false when it cannot.
    bool listen(const QHostAddress &address);
    [[nodiscard]] QString url(const QString &path) const;

private:
    void run() override;

    const QByteArray m_body;
    const QByteArray m_type;
    QHostAddress m_address;
    std::promise<quint16> m_listening;  // the port, 0 when it could not listen
    quint16 m_port = 0;
};
