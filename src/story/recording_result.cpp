/*
 * Writes a take to a debug stream as one line, adding its path only when there is one.
 */
#include "story/recording_result.h"

QDebug operator<<(QDebug debug, const RecordingResult &take)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "RecordingResult(" << take.id << ", " << take.duration.count() << " ms"
                    << (take.hasSpeech ? ", speech" : ", silent");
    if (take.path)
        debug << ", " << *take.path;
    return debug << ')';
}
