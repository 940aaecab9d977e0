#include "ui/haptics.h"

namespace {
QList<HapticKind> &played()
{
    static QList<HapticKind> list;
    return list;
}
}  // namespace

void Haptics::play(HapticKind kind)
{
    // Bounded so that a long session does not grow it without end.
    if (played().size() >= 1000)
        played().removeFirst();
    played().append(kind);
}

QList<HapticKind> Haptics::record()
{
    return played();
}

void Haptics::clearRecord()
{
    played().clear();
}
