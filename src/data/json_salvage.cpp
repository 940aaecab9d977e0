#include "data/json_salvage.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Qt's parser refuses a document whose containers, the root included, nest
// deeper than this.
constexpr qsizetype kJsonSalvageDepthLimit = 1024;

// How many cut points are tried, newest first. The newest one before the
// place the parser refused parses unless the damage began in the value that
// ends there (a broken number before a comma), so a few tries are plenty;
// the cap keeps the worst case linear in the text.
constexpr int kJsonSalvageTries = 16;

bool jsonSalvageIsObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

bool jsonSalvageIsBare(char c)
{
    switch (c) {
    case '{':
    case '}':
    case '[':
    case ']':
    case ':':
    case ',':
    case '"':
    case ' ':
    case '\t':
    case '\n':
    case '\r':
        return false;
    default:
        return true;
    }
}

// The containers open after the first bytes of a text; false when its root
// is not an object.
struct JsonSalvageOpen
{
    QByteArray open;  // '{' and '[', outermost first
    bool objectRoot = true;
};

// Reads text up to end as the parser would, noting every place where a
// complete value ends inside a container (after a closing bracket, after a
// string that is a value rather than a key, after a bare number or literal,
// before a comma): onCut(length) for the prefix that ends there. Stops at
// the root's close (what follows is not the object's) and where the nesting
// passes the parser's limit (no prefix past it parses). Memory: the open
// containers only, at most the limit.
template<typename OnCut>
JsonSalvageOpen jsonSalvageScan(const QByteArray &text, qsizetype end, OnCut onCut)
{
    JsonSalvageOpen scan;
    QByteArray &open = scan.open;
    std::vector<bool> expectKey;  // per open container: an object waiting for a key
    bool inString = false;
    bool escaped = false;
    bool stringIsKey = false;
    bool inBare = false;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = text.at(i);
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                if (!stringIsKey && !open.isEmpty())
                    onCut(i + 1);
            }
            continue;
        }
        const bool bare = jsonSalvageIsBare(c);
        if (inBare && !bare) {
            inBare = false;
            onCut(i);
        }
        switch (c) {
        case '"':
            inString = true;
            stringIsKey = !open.isEmpty() && open.back() == '{' && expectKey.back();
            break;
        case '{':
        case '[':
            if (open.isEmpty() && c != '{') {
                scan.objectRoot = false;
                return scan;
            }
            if (open.size() == kJsonSalvageDepthLimit)
                return scan;
            open += c;
            expectKey.push_back(c == '{');
            if (open.size() == 1)
                onCut(i + 1);
            break;
        case '}':
        case ']':
            if (open.isEmpty())
                break;
            open.chop(1);
            expectKey.pop_back();
            onCut(i + 1);
            if (open.isEmpty())
                return scan;  // the root closed
            break;
        case ':':
            if (!expectKey.empty())
                expectKey.back() = false;
            break;
        case ',':
            if (!open.isEmpty()) {
                onCut(i);
                expectKey.back() = open.back() == '{';
            }
            break;
        default:
            inBare = bare && !open.isEmpty();
            break;
        }
    }
    return scan;
}

std::optional<QByteArray> jsonSalvageFrom(const QByteArray &text, const QJsonParseError &error)
{
    // No prefix that reaches the place the parser refused can parse.
    const qsizetype refused = std::clamp<qsizetype>(error.offset, 0, text.size());

    // The newest cut points only, in a ring.
    std::array<qsizetype, kJsonSalvageTries> cuts{};
    int count = 0;
    const JsonSalvageOpen scan = jsonSalvageScan(text, refused, [&](qsizetype length) {
        if (count > 0 && cuts[(count - 1) % kJsonSalvageTries] == length)
            return;  // a number ended by a comma: one place, noted once
        cuts[count % kJsonSalvageTries] = length;
        ++count;
    });
    if (!scan.objectRoot)
        return std::nullopt;

    for (int tried = 0; tried < std::min(count, kJsonSalvageTries); ++tried) {
        const qsizetype length = cuts[(count - 1 - tried) % kJsonSalvageTries];
        // What is open there is read again from the start: no copy of it is
        // kept for every place.
        const QByteArray open = jsonSalvageScan(text, length, [](qsizetype) {}).open;
        QByteArray candidate;
        candidate.reserve(length + open.size());
        candidate.append(text.constData(), length);
        for (qsizetype i = open.size() - 1; i >= 0; --i)
            candidate += open.at(i) == '{' ? '}' : ']';
        if (jsonSalvageIsObject(candidate))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> salvageJsonObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? std::optional<QByteArray>(text) : std::nullopt;
    return jsonSalvageFrom(text, error);
}

SalvagedJsonObject readJsonObjectSalvaging(const QByteArray &bytes)
{
    SalvagedJsonObject result;
    QByteArray text = bytes;
    if (!QByteArrayView(bytes).isValidUtf8()) {
        result.notUtf8 = true;
        result.damage << QStringLiteral("bytes that are not UTF-8");
        text = QString::fromUtf8(bytes).toUtf8();
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        result.damage << QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
        // A document cut short (a write that stopped, a full disk) still holds
        // everything written before the cut.
        if (const std::optional<QByteArray> salvaged = jsonSalvageFrom(text, error))
            document = QJsonDocument::fromJson(*salvaged);
    } else if (!document.isObject()) {
        result.damage << QStringLiteral("not an object");
    }
    if (document.isObject())
        result.object = document.object();
    return result;
}
