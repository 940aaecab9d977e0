// Feeds arbitrary bytes to every reader of outside data: the stored-state
// records, the server records and the release configuration. A reader may
// refuse its input with JsonReadError and nothing else; whatever it accepts
// must survive a write and a second read unchanged.
#include "config/release_config.h"
#include "data/models.h"

#include "fuzz_support.h"

#include <QJsonDocument>

namespace {

// Results are dropped: what matters is that these calls cope with whatever values an accepted book
// holds.
void exerciseBook(const Book &book)
{
    (void)book.resumeStage();
    (void)book.coverAsset();
    (void)book.draftPageVersions();
    (void)QJsonDocument(book.draftResume()).toJson(QJsonDocument::Compact);
    Book copy;
    copy.copyDraftResume(book);
}

// Tries the same object as each kind of record. Each reader has a tryRead of its own, so a refusal
// by one does not keep the later ones from running; a failed check aborts and is not caught there.
void readObject(const QJsonObject &o)
{
    tryRead([&] {
        const BookPtr book = Book::fromJson(o);
        exerciseBook(*book);
        // Compares the two books rather than their JSON, so input keys that the reader ignores do
        // not count as a difference.
        check(*Book::fromJson(book->toJson()) == *book, "stored book");
    });
    tryRead([&] {
        const BookPtr book = bookFromApi(o);
        exerciseBook(*book);
        Book stored = *book;
        // Dropped from the copy before the comparison, so a server book is not required to carry
        // its checkpoint through toJson() and back.
        stored.resumeCheckpoint.reset();
        check(*Book::fromJson(stored.toJson()) == stored, "server book");
    });
    tryRead([&] {
        const StoryPage page = StoryPage::fromJson(o);
        check(StoryPage::fromJson(page.toJson()) == page, "stored page");
    });
    tryRead([&] {
        const StoryPage page = pageFromApi(o);
        check(StoryPage::fromJson(page.toJson()) == page, "server page");
    });
    tryRead([&] {
        const Child child = Child::fromJson(o);
        check(Child::fromJson(child.toJson()) == child, "child");
    });
    tryRead([&] { (void)childFromApi(o); });
    tryRead([&] {
        const Usage usage = Usage::fromJson(o);
        check(Usage::fromJson(usage.toJson()) == usage, "usage");
    });
    tryRead([&] {
        const ParentSettings settings = ParentSettings::fromJson(o);
        check(ParentSettings::fromJson(settings.toJson()) == settings, "settings");
        (void)settings.listen.copyWith(std::nullopt, std::nullopt, settings.listen.images, settings.listen.chapters);
    });
    // A fork can be refused without a throw, by an empty optional. The check compares optionals,
    // so a second read that comes back empty fails too.
    tryRead([&] {
        if (const std::optional<StoryFork> fork = StoryFork::fromJson(o))
            check(StoryFork::fromJson(fork->toJson()) == fork, "fork");
    });
    tryRead([&] { (void)ShareItem::fromApi(o); });
    tryRead([&] { (void)ListenSession::fromApi(o); });
    (void)ReleaseConfig::defaults().merge(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Wraps the fuzzer's buffer without copying it, so nothing may keep these bytes past this
    // call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const ReleaseConfig config = ReleaseConfig::fromBytes(bytes, QStringLiteral("https://api.example.com"));
    (void)config.merge(QJsonObject());

    // Free text from the child's words drives the seeds' follow-up questions.
    const QString text = QString::fromUtf8(bytes);
    // The size picks the other arguments: 10 bytes give 2 and true, 11 bytes give 3 and false.
    for (const StorySeed seed : StorySeed::values())
        (void)seed.followUp(text, int(size % 4), size % 5 == 0);
    (void)PictureName::sanitize(text);
    (void)ReleaseConfig::isAcceptableApiBaseUrl(text);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Text that does not parse leaves a null document, and the reader then gets a null value. It
    // runs outside tryRead, so even a JsonReadError from it would end the run.
    const QList<StoryIdea> ideas = storyIdeasFromApi(document.isArray() ? QJsonValue(document.array()) : QJsonValue());
    check(storyIdeasFromApi(storyIdeasToJson(ideas)) == ideas, "idea cards");
    // Anything but an object at the root is read here as an empty object.
    tryRead([&] { (void)ListenSettings::fromJson(document.object()); });

    if (document.isObject()) {
        readObject(document.object());
        // A state-shaped document: lists of records under their keys.
        for (const QJsonValue &value : document.object()) {
            if (value.isObject())
                readObject(value.toObject());
        }
    } else if (document.isArray()) {
        // No tryRead surrounds this call: a refusal thrown for one entry must not leave readEach.
        QStringList errors;
        (void)readEach(
            document.array(),
            [](const QJsonValue &v) {
                if (!v.isObject())
                    throw JsonReadError(QStringLiteral("not an object"));
                return bookFromApi(v.toObject());
            },
            &errors);
        // The same entries again, this time as every kind of record and not only as server books.
        for (const QJsonValue &value : document.array()) {
            if (value.isObject())
                readObject(value.toObject());
        }
    }
    return 0;
}
