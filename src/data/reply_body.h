#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QNetworkReply;

// Collects a network reply's body as it arrives, up to a ceiling that depends
// on the reply's status: a reply that announces a longer body (Content-Length)
// or delivers one is aborted at once and its bytes dropped, so memory stays
// bounded whatever the server sends. The client buffers at most kChunkBytes
// ahead of this reader.
//
// Made right after the request is started; lives as a child of the reply.
class ReplyBody : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kChunkBytes = 256 * 1024;

    // limit: the ceiling for a reply below 400; errorLimit: for 400 and above.
    ReplyBody(QNetworkReply *reply, qint64 limit, qint64 errorLimit);

    // The reply exceeded its ceiling and was aborted.
    [[nodiscard]] bool tooLarge() const { return m_tooLarge; }
    // The whole body once the reply finished (reads what is left); empty after
    // tooLarge().
    [[nodiscard]] QByteArray take();

private:
    void checkAnnounced();
    void drain();
    [[nodiscard]] qint64 ceiling() const;
    void refuse();

    QPointer<QNetworkReply> m_reply;
    qint64 m_limit;
    qint64 m_errorLimit;
    QByteArray m_body;
    bool m_tooLarge = false;
};
