/*
 * Answers chapter polls and serves the sound behind them, both computed on the spot from the
 * request and the public fields. A chapter ask passes the token check, is logged in asks and
 * counted per session and chapter, and gets the ready chapter once makingPolls is used up. Its
 * audioUrl points at the media route, which returns the same tone for any id, so no chapter is
 * stored. The handlers capture this, so the object has to outlive the requests the family's server
 * handles.
 */
#include "fake_listen_server.h"

#include "base/clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <cmath>

FakeListenServer::FakeListenServer(FakeFamilyBackend &family)
    : m_family(family)
{
    installRoutes();
}

QList<FakeListenServer::Ask> FakeListenServer::asksFor(int seq) const
{
    QList<Ask> found;
    for (const Ask &ask : asks) {
        if (ask.seq == seq)
            found << ask;
    }
    return found;
}

QString FakeListenServer::titleOf(int seq)
{
    return QStringLiteral("第%1章 小狐狸的夜路").arg(seq);
}

QString FakeListenServer::textOf(int seq, const std::optional<QString> &choice)
{
    QString text = choice ? QStringLiteral("小狐狸决定%1。").arg(*choice) : QString();
    text += QStringLiteral("月亮照着第%1段小路，小狐狸轻轻往前走。").arg(seq);
    return text;
}

QString FakeListenServer::audioUrlOf(const QString &session, int seq) const
{
    return m_family.baseUrl() + QStringLiteral("/media/listen-%1-%2").arg(session).arg(seq);
}

QByteArray FakeListenServer::wave(int ms)
{
    constexpr int rate = 16000;
    // Sixteen samples per millisecond, two bytes each: 4000 ms gives 64000 samples and 128044
    // bytes with the header. A negative ms counts as 0. The product is an int, so ms must not
    // exceed 134217.
    const int samples = rate * std::max(0, ms) / 1000;
    QByteArray data(44 + samples * 2, '\0');
    char *out = data.data();
    auto put32 = [&](int at, quint32 value) { qToLittleEndian<quint32>(value, out + at); };
    auto put16 = [&](int at, quint16 value) { qToLittleEndian<quint16>(value, out + at); };
    memcpy(out, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    put32(4, quint32(36 + samples * 2));
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(out + 36, "data", 4);
    put32(40, quint32(samples * 2));
    for (int i = 0; i < samples; ++i) {
        // Two notes a half second each, fading in and out within each note.
        const double t = double(i) / rate;
        const double note = std::fmod(t, 1.0) < 0.5 ? 440.0 : 330.0;
        const double within = std::fmod(t, 0.5) / 0.5;
        // Zero at both ends of each half second, so the pitch changes in silence and does not
        // click.
        const double envelope = std::sin(M_PI * within);
        const auto sample = qint16(2500.0 * envelope * std::sin(2.0 * M_PI * note * t));
        qToLittleEndian<qint16>(sample, out + 44 + i * 2);
    }
    return data;
}

void FakeListenServer::installRoutes()
{
    FakeBackend &server = m_family.server();
    server.route("POST", QStringLiteral("/listen/sessions/{id}/chapters/{seq}"), [this](const FakeRequest &request) {
        if (!m_family.isAccepted(FakeFamilyBackend::bearerOf(request)))
            return FakeFamilyBackend::unauthorised();
        const QString session = request.params.value(QStringLiteral("id"));
        const int seq = request.params.value(QStringLiteral("seq")).toInt();
        const QJsonValue choiceValue = request.json().toObject().value(QLatin1String("choice"));
        const std::optional<QString> choice = choiceValue.isString() ? std::optional<QString>(choiceValue.toString())
                                                                     : std::nullopt;
        asks.append({session, seq, choice, Clock::instance().monotonicMs()});
        // Counts up on each accepted ask. With makingPolls at 2, the asks that find 0 and 1 get
        // "making"; the third finds 2 and gets the chapter, as do later ones.
        int &polls = m_polls[session + QLatin1Char('/') + QString::number(seq)];
        if (polls++ < makingPolls)
            return FakeReply::json(QJsonObject{{QStringLiteral("stage"), QStringLiteral("making")}});
        const QString text = textOf(seq, choice);
        QJsonArray timings;
        const qsizetype length = text.size();
        // Dividing by length + 1 ends the last character before the sound does: 19 characters in
        // 4000 ms give 200, 400 and so on up to 3800.
        for (qsizetype i = 0; i < length; ++i)
            timings.append(int(audioMs * (i + 1) / (length + 1)));
        const QString picture = pictures.isEmpty() ? QString() : pictures.at((seq - 1) % pictures.size());
        QJsonArray choices;
        for (const QString &branch : choicesAt.value(seq))
            choices.append(branch);
        return FakeReply::json(QJsonObject{
            {QStringLiteral("stage"), QStringLiteral("ready")},
            {QStringLiteral("title"), titleOf(seq)},
            {QStringLiteral("text"), text},
            {QStringLiteral("imageUrl"), picture.isEmpty() ? QJsonValue() : QJsonValue(picture)},
            {QStringLiteral("audioUrl"), audioUrlOf(session, seq)},
            {QStringLiteral("characterTimings"), timings},
            {QStringLiteral("nextChoices"), choices},
        });
    });
    server.route("GET", QStringLiteral("/media/{id}"), [this](const FakeRequest &request) {
        // Byte ranges as a media server serves them: players seek in a
        // stream (a new speed, a position to resume at) by asking for one.
        const QByteArray body = wave(audioMs);
        const QByteArray range = request.header("Range");
        // "bytes=100-199" returns 100 bytes, and "bytes=100-" runs to the last byte. The dash must
        // come after position 6, so a range without a start gets the whole file, as does one
        // starting past the end.
        const qsizetype dash = range.indexOf('-');
        if (range.startsWith("bytes=") && dash > 6) {
            bool ok = false;
            const qsizetype from = range.mid(6, dash - 6).toLongLong(&ok);
            const QByteArray last = range.mid(dash + 1);
            qsizetype to = last.isEmpty() ? body.size() - 1 : last.toLongLong();
            to = std::min(to, body.size() - 1);
            if (ok && from <= to) {
                return FakeReply::raw(body.mid(from, to - from + 1), 206, "audio/wav")
                    .withHeader("Accept-Ranges", "bytes")
                    .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to)
                                                     + '/' + QByteArray::number(body.size()));
            }
        }
        return FakeReply::raw(body, 200, "audio/wav").withHeader("Accept-Ranges", "bytes");
    });
}
