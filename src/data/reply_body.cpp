/*
 * Gathers a reply's bytes as they are signalled and gives up once the body is, or is announced to
 * be, over the ceiling for its status. Once m_tooLarge is set it stays set, and later signals have
 * no effect.
 */
#include "data/reply_body.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

ReplyBody::ReplyBody(QNetworkReply *reply, qint64 limit, qint64 errorLimit)
    : QObject(reply)
    , m_reply(reply)
    , m_limit(limit)
    , m_errorLimit(errorLimit)
{
    reply->setReadBufferSize(kChunkBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyBody::checkAnnounced);
    connect(reply, &QIODevice::readyRead, this, &ReplyBody::drain);
}

QByteArray ReplyBody::take()
{
    // Picks up bytes that arrived after the last readyRead was handled.
    drain();
    if (m_tooLarge)
        return {};
    return std::exchange(m_body, QByteArray());
}

qint64 ReplyBody::ceiling() const
{
    const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    // Without an HTTP status the ordinary limit applies.
    return status.isValid() && status.toInt() >= 400 ? m_errorLimit : m_limit;
}

void ReplyBody::checkAnnounced()
{
    if (!m_reply || m_tooLarge)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > ceiling())
        refuse();
}

void ReplyBody::drain()
{
    if (!m_reply || m_tooLarge)
        return;
    const qint64 limit = ceiling();
    while (m_reply->bytesAvailable() > 0) {
        const qint64 room = limit - m_body.size();
        // Compared before reading, so m_body never passes the limit: with a limit of 100 and 80
        // held, 30 waiting bytes exceed the room of 20 and are refused unread.
        if (m_reply->bytesAvailable() > room) {
            refuse();
            return;
        }
        m_body += m_reply->read(m_reply->bytesAvailable());
    }
}

void ReplyBody::refuse()
{
    // Set before abort(), which emits finished() synchronously: a handler that calls take() from
    // there must already see the refusal.
    m_tooLarge = true;
    m_body = QByteArray();
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}
