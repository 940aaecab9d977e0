/*
 * Converts a book page to its stored JSON object and back, and prints a short form for debugging.
 * Both directions must use the same keys, since a key written but not read would be lost at the
 * next load. Reading is strict about the page's identity, number, text and picture, and falls back
 * to defaults for its counters and flags.
 */
#include "data/story_page.h"

#include "base/json_reader.h"
#include "data/picture_name.h"

QJsonObject StoryPage::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("index"), index);
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("illustration"), illustration);
    o.insert(QStringLiteral("raw"), JsonReader::orNull(raw));
    o.insert(QStringLiteral("fromIdea"), fromIdea);
    o.insert(QStringLiteral("nextIdeas"), storyIdeasToJson(nextIdeas));
    o.insert(QStringLiteral("child"), JsonReader::orNull(child));
    o.insert(QStringLiteral("rec"), JsonReader::orNull(rec));
    o.insert(QStringLiteral("recSec"), recSec);
    o.insert(QStringLiteral("rev"), rev);
    o.insert(QStringLiteral("redraw"), redraw);
    o.insert(QStringLiteral("note"), JsonReader::orNull(note));
    o.insert(QStringLiteral("narr"), JsonReader::orNull(narr));
    // Unlike the optional fields above, these two leave their key out altogether when they hold no
    // value.
    if (parentNarr)
        o.insert(QStringLiteral("parentNarr"), *parentNarr);
    if (recUrl)
        o.insert(QStringLiteral("recUrl"), *recUrl);
    // A page without timings still gets the key, with an empty array.
    QJsonArray timings;
    for (int t : tim)
        timings.append(t);
    o.insert(QStringLiteral("tim"), timings);
    return o;
}

StoryPage StoryPage::fromJson(const QJsonObject &object)
{
    const JsonReader r(object, "page");
    StoryPage page;
    page.id = r.requiredString("id");
    page.index = r.requiredInt("index");
    page.text = r.requiredString("text");
    // The key must be present, but a value that is neither a web address nor a bare key becomes
    // empty instead of failing the page.
    page.illustration = PictureName::sanitize(r.requiredString("illustration"));
    page.raw = r.optionalString("raw");
    page.child = r.optionalString("child");
    page.rec = r.optionalString("rec");
    page.note = r.optionalString("note");
    page.narr = r.optionalString("narr");
    page.parentNarr = r.optionalString("parentNarr");
    page.recUrl = r.optionalString("recUrl");
    page.fromIdea = r.boolean("fromIdea", false);
    // Malformed idea cards are skipped here and do not make the page unreadable.
    page.nextIdeas = storyIdeasFromApi(r.value("nextIdeas"));
    page.recSec = r.integer("recSec", 0);
    // The fallback is 1, not 0, to match the member's initial value: a page stored without "rev"
    // is at its first picture revision.
    page.rev = r.integer("rev", 1);
    page.redraw = r.integer("redraw", 0);
    page.tim = r.intList("tim");
    return page;
}

QDebug operator<<(QDebug debug, const StoryPage &page)
{
    // Restores the caller's stream settings on return, so nospace() does not leak into what is
    // logged next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "StoryPage(" << page.id << ", #" << page.index << ", " << page.text << ", " << page.illustration
                    << ", rev " << page.rev << ')';
    return debug;
}
