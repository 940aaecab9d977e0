#include "story/recorder_port.h"

#include "base/log.h"

#include <exception>

QCoro::Task<> stopAndDiscardTake(QPointer<RecorderPort> recorder)
{
    if (!recorder)
        co_return;
    try {
        auto stopping = recorder->stop();
        const RecordingResult take = co_await std::move(stopping);
        if (recorder)
            recorder->discard(take);
    } catch (const std::exception &e) {
        // The microphone was not running or is already gone: nothing to keep.
        qCDebug(lcStory).noquote() << "no take to discard:" << e.what();
    }
}
