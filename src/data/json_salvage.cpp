#include "data/json_salvage.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <vector>

namespace {

// How many cut points are tried, newest first, before giving up: a cut text
// parses at its last cut point; further tries are for damage that is no cut.
constexpr int kJsonSalvageTries = 64;

struct JsonSalvageCut
{
    qsizetype end;       // the prefix's length
    QByteArray closers;  // what closes the containers open there
};

QByteArray jsonSalvageClosers(const QByteArray &open)
{
    QByteArray closers;
    closers.reserve(open.size());
    for (qsizetype i = open.size() - 1; i >= 0; --i)
        closers += open.at(i) == '{' ? '}' : ']';
    return closers;
}

bool jsonSalvageIsObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

}  // namespace

std::optional<QByteArray> salvageJsonObject(const QByteArray &text)
{
    if (jsonSalvageIsObject(text))
        return text;

    // One pass that notes every place where a complete value ends inside a
    // container: after a closing bracket, after a string that is a value (not
    // a key), and before a comma.
    std::vector<JsonSalvageCut> cuts;
    QByteArray open;              // '{' and '[' still open
    std::vector<bool> expectKey;  // per open container: an object waiting for a key
    bool inString = false;
    bool escaped = false;
    bool stringIsKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"') {
                inString = false;
                if (!stringIsKey && !open.isEmpty())
                    cuts.push_back({i + 1, jsonSalvageClosers(open)});
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            stringIsKey = !open.isEmpty() && open.back() == '{' && expectKey.back();
            break;
        case '{':
        case '[':
            if (open.isEmpty() && c != '{')
                return std::nullopt;
            open += c;
            expectKey.push_back(c == '{');
            if (open.size() == 1)
                cuts.push_back({i + 1, QByteArray("}")});
            break;
        case '}':
        case ']':
            if (open.isEmpty())
                break;
            open.chop(1);
            expectKey.pop_back();
            cuts.push_back({i + 1, jsonSalvageClosers(open)});
            if (open.isEmpty())
                i = text.size();  // the root closed: what follows is not ours
            break;
        case ':':
            if (!expectKey.empty())
                expectKey.back() = false;
            break;
        case ',':
            if (!open.isEmpty()) {
                cuts.push_back({i, jsonSalvageClosers(open)});
                expectKey.back() = open.back() == '{';
            }
            break;
        default:
            break;
        }
    }

    int tries = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend() && tries < kJsonSalvageTries; ++it, ++tries) {
        QByteArray candidate = text.left(it->end);
        candidate += it->closers;
        if (jsonSalvageIsObject(candidate))
            return candidate;
    }
    return std::nullopt;
}
