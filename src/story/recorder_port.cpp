#include "story/recorder_port.h"

QCoro::Task<> stopAndDiscardTake(QPointer<RecorderPort> recorder)
{
    if (!recorder)
        co_return;
    auto stopping = recorder->stop();
    const RecordingResult take = co_await std::move(stopping);
    if (recorder)
        recorder->discard(take);
}
