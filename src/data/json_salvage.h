#pragma once

#include <QByteArray>

#include <optional>

// A JSON object text cut short (a write that stopped half-way, a disk that
// filled up) still holds every value it wrote before the cut. Gives the
// longest prefix that ends after a complete value, closed with the brackets
// still open, as a text that parses to an object; the text itself when it
// parses already; none when not even the root object's opening survives or
// the damage is not a cut (the text breaks off inside a value everywhere).
// Values of records cut in the middle come back partial: the record readers
// judge them.
[[nodiscard]] std::optional<QByteArray> salvageJsonObject(const QByteArray &text);
