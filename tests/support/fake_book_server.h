#pragma once

#include "fake_family_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The books and drafts side of a FakeFamilyBackend: the records live in the
// family's `books` map (child id -> server book records), so GET
// /children/{id}/books shows every change, and two application states on the
// same backend see each other's writes.
//
// Drafts keep a resume checkpoint with a revision: PUT /drafts/{id}/resume
// with a stale "revision" answers 409 {"code": "stale_revision"}, one for a
// draft that is gone 404; an accepted write stores the checkpoint and answers
// the next revision.
//
//     FakeFamilyBackend backend;
//     FakeBookServer books(backend);
//     books.addDraft("c1", "d1", 2);  // two committed pages, revision 0
class FakeBookServer
{
public:
    explicit FakeBookServer(FakeFamilyBackend &family);

    // A server draft record with pages committed pages ("<id>-p<n>", picture
    // revision 1) and a checkpoint at revision (none leaves "draftResume" out).
    static QJsonObject draftRecord(const QString &childId, const QString &id, int pages,
                                   std::optional<int> revision = 0);
    // A committed server page.
    static QJsonObject pageRecord(const QString &id, int index, const QString &text, int imageRevision = 1);

    QJsonObject addDraft(const QString &childId, const QString &id, int pages, std::optional<int> revision = 0);
    QJsonObject addFinished(const QString &childId, const QString &id, int pages, const QString &title);

    // The stored record with that id, or an empty object.
    [[nodiscard]] QJsonObject record(const QString &id) const;
    // Replaces the stored record with the same "id" (appends for a new one).
    void put(const QJsonObject &record);
    void remove(const QString &id);
    // Appends a committed page to a stored book and bumps its checkpoint's
    // "pageCount" (as the story service does when another device adds a page).
    void addPage(const QString &id, const QString &text, std::optional<QString> childText = std::nullopt);
    // Appends this page record to a stored book the same way; answers the book as stored.
    QJsonObject appendPage(const QString &id, const QJsonObject &page);

    // The stickers POST /drafts/{id}/complete awards (sent as "awarded").
    QStringList awardOnComplete;
    // Draft ids whose resume writes are applied at once but answered only at
    // server().releaseHeld().
    QSet<QString> holdResume;
    // Draft ids whose GET /drafts/{id} is answered only at server().releaseHeld().
    QSet<QString> holdDraftReads;

private:
    void installRoutes();
    [[nodiscard]] bool authorised(const FakeRequest &request) const;
    [[nodiscard]] QString now() const;

    FakeFamilyBackend &m_family;
    QMap<QString, QString> m_createdByKey;  // idempotency key -> id
    int m_nextId = 1;
};
