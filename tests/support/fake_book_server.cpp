/*
 * Answers book and draft requests by reading and rewriting JSON records in the family backend's
 * books map, which tests can also change directly through the public methods. The constructor
 * registers the routes; a handler then checks the token, looks a record up by id, edits its own
 * copy and stores it with put. Routes that create a draft also remember the request's idempotency
 * key, so a retry finds the draft already made. Handlers capture this object, so it has to stay
 * alive and in place while the backend may still call them.
 */
#include "fake_book_server.h"

#include "base/clock.h"

namespace {

// Carries the same code as the backend's own 404 for an unknown route; the message is what tells a
// missing book from a missing route. The page routes use it too when no page matches.
FakeReply notFound()
{
    return FakeReply::error(404, QJsonObject{{QStringLiteral("code"), QStringLiteral("not_found")},
                                             {QStringLiteral("message"), QStringLiteral("找不到这本书")}});
}

// The fields a resume write may store; other fields in the body are dropped. "revision" is left
// out because the server sets it itself, so a new checkpoint field has to be added here before it
// is kept.
const QStringList kCheckpointKeys{
    QStringLiteral("pageCount"),       QStringLiteral("step"),        QStringLiteral("titles"),
    QStringLiteral("pendingTitle"),    QStringLiteral("pendingText"), QStringLiteral("pendingConfirmation"),
    QStringLiteral("pendingFromIdea"), QStringLiteral("recordingId"), QStringLiteral("recordingSeconds"),
};

}  // namespace

FakeBookServer::FakeBookServer(FakeFamilyBackend &family)
    : m_family(family)
{
    installRoutes();
}

// Reads the project clock, so a test that controls the clock controls the stamps. draftRecord is
// static and repeats this expression, so the two formats must stay the same.
QString FakeBookServer::now() const
{
    return Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
}

// The route handlers call this before any lookup, so a request with a refused token gets the
// unauthorised answer even when the book does not exist.
bool FakeBookServer::authorised(const FakeRequest &request) const
{
    return m_family.isAccepted(FakeFamilyBackend::bearerOf(request));
}

// Fills text and childText with the same words. addPage can replace childText afterwards, and the
// route that edits a page's text changes text alone, which is how the two come to differ.
QJsonObject FakeBookServer::pageRecord(const QString &id, int index, const QString &text, int imageRevision)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("index"), index},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("childText"), text},
                       {QStringLiteral("committed"), true},
                       {QStringLiteral("illustrationUrl"), QStringLiteral("night-wash")},
                       {QStringLiteral("imageRevision"), imageRevision}};
}

// Builds the record without storing it; addDraft and addFinished store it through put. Both stamps
// come from one clock reading, so a new record has equal createdAt and updatedAt.
QJsonObject FakeBookServer::draftRecord(const QString &childId, const QString &id, int pages,
                                        std::optional<int> revision)
{
    QJsonArray pageList;
    // Pages count from 1, in both the id and the index: id "d1" with 2 pages gives "d1-p1" and
    // "d1-p2". With 0 pages the list stays empty, as for a draft created over HTTP.
    for (int i = 1; i <= pages; ++i)
        pageList.append(
            pageRecord(id + QStringLiteral("-p") + QString::number(i), i, QStringLiteral("第%1页的故事").arg(i)));
    const QString stamp = Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
    QJsonObject record{{QStringLiteral("id"), id},           {QStringLiteral("childId"), childId},
                       {QStringLiteral("title"), QString()}, {QStringLiteral("lifecycle"), QStringLiteral("draft")},
                       {QStringLiteral("createdAt"), stamp}, {QStringLiteral("updatedAt"), stamp},
                       {QStringLiteral("pages"), pageList}};
    // Tests whether a revision was given, not its value, so revision 0 still gets a checkpoint.
    if (revision) {
        record.insert(QStringLiteral("draftResume"), QJsonObject{{QStringLiteral("revision"), *revision},
                                                                 {QStringLiteral("pageCount"), pages},
                                                                 {QStringLiteral("titles"), QJsonArray()}});
    }
    return record;
}

// Goes through put, so adding an id that is already stored replaces that record instead of making
// a second one.
QJsonObject FakeBookServer::addDraft(const QString &childId, const QString &id, int pages, std::optional<int> revision)
{
    const QJsonObject record = draftRecord(childId, id, pages, revision);
    put(record);
    return record;
}

// Passing no revision leaves the checkpoint out, which matches the state a draft is in after the
// complete route has removed it.
QJsonObject FakeBookServer::addFinished(const QString &childId, const QString &id, int pages, const QString &title)
{
    QJsonObject record = draftRecord(childId, id, pages, std::nullopt);
    record.insert(QStringLiteral("lifecycle"), QStringLiteral("finished"));
    record.insert(QStringLiteral("title"), title);
    put(record);
    return record;
}

// Searches the lists of all children, so ids must be unique across the family and not just within
// one child. The result is a copy: changes to it take effect after put. Callers treat an empty
// object as not found.
QJsonObject FakeBookServer::record(const QString &id) const
{
    for (const QJsonArray &list : std::as_const(m_family.books)) {
        for (const QJsonValue &entry : list) {
            if (entry.toObject().value(QLatin1String("id")).toString() == id)
                return entry.toObject();
        }
    }
    return {};
}

// Looks for the id under all children first; childId matters just for a new record. Storing a
// known id with another childId therefore replaces it where it is and does not move it to the
// other child's list.
void FakeBookServer::put(const QJsonObject &record)
{
    const QString id = record.value(QLatin1String("id")).toString();
    const QString childId = record.value(QLatin1String("childId")).toString();
    for (auto it = m_family.books.begin(); it != m_family.books.end(); ++it) {
        // A reference into the map, so replace changes the stored list and not a copy of it.
        QJsonArray &list = it.value();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).toObject().value(QLatin1String("id")).toString() == id) {
                list.replace(i, record);
                return;
            }
        }
    }
    // The index operator creates the list when this is the child's first book.
    m_family.books[childId].append(record);
}

void FakeBookServer::remove(const QString &id)
{
    for (auto it = m_family.books.begin(); it != m_family.books.end(); ++it) {
        QJsonArray &list = it.value();
        // Walks backwards so that removing an entry does not shift the ones still to be checked.
        // It does not stop at the first match, so duplicates of the id go too.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (list.at(i).toObject().value(QLatin1String("id")).toString() == id)
                list.removeAt(i);
        }
    }
}

// The id must name a stored book, because the new page's number comes from that book's page count.
// With two pages in "d1" the new page is "d1-p3" with index 3.
void FakeBookServer::addPage(const QString &id, const QString &text, std::optional<QString> childText)
{
    const qsizetype count = record(id).value(QLatin1String("pages")).toArray().size();
    QJsonObject page = pageRecord(id + QStringLiteral("-p") + QString::number(count + 1), int(count) + 1, text);
    // Overwrites the childText that pageRecord set; without a separate childText it stays equal to
    // text.
    page.insert(QStringLiteral("childText"), childText.value_or(text));
    appendPage(id, page);
}

QJsonObject FakeBookServer::appendPage(const QString &id, const QJsonObject &page)
{
    QJsonObject book = record(id);
    QJsonArray pages = book.value(QLatin1String("pages")).toArray();
    pages.append(page);
    book.insert(QStringLiteral("pages"), pages);
    // Just the page count changes; the revision stays as it was, so a client holding the current
    // revision can still write its checkpoint after a page was added elsewhere. A book without a
    // checkpoint does not gain one.
    if (book.value(QLatin1String("draftResume")).isObject()) {
        QJsonObject resume = book.value(QLatin1String("draftResume")).toObject();
        resume.insert(QStringLiteral("pageCount"), pages.size());
        book.insert(QStringLiteral("draftResume"), resume);
    }
    book.insert(QStringLiteral("updatedAt"), now());
    put(book);
    return book;
}

// Runs once, from the constructor. A reset() of the backend forgets these routes and nothing here
// registers them again. Later routes win over earlier ones, so a new pattern that overlaps one of
// these takes its requests.
void FakeBookServer::installRoutes()
{
    FakeBackend &server = m_family.server();

    server.route("POST", QStringLiteral("/drafts"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QJsonObject body = request.json().toObject();
        const QString key = body.value(QLatin1String("idempotencyKey")).toString();
        // A repeated key answers with the draft as it is stored now, including changes made since
        // its creation, and uses up no new id. The copies route shares this key map.
        if (m_createdByKey.contains(key))
            return FakeReply::json(record(m_createdByKey.value(key)));
        const QString id = QStringLiteral("draft-srv-") + QString::number(m_nextId++);
        // Starts with no pages and revision 0, so the first resume write has to send revision 0.
        QJsonObject created = draftRecord(body.value(QLatin1String("childId")).toString(), id, 0, 0);
        created.insert(QStringLiteral("isMini"), body.value(QLatin1String("isMini")).toBool());
        // Inserting an undefined value removes the key, so a theme or style missing from the
        // request is missing from the record as well, while isMini becomes false.
        created.insert(QStringLiteral("partnerTheme"), body.value(QLatin1String("partnerTheme")));
        created.insert(QStringLiteral("artStyle"), body.value(QLatin1String("artStyle")));
        m_createdByKey.insert(key, id);
        put(created);
        return FakeReply::json(created);
    });

    server.route("GET", QStringLiteral("/drafts/{id}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString id = request.params.value(QStringLiteral("id"));
        const QJsonObject book = record(id);
        if (book.isEmpty())
            return notFound();
        // The book is read before the reply is held, so a released reply shows the draft as it was
        // when the request came in, not as it is at release.
        return holdDraftReads.contains(id) ? FakeReply::json(book).held() : FakeReply::json(book);
    });

    server.route("PUT", QStringLiteral("/drafts/{id}/resume"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject book = record(request.params.value(QStringLiteral("id")));
        // A finished book is refused like a missing one, so a late checkpoint cannot turn up on a
        // book that was already completed.
        if (book.isEmpty() || book.value(QLatin1String("lifecycle")).toString() != QLatin1String("draft"))
            return notFound();
        const QJsonObject body = request.json().toObject();
        const QJsonObject current = book.value(QLatin1String("draftResume")).toObject();
        const int revision = current.value(QLatin1String("revision")).toInt();
        // A body without a revision reads as -1, which does not match revisions counted from 0, so
        // it is refused as stale. A stored draft without a checkpoint counts as revision 0.
        if (body.value(QLatin1String("revision")).toInt(-1) != revision) {
            return FakeReply::error(409, QJsonObject{{QStringLiteral("code"), QStringLiteral("stale_revision")},
                                                     {QStringLiteral("message"), QStringLiteral("草稿已更新")}});
        }
        // Builds the checkpoint afresh instead of merging: a field left out of this write is gone
        // afterwards. With revision 3 stored, a write sending 3 stores 4, and sending 3 again gets
        // the 409.
        QJsonObject next{{QStringLiteral("revision"), revision + 1}};
        for (const QString &key : kCheckpointKeys) {
            if (body.contains(key))
                next.insert(key, body.value(key));
        }
        book.insert(QStringLiteral("draftResume"), next);
        book.insert(QStringLiteral("updatedAt"), now());
        put(book);
        QJsonObject reply{{QStringLiteral("revision"), revision + 1}};
        // These two fields are echoed just when this write sent them, since next holds nothing
        // from the earlier checkpoint.
        if (next.contains(QLatin1String("pendingText")))
            reply.insert(QStringLiteral("pendingText"), next.value(QLatin1String("pendingText")));
        if (next.contains(QLatin1String("recordingId")))
            reply.insert(QStringLiteral("recordingId"), next.value(QLatin1String("recordingId")));
        // Comes after put, so while the reply is held the revision has already moved on, and a
        // retry with the old one gets 409.
        if (holdResume.contains(request.params.value(QStringLiteral("id"))))
            return FakeReply::json(reply).held();
        return FakeReply::json(reply);
    });

    server.route("POST", QStringLiteral("/drafts/{id}/copies"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QJsonObject source = record(request.params.value(QStringLiteral("id")));
        if (source.isEmpty())
            return notFound();
        const QJsonObject body = request.json().toObject();
        const QString key = body.value(QLatin1String("idempotencyKey")).toString();
        // Checked after the source lookup, so a retry whose source has since been removed gets 404
        // and not the copy made earlier.
        if (m_createdByKey.contains(key))
            return FakeReply::json(record(m_createdByKey.value(key)));
        // The copy takes the source's pages that the copy's versions name.
        QSet<QString> pageIds;
        for (const QJsonValue &v : body.value(QLatin1String("pageVersions")).toArray())
            pageIds.insert(v.toObject().value(QLatin1String("id")).toString());
        QJsonArray pages;
        // Goes through the source's list, so the copy keeps the source's page order whatever order
        // the versions came in. Ids the source does not have are ignored, and no versions at all
        // gives a copy without pages.
        for (const QJsonValue &page : source.value(QLatin1String("pages")).toArray()) {
            if (pageIds.contains(page.toObject().value(QLatin1String("id")).toString()))
                pages.append(page);
        }
        const QString id = QStringLiteral("draft-srv-") + QString::number(m_nextId++);
        // Starts from the whole source, so fields not replaced below, such as the title and
        // childId, carry over. The childId also decides which list put appends the copy to.
        QJsonObject copy = source;
        copy.insert(QStringLiteral("id"), id);
        // Set even when the source is finished, because the resume route accepts drafts alone.
        copy.insert(QStringLiteral("lifecycle"), QStringLiteral("draft"));
        copy.insert(QStringLiteral("pages"), pages);
        copy.insert(QStringLiteral("copiedFromDraftId"), source.value(QLatin1String("id")));
        QJsonObject resume = body.value(QLatin1String("checkpoint")).toObject();
        // Overrides a revision sent inside the checkpoint: the copy has its own count, and its
        // first resume write must send 0.
        resume.insert(QStringLiteral("revision"), 0);
        copy.insert(QStringLiteral("draftResume"), resume);
        copy.insert(QStringLiteral("createdAt"), now());
        copy.insert(QStringLiteral("updatedAt"), now());
        // Without a coverId the copy keeps the source's coverUrl, if it has one.
        if (body.contains(QLatin1String("coverId")))
            copy.insert(QStringLiteral("coverUrl"), QStringLiteral("https://media.example/media/")
                                                        + body.value(QLatin1String("coverId")).toString());
        m_createdByKey.insert(key, id);
        put(copy);
        return FakeReply::json(copy);
    });

    server.route("POST", QStringLiteral("/drafts/{id}/complete"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject book = record(request.params.value(QStringLiteral("id")));
        if (book.isEmpty())
            return notFound();
        book.insert(QStringLiteral("lifecycle"), QStringLiteral("finished"));
        book.insert(QStringLiteral("title"), request.json().toObject().value(QLatin1String("title")));
        // The checkpoint goes together with the draft state. Later resume writes for this id get
        // 404 because the lifecycle is no longer "draft".
        book.remove(QStringLiteral("draftResume"));
        book.insert(QStringLiteral("updatedAt"), now());
        put(book);
        return FakeReply::json(QJsonObject{{QStringLiteral("book"), book},
                                           {QStringLiteral("awarded"), QJsonArray::fromStringList(awardOnComplete)}});
    });

    // Unlike the title route, this leaves updatedAt alone, so marking a favourite does not make
    // the book look edited.
    server.route("PATCH", QStringLiteral("/books/{id}/favorite"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject book = record(request.params.value(QStringLiteral("id")));
        if (book.isEmpty())
            return notFound();
        book.insert(QStringLiteral("favorite"), request.json().toObject().value(QLatin1String("favorite")));
        put(book);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // ---- the parent's side of a book: its record, a page's text, the title
    // and the parent's voice-over of a page (the upload's bytes are not kept).
    server.route("GET", QStringLiteral("/parent/books/{id}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QJsonObject book = record(request.params.value(QStringLiteral("id")));
        return book.isEmpty() ? notFound() : FakeReply::json(book);
    });
    // Applies change to the page with this id in whichever book holds it.
    const auto changeBookPage = [this](const QString &pageId, const auto &change) {
        for (const QJsonArray &list : std::as_const(m_family.books)) {
            for (const QJsonValue &entry : list) {
                QJsonObject book = entry.toObject();
                QJsonArray pages = book.value(QLatin1String("pages")).toArray();
                for (qsizetype i = 0; i < pages.size(); ++i) {
                    QJsonObject page = pages.at(i).toObject();
                    if (page.value(QLatin1String("id")).toString() != pageId)
                        continue;
                    change(page);
                    pages.replace(i, page);
                    book.insert(QStringLiteral("pages"), pages);
                    book.insert(QStringLiteral("updatedAt"), now());
                    put(book);
                    // Must return right after put, which changes the map and list these loops are
                    // walking; going on would use iterators that may no longer be valid.
                    return true;
                }
            }
        }
        return false;
    };
    // The helper is captured by value because the handler outlives installRoutes; a reference to
    // the local would dangle. The inner lambda can take text by reference, since it runs before
    // the helper returns.
    server.route("PATCH", QStringLiteral("/pages/{page}/text"), [this, changeBookPage](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString text = request.json().toObject().value(QLatin1String("text")).toString();
        const bool found = changeBookPage(request.params.value(QStringLiteral("page")),
                                          [&text](QJsonObject &page) { page.insert(QStringLiteral("text"), text); });
        return found ? FakeReply::json(QJsonObject{{QStringLiteral("text"), text}}) : notFound();
    });
    server.route("PATCH", QStringLiteral("/books/{id}/title"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject book = record(request.params.value(QStringLiteral("id")));
        if (book.isEmpty())
            return notFound();
        book.insert(QStringLiteral("title"), request.json().toObject().value(QLatin1String("title")));
        book.insert(QStringLiteral("updatedAt"), now());
        put(book);
        return FakeReply::json(book);
    });
    // The book id in the path is matched but not used; the page id alone decides what changes. The
    // URL is built from that page id, so a second upload for the page gives the same URL.
    server.route(
        "POST", QStringLiteral("/books/{id}/pages/{page}/parent-narration"),
        [this, changeBookPage](const FakeRequest &request) {
            if (!authorised(request))
                return FakeFamilyBackend::unauthorised();
            const QString pageId = request.params.value(QStringLiteral("page"));
            const QString url = m_family.baseUrl() + QStringLiteral("/media/voice-") + pageId;
            const bool found = changeBookPage(pageId, [&url](QJsonObject &page) {
                page.insert(QStringLiteral("parentNarrationUrl"), url);
            });
            return found ? FakeReply::json(QJsonObject{{QStringLiteral("parentNarrationUrl"), url}}) : notFound();
        });
    server.route("DELETE", QStringLiteral("/books/{id}/pages/{page}/parent-narration"),
                 [this, changeBookPage](const FakeRequest &request) {
                     if (!authorised(request))
                         return FakeFamilyBackend::unauthorised();
                     // Removing a key that is not there does nothing, so deleting a voice-over
                     // from a page without one still answers ok.
                     const bool found = changeBookPage(request.params.value(QStringLiteral("page")),
                                                       [](QJsonObject &page) {
                                                           page.remove(QStringLiteral("parentNarrationUrl"));
                                                       });
                     return found ? FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}) : notFound();
                 });

    // A placeholder matches one path segment, so this does not catch the longer voice-over path
    // under the same book.
    server.route("DELETE", QStringLiteral("/books/{id}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString id = request.params.value(QStringLiteral("id"));
        // remove reports nothing, so the lookup has to come first to tell a missing book from a
        // deleted one.
        if (record(id).isEmpty())
            return notFound();
        remove(id);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // The page's kept voice recording goes; its picture and text stay.
    server.route("DELETE", QStringLiteral("/pages/{id}/recording"), [this, changeBookPage](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const bool found = changeBookPage(request.params.value(QStringLiteral("id")), [](QJsonObject &page) {
            // The flag is written as false rather than removed, so afterwards the page says
            // outright that it has no recording, even if it had no flag before.
            page.insert(QStringLiteral("hasRecording"), false);
            page.remove(QStringLiteral("recordingUrl"));
            page.remove(QStringLiteral("recordingDurationMs"));
        });
        return found ? FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}) : notFound();
    });
}
