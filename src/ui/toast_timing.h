#pragma once

#include <QString>

#include <algorithm>

// How long a notice of this text takes to read: a second to notice it and
// a little more for each character, so that a long message (a failure and
// what to do about it) stays up until it is read. The child and parent
// toasts stay at least their own standard time.
[[nodiscard]] inline int toastReadingMs(const QString &text)
{
    constexpr int kNoticeMs = 1000;
    constexpr int kPerCharacterMs = 130;
    const auto shown = std::count_if(text.begin(), text.end(),
                                     [](QChar c) { return !c.isSpace() && !c.isLowSurrogate(); });
    return kNoticeMs + int(shown) * kPerCharacterMs;
}
