#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// A JSON object text cut short (a write that stopped half-way, a disk that
// filled up) or damaged further on still holds every value it wrote before
// the damage. Gives the longest prefix that ends after a complete value
// before the first place the parser refuses, closed with the brackets still
// open there, as a text that parses to an object; the text itself when it
// parses already; none when not even the root object's opening survives.
// Values of records cut in the middle come back partial: the record readers
// judge them.
//
// Time and memory grow linearly with the text: the brackets open at a
// place are found again when that place is tried, never kept per place, and
// nothing past the parser's nesting limit is looked at.
[[nodiscard]] std::optional<QByteArray> salvageJsonObject(const QByteArray &text);

// A stored JSON object as bytes, read as far as it can be.
struct SalvagedJsonObject
{
    std::optional<QJsonObject> object;  // what could be read; none when nothing could
    QStringList damage;                 // what was wrong, for the log; empty for a sound text
    bool notUtf8 = false;               // some bytes were not UTF-8 (each read as U+FFFD)
};

// Reads bytes that should be a JSON object in UTF-8. Bytes that are not
// UTF-8 are damage too: they are read as U+FFFD and the rest stays readable.
// A text that does not parse gives what salvageJsonObject() recovers.
[[nodiscard]] SalvagedJsonObject readJsonObjectSalvaging(const QByteArray &bytes);
