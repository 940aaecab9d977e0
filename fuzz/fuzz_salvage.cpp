// Feeds arbitrary bytes to the reader of the stored state document: the
// UTF-8 check, the salvage of a text that does not parse, and the stored
// records read from what it recovers. Whatever the salvage gives back must
// parse to an object and be the input itself (a sound object) or a prefix of
// it closed with brackets; a sound object cut anywhere after its opening
// must still give something back. Time and memory are bounded by the
// fuzzer's limits (scripts/fuzz.sh).
#include "data/json_salvage.h"
#include "data/models.h"
#include "fuzz_support.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

bool salvageParsesToObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// The depth limit of Qt's parser: no closing run can be longer.
constexpr qsizetype kSalvageFuzzDepth = 1024;

void salvageCheckResult(const QByteArray &text, const std::optional<QByteArray> &salvaged)
{
    if (!salvaged)
        return;
    check(salvageParsesToObject(*salvaged), "the salvaged text does not parse to an object");
    qsizetype prefix = salvaged->size();
    while (prefix > 0 && (salvaged->at(prefix - 1) == '}' || salvaged->at(prefix - 1) == ']'))
        --prefix;
    // The closers may begin inside the run of brackets the input had there.
    while (prefix < salvaged->size() && prefix < text.size() && salvaged->at(prefix) == text.at(prefix))
        ++prefix;
    check(text.startsWith(QByteArrayView(salvaged->constData(), prefix)), "not a prefix of the input");
    check(salvaged->size() - prefix <= kSalvageFuzzDepth, "more closers than the depth limit");
}

void salvageReadRecords(const QJsonObject &root)
{
    for (const QJsonValue &entry : root.value(QLatin1String("children")).toArray())
        tryRead([&] { (void)Child::fromJson(entry.toObject()); });
    for (const QJsonValue &entry : root.value(QLatin1String("books")).toArray())
        tryRead([&] { (void)Book::fromJson(entry.toObject()); });
    const QJsonObject usage = root.value(QLatin1String("usage")).toObject();
    for (const QJsonValue &entry : usage)
        tryRead([&] { (void)Usage::fromJson(entry.toObject()); });
    tryRead([&] { (void)ParentSettings::fromJson(root.value(QLatin1String("settings")).toObject()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const SalvagedJsonObject read = readJsonObjectSalvaging(bytes);
    const bool utf8 = QByteArrayView(bytes).isValidUtf8();
    check(read.notUtf8 == !utf8, "UTF-8 damage missed or invented");
    const bool sound = utf8 && salvageParsesToObject(bytes);
    check(sound == read.damage.isEmpty(), "damage missed or invented");
    if (sound)
        check(read.object == QJsonDocument::fromJson(bytes).object(), "a sound object read differently");
    if (read.object)
        salvageReadRecords(*read.object);

    const std::optional<QByteArray> salvaged = salvageJsonObject(bytes);
    salvageCheckResult(bytes, salvaged);
    if (sound) {
        check(salvaged == bytes, "a sound object was changed");
        // Cut anywhere after the root's opening: something comes back.
        const qsizetype opening = bytes.indexOf('{');
        const qsizetype cut = opening + 1 + qsizetype(size * 7919 % (size - opening));
        const QByteArray prefix = bytes.left(cut);
        const std::optional<QByteArray> fromCut = salvageJsonObject(prefix);
        check(fromCut.has_value(), "a cut object gave nothing back");
        salvageCheckResult(prefix, fromCut);
    }
    return 0;
}
