#pragma once

#include "fake_book_server.h"
#include "fake_family_backend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// The story service of a FakeFamilyBackend, on the books of a FakeBookServer:
// what a child's device asks while a story is told page by page.
//
// - POST /drafts/{id}/recordings (multipart "file", a WAV, and "pageIndex"
//   1..9) keeps the take and answers its "recordingId".
// - POST /drafts/{id}/transcribe answers a canned sentence of the server's
//   own story for the page ("page"), a yes ("confirm"), a title ("title") or
//   a change request ("redrawNote"), for a recording of that draft only.
// - GET /drafts/{id}/ideas?pageIndex=n, POST /drafts/{id}/ideas/used and
//   GET /drafts/{id}/titles answer cards and titles.
// - PUT /drafts/{id}/pages/{n} takes the next page's text (or answers the
//   committed page again with "committed": true); POST /pages/{id}/jobs
//   draws it ("illustrate") or draws a committed page again ("redraw"), as a
//   job that runs for `drawingPolls` polls of GET /jobs/{id} and then ends
//   "done" with the page record, "rejected" when the text or note holds one
//   of `refusedWords`, or "stale" when its revision is not the page's next.
//   A drawn page joins the book (its checkpoint's "pageCount" too).
// - POST /tts speaks a line: a tone at GET /story/voices/{name} with one
//   timing per character; page records carry the same kind of narration.
// - GET /story/pictures/{name} is a drawn page's PNG (a story picture with
//   the page's own marks over it, different at each revision); GET
//   /story/recordings/{name} gives a kept take back.
// - PUT /drafts/{id}/seed, POST /drafts/{id}/expand and POST
//   /books/{id}/fork: a story opening, a mini book grown, a sequel or a new
//   ending of a finished book.
//
// Every route but the media files wants a token the family issued (401
// otherwise); ids that are not the family's answer 404, requests that do not
// fit the book's state 409, malformed ones 400 or 422. Scripted replies of
// the server still win (server().once(...), server().setErrorForPath(...)).
//
//     FakeFamilyBackend family;
//     FakeBookServer books(family);
//     FakeStoryServer stories(family, books);
//     stories.drawingPolls = 0;  // pictures come with the first answer
class FakeStoryServer
{
public:
    FakeStoryServer(FakeFamilyBackend &family, FakeBookServer &books);

    // GET /jobs/{id} answers "running" this many times before the job ends.
    int drawingPolls = 1;
    // Texts and change requests holding one of these are refused.
    QStringList refusedWords{QStringLiteral("吓人"), QStringLiteral("流血"), QStringLiteral("打死")};
    // Narration length per character of a spoken line.
    int voiceMsPerCharacter = 200;

    // The sentence the service hears for a page answer (1-based page index).
    [[nodiscard]] static QString sentenceFor(int pageIndex);
    [[nodiscard]] static QString heardTitle();
    [[nodiscard]] static QString heardChange();
    [[nodiscard]] static QStringList titleSuggestions();
    static const QString kRefusedRedirect;

    // Draws the PNG of a page picture (width x height 800 x 600).
    [[nodiscard]] static QByteArray drawPicture(const QString &text, int pageIndex, int revision);

private:
    struct Take
    {
        QString draftId;
        QByteArray wav;
    };
    // A page whose text is committed and whose first drawing has not ended.
    struct OpenPage
    {
        QString draftId;
        int index = 0;
        int revision = 0;
        QJsonObject body;  // the PUT body: text, fromIdea, recordingId, rawTranscript
    };
    struct Job
    {
        QString id;
        QString pageId;
        QString kind;
        int revision = 0;
        QString note;
        int polls = 0;
        QJsonObject ended;  // the final record once the job has ended
    };
    struct Found
    {
        QJsonObject book;
        int at = -1;  // index of the page in the book's "pages"
    };

    void installRoutes();
    void installTakeRoutes();
    void installPageRoutes();
    void installVoiceRoutes();
    void installBookRoutes();
    [[nodiscard]] bool authorised(const FakeRequest &request) const;
    // The family's draft with that id, or an empty object.
    [[nodiscard]] QJsonObject draftOf(const QString &id) const;
    [[nodiscard]] Found committedPage(const QString &pageId) const;
    [[nodiscard]] QString nextId(const QString &prefix);
    [[nodiscard]] QString now() const;
    [[nodiscard]] bool refused(const QString &text) const;

    // The job's record now: one more poll, and its end once it is due.
    QJsonObject advance(Job &job);
    QJsonObject finish(Job &job);
    // A drawn page's record, its picture and narration made ready to serve.
    QJsonObject drawnPage(const QString &pageId, int index, const QJsonObject &body, int revision, int redraws);
    // Stores a tone for text and answers its address and timings.
    QJsonObject voiceFor(const QString &text);

    FakeFamilyBackend &m_family;
    FakeBookServer &m_books;
    QMap<QString, Take> m_takes;           // recording id -> take
    QMap<QString, OpenPage> m_openPages;   // page id -> page being drawn first
    QMap<QString, Job> m_jobs;             // job id -> job
    QMap<QString, QString> m_jobByKey;     // idempotency key -> job id
    QMap<QString, QString> m_forkByKey;    // idempotency key -> new draft id
    QMap<QString, QByteArray> m_pictures;  // file name -> PNG
    QMap<QString, int> m_voices;           // file name -> milliseconds
    int m_next = 1;
};
