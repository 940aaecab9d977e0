#pragma once

#include "story/recording_result.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

// The microphone. Input levels are broadcast through the levels() signal:
// every connected receiver sees each reading, and one that connects late sees
// only later readings.
class RecorderPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the microphone may be used (asking the user where the platform
    // requires it).
    virtual QCoro::Task<bool> ensurePermission() = 0;
    // Begins a new take; throws when the microphone cannot be opened.
    virtual QCoro::Task<void> start() = 0;
    // Ends the take and describes it.
    virtual QCoro::Task<RecordingResult> stop() = 0;
    // Forgets a take and deletes its file in the background; failures are
    // ignored.
    virtual void discard(RecordingResult take) = 0;
    // One take made of takes in order. Callers pass at least two.
    virtual QCoro::Task<RecordingResult> join(QList<RecordingResult> takes) = 0;

signals:
    // An input level from 0 (silence) to 1 (loud), about every 90 ms while a
    // take runs.
    void levels(double level);
    // The running take paused by itself: an audio interruption, or its
    // microphone changed or went away. Nothing more is recorded into it and
    // its levels read as silence; stop() still ends it with what was heard
    // before. Listeners may stop or restart the take from inside.
    void interrupted();
};

// Ends a take that nobody will use any more (its screen went away while it
// ran, the child stopped) and throws it away. The recorder outlives every
// screen; nothing is done once it is gone, and a recorder that was not
// running (or fails to stop) leaves nothing to throw away.
QCoro::Task<> stopAndDiscardTake(QPointer<RecorderPort> recorder);
