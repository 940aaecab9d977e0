#pragma once

#include <QList>

enum class HapticKind { selectionClick, mediumImpact };

// Haptic feedback. The desktop has none, so each call only records what was
// asked, in order; tests read and clear the record.
class Haptics
{
public:
    static void selectionClick() { play(HapticKind::selectionClick); }
    static void mediumImpact() { play(HapticKind::mediumImpact); }
    static void play(HapticKind kind);

    [[nodiscard]] static QList<HapticKind> record();
    static void clearRecord();

    Haptics() = delete;
};
