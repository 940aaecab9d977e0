#pragma once

#include <QDebug>
#include <QString>

#include <chrono>
#include <optional>

// One recorded take, as a RecorderPort describes it after stop() or join().
struct RecordingResult
{
    // The file path for a real take (empty when the recorder gave no path);
    // "rec-" and the epoch milliseconds for a demonstration take.
    QString id;
    // From the start of recording to its stop.
    std::chrono::milliseconds duration{0};
    // The take held enough loud input to be worth transcribing.
    bool hasSpeech = false;
    // The local WAV file; none for demonstration takes.
    std::optional<QString> path;

    bool operator==(const RecordingResult &) const = default;
};

QDebug operator<<(QDebug debug, const RecordingResult &take);
