#pragma once

#include "fake_family_backend.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The listening side of a FakeFamilyBackend: the chapters of the listen
// sessions that FakeFamilyControls opens, and their narration.
//
// POST /listen/sessions/{id}/chapters/{seq} answers {"stage": "making"} for
// the first makingPolls asks of each chapter, then the chapter as "ready":
// its title, a text that names the branch the request carried, a picture
// (an asset name; none where `pictures` has an empty entry), the narration
// at GET /media/{id} (a short WAV tone of audioMs) with one timing per
// character spread over it, and the branches of `choicesAt` for that seq.
// The narration is served in byte ranges too, as a media server does (a
// player changing speed or position in a stream asks for one). Every other
// sound of the family under /media/ (kept recordings, a parent's voice-over)
// is served as the same tone.
// Scripted replies of the server still win (server().once(...)).
//
//     FakeFamilyBackend family;
//     FakeFamilyControls controls(family);
//     FakeListenServer listening(family);
//     listening.choicesAt[2] = {"去森林", "去海边"};
class FakeListenServer
{
public:
    explicit FakeListenServer(FakeFamilyBackend &family);

    // One chapter request as it arrived.
    struct Ask
    {
        QString session;
        int seq = 0;
        std::optional<QString> choice;  // the body's "choice", if any
        qint64 atMs = 0;                // Clock::instance().monotonicMs() on arrival
    };

    int makingPolls = 0;
    QMap<int, QStringList> choicesAt;
    // Picture of chapter seq: pictures[(seq - 1) % size]; an empty entry gives none.
    QStringList pictures{QStringLiteral("forest"), QStringLiteral("sailboat"), QString()};
    int audioMs = 4000;
    // Chapter requests in order.
    QList<Ask> asks;

    [[nodiscard]] QList<Ask> asksFor(int seq) const;
    [[nodiscard]] static QString titleOf(int seq);
    [[nodiscard]] static QString textOf(int seq, const std::optional<QString> &choice);
    // The narration's address for a chapter.
    [[nodiscard]] QString audioUrlOf(const QString &session, int seq) const;
    // A mono 16 kHz WAV of ms milliseconds: a soft two-note tone.
    [[nodiscard]] static QByteArray wave(int ms);

private:
    void installRoutes();

    FakeFamilyBackend &m_family;
    QMap<QString, int> m_polls;  // "<session>/<seq>" -> asks so far
};
