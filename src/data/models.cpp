/*
 * Turns the server's JSON records into books, pages and children. A book's page list is first
 * reduced to one entry per id, then split into committed pages and at most one pending page. The
 * draft checkpoint is read after that, because its pending text takes precedence over the pending
 * page's words. The resume text is taken from the filled book at the very end.
 */
#include "data/models.h"

#include "data/server_lists.h"

#include <cmath>
#include <limits>

namespace {

// A missing revision, one that is not a number, or one that is no whole int such as 2.5 counts as
// 1.
int modelsPageRevision(const QJsonObject &page)
{
    const QJsonValue revision = page.value(QLatin1String("imageRevision"));
    return revision.isDouble() ? revision.toInt(1) : 1;
}

// The pages of a server book, one entry per page id: a page committed again
// (a retried commit) or listed by a replica that lags behind is one page. A
// committed entry wins over an uncommitted one, then the later picture
// revision, then the later entry; the page keeps the place of its first entry.
QList<QJsonObject> modelsPagesOf(const JsonReader &book)
{
    QList<QJsonObject> pages;
    for (const QJsonValue &entry : book.requiredArray("pages")) {
        // One entry that is not an object fails the whole book; it is not skipped.
        if (!entry.isObject())
            book.fail("pages", "a list of page objects");
        pages << entry.toObject();
    }
    // True means the later entry replaces the kept one. An uncommitted entry of revision 3
    // followed by a committed one of revision 1 gives true: the revisions are compared only when
    // both are equally committed.
    return oneById(pages, [](const QJsonObject &kept, const QJsonObject &later) {
        const bool keptCommitted = kept.value(QLatin1String("committed")) == QJsonValue(true);
        const bool laterCommitted = later.value(QLatin1String("committed")) == QJsonValue(true);
        if (keptCommitted != laterCommitted)
            return laterCommitted;
        // With equal revisions the later entry wins, hence >= and not >.
        return modelsPageRevision(later) >= modelsPageRevision(kept);
    });
}

}  // namespace

int roundedSeconds(double milliseconds)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(milliseconds))
        return 0;
    // Rounded before the clamp, so the limits are compared with the value that is cast: 1500 gives
    // 2, -1500 gives -2.
    const double seconds = std::round(milliseconds / 1000.0);
    // The cast of an out-of-range double is undefined: clamp first.
    if (seconds >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (seconds <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(seconds);
}

StoryPage pageFromApi(const QJsonObject &object)
{
    const JsonReader r(object, "server page");
    StoryPage page;
    page.id = r.requiredString("id");
    page.index = r.requiredInt("index");
    page.text = r.string("text");
    page.illustration = PictureName::sanitize(r.string("illustrationUrl", QStringLiteral("night-wash")));
    page.child = r.optionalString("childText");
    page.raw = r.optionalString("rawTranscript");
    page.fromIdea = r.boolean("fromIdea", false);
    page.nextIdeas = storyIdeasFromApi(r.value("nextIdeas"));
    // Only a marker that a recording exists; its address is kept apart in recUrl, and without the
    // flag rec keeps its initial value.
    if (r.boolean("hasRecording", false))
        page.rec = QStringLiteral("remote");
    page.recUrl = r.optionalString("recordingUrl");
    page.recSec = roundedSeconds(r.number("recordingDurationMs", 0));
    page.rev = r.integer("imageRevision", 1);
    page.redraw = r.integer("redrawCount", 0);
    page.narr = r.optionalString("narrationUrl");
    page.parentNarr = r.optionalString("parentNarrationUrl");
    page.tim = r.intList("characterTimings");
    return page;
}

BookPtr bookFromApi(const QJsonObject &object)
{
    const JsonReader r(object, "server book");
    const std::optional<QJsonObject> resume = r.optionalObject("draftResume");

    auto book = std::make_shared<Book>();
    // Kept as raw JSON, since its words are needed only if the checkpoint turns out to have no
    // pending text.
    std::optional<QJsonObject> pendingPage;
    for (const QJsonObject &page : modelsPagesOf(r)) {
        const JsonReader p(page, "server page");
        // Pages are appended in list order; "index" is stored but does not sort them. An
        // uncommitted page without a "moderationStatus" is not rejected, so it can become the
        // pending page.
        if (p.exactlyTrue("committed")) {
            book->pages.append(pageFromApi(page));
        } else if (!pendingPage && p.value("moderationStatus") != QJsonValue(QStringLiteral("rejected"))) {
            pendingPage = page;
        }
    }

    book->id = r.requiredString("id");
    book->child = r.requiredString("childId");
    book->title = r.string("title");
    // Any other lifecycle, a missing one included, makes the book a draft.
    book->life = r.value("lifecycle") == QJsonValue(QStringLiteral("finished")) ? BookLifecycle::finished
                                                                                : BookLifecycle::draft;
    book->created = r.requiredDateTime("createdAt");
    book->updated = r.requiredDateTime("updatedAt");
    book->fav = r.boolean("favorite", false);
    book->isMini = r.exactlyTrue("isMini");
    book->partnerTheme = r.optionalString("partnerTheme");
    book->artStyle = artStyleFromId(r.optionalString("artStyle"));
    book->prompt = r.optionalString("lastPrompt");
    book->storySeedId = StorySeed::fromId(r.optionalString("storySeedId"));
    book->fork = StoryFork::fromJson(r.value("fork"));
    book->idea = r.boolean("usedIdeaCard", false);
    book->cover = PictureName::sanitize(r.optionalString("coverUrl"));
    book->author = r.optionalString("author");
    book->copiedFromDraftId = r.optionalString("copiedFromDraftId");

    std::optional<QString> pendingText;
    if (resume) {
        const JsonReader c(*resume, "draft checkpoint");
        book->draftSyncRevision = c.optionalInt("revision");
        // A string that names no known step sets draftStep to none; a step that is not a string
        // leaves it untouched.
        if (const QJsonValue step = c.value("step"); step.isString())
            book->draftStep = enumFromName<DraftStep>(step.toString());
        book->draftTitles = c.stringList("titles");
        book->pendingTitle = c.optionalString("pendingTitle");
        book->pendingConfirmation = c.exactlyTrue("pendingConfirmation");
        book->pendingVoiceAsset = c.optionalString("recordingId");
        book->pendingSec = c.integer("recordingSeconds", 0);
        pendingText = c.optionalString("pendingText");
        // The flag is taken from the same source as the text, so the checkpoint's flag counts only
        // when its text is used.
        if (pendingText)
            book->pendingFromIdea = c.exactlyTrue("pendingFromIdea");
    }
    if (pendingText) {
        book->pending = pendingText;
    } else if (pendingPage) {
        const JsonReader p(*pendingPage, "server page");
        // The child's own words come first; the page's text is used only when there are none.
        book->pending = p.optionalString("childText");
        if (!book->pending)
            book->pending = p.optionalString("text");
        book->pendingFromIdea = p.exactlyTrue("fromIdea");
    }

    book->draftSyncDirty = false;
    // Has to follow the assignments above: it records the resume state of the book as filled, and
    // a field set afterwards could make the two differ.
    book->resumeCheckpoint = book->draftResumeText();
    return book;
}

// Id, nickname and avatar must be present, while an unknown age group falls back instead of
// failing the record.
Child childFromApi(const QJsonObject &object)
{
    const JsonReader r(object, "server child");
    Child child;
    child.id = r.requiredString("id");
    child.nickname = r.requiredString("nickname");
    child.age = r.value("ageBucket") == QJsonValue(QStringLiteral("older")) ? AgeBucket::older : AgeBucket::younger;
    child.avatar = r.requiredString("avatar");
    return child;
}
