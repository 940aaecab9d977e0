/*
 * Turns a Book into its stored JSON object and back, and prints it for debugging. toJson writes
 * some keys in every case, with null for an unset value, and leaves others out while they hold
 * their default. fromJson has to supply the same default for a key left out, so the two must
 * change together. A book lacking its id, child, title, pages, life or dates is refused as a
 * whole; the other fields have a fallback.
 */
#include "data/book.h"

#include "base/json_reader.h"
#include "data/picture_name.h"

QJsonObject Book::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("child"), child);
    o.insert(QStringLiteral("title"), title);
    QJsonArray storedPages;
    for (const StoryPage &page : pages)
        storedPages.append(page.toJson());
    o.insert(QStringLiteral("pages"), storedPages);
    o.insert(QStringLiteral("life"), enumName(life));
    if (isMini)
        o.insert(QStringLiteral("isMini"), true);
    if (partnerTheme)
        o.insert(QStringLiteral("partnerTheme"), *partnerTheme);
    // Watercolor is stored as no key at all, so artStyleFromId has to turn a missing id into
    // watercolor for the book to read back unchanged.
    if (artStyle != ArtStyle::watercolor)
        o.insert(QStringLiteral("artStyle"), enumName(artStyle));
    o.insert(QStringLiteral("created"), JsonReader::writeDateTime(created));
    o.insert(QStringLiteral("updated"), JsonReader::writeDateTime(updated));
    o.insert(QStringLiteral("fav"), fav);
    o.insert(QStringLiteral("pending"), JsonReader::orNull(pending));
    if (pendingTitle)
        o.insert(QStringLiteral("pendingTitle"), *pendingTitle);
    if (draftStep)
        o.insert(QStringLiteral("draftStep"), enumName(*draftStep));
    if (!draftTitles.isEmpty())
        o.insert(QStringLiteral("draftTitles"), QJsonArray::fromStringList(draftTitles));
    // Tests for presence, not for the value: 0 is stored, and so is -1, so a draft marked as moved
    // on elsewhere keeps that mark after a restart.
    if (draftSyncRevision)
        o.insert(QStringLiteral("draftSyncRevision"), *draftSyncRevision);
    // Stored so that a checkpoint not yet sent is still known as unsent after a reload;
    // retryDraftSync picks drafts by this flag.
    if (draftSyncDirty)
        o.insert(QStringLiteral("draftSyncDirty"), true);
    if (copiedFromDraftId)
        o.insert(QStringLiteral("copiedFromDraftId"), *copiedFromDraftId);
    o.insert(QStringLiteral("pendingFromIdea"), pendingFromIdea);
    o.insert(QStringLiteral("pendingConfirmation"), pendingConfirmation);
    o.insert(QStringLiteral("pendingVoiceAsset"), JsonReader::orNull(pendingVoiceAsset));
    o.insert(QStringLiteral("pendingSec"), pendingSec);
    o.insert(QStringLiteral("prompt"), JsonReader::orNull(prompt));
    o.insert(QStringLiteral("storySeedId"),
             storySeedId ? QJsonValue(storySeedId->name()) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("fork"), fork ? QJsonValue(fork->toJson()) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("idea"), idea);
    o.insert(QStringLiteral("cover"), JsonReader::orNull(cover));
    o.insert(QStringLiteral("author"), JsonReader::orNull(author));
    return o;
}

std::shared_ptr<Book> Book::fromJson(const QJsonObject &object)
{
    const JsonReader r(object, "book");
    auto book = std::make_shared<Book>();
    book->id = r.requiredString("id");
    book->child = r.requiredString("child");
    book->title = r.requiredString("title");
    // One bad entry fails the whole book. Skipping it would change the page count that resuming
    // and finishing go by.
    for (const QJsonValue &entry : r.requiredArray("pages")) {
        if (!entry.isObject())
            r.fail("pages", "a list of page objects");
        book->pages.append(StoryPage::fromJson(entry.toObject()));
    }
    const std::optional<BookLifecycle> life = enumFromName<BookLifecycle>(r.requiredString("life"));
    if (!life)
        r.fail("life", "\"draft\" or \"finished\"");
    // The dereference relies on fail throwing, not returning, for an unknown name.
    book->life = *life;
    book->created = r.requiredDateTime("created");
    book->updated = r.requiredDateTime("updated");

    book->fav = r.boolean("fav", false);
    book->isMini = r.exactlyTrue("isMini");
    book->partnerTheme = r.optionalString("partnerTheme");
    book->pending = r.optionalString("pending");
    book->pendingTitle = r.optionalString("pendingTitle");
    book->copiedFromDraftId = r.optionalString("copiedFromDraftId");
    book->pendingVoiceAsset = r.optionalString("pendingVoiceAsset");
    book->prompt = r.optionalString("prompt");
    book->cover = PictureName::sanitize(r.optionalString("cover"));
    book->author = r.optionalString("author");
    book->artStyle = artStyleFromId(r.optionalString("artStyle"));
    // Lenient: a step this version does not know resumes like no step.
    if (const QJsonValue step = r.value("draftStep"); step.isString())
        book->draftStep = enumFromName<DraftStep>(step.toString());
    book->draftTitles = r.stringList("draftTitles");
    book->draftSyncRevision = r.optionalInt("draftSyncRevision");
    book->draftSyncDirty = r.exactlyTrue("draftSyncDirty");
    book->pendingFromIdea = r.boolean("pendingFromIdea", false);
    book->pendingConfirmation = r.boolean("pendingConfirmation", false);
    book->idea = r.boolean("idea", false);
    book->pendingSec = r.integer("pendingSec", 0);
    book->storySeedId = StorySeed::fromId(r.optionalString("storySeedId"));
    book->fork = StoryFork::fromJson(r.value("fork"));
    // resumeCheckpoint is still empty here, so the first persistDraft of a writable draft with an
    // Api sees a difference and marks it dirty even if nothing was edited.
    return book;
}

QDebug operator<<(QDebug debug, const Book &book)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Book(" << book.id << ", " << book.title << ", " << book.life << ", " << book.pages.size()
                    << " pages)";
    return debug;
}
