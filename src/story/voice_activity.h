#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// Decides from microphone input levels (0 silent .. 1 loud, about every
// 90 ms) whether a child has started and is still speaking. The first 450 ms
// of a take calibrate the threshold to the room's noise.
class VoiceActivity
{
public:
    static constexpr double kDefaultThreshold = 0.2;
    static constexpr qint64 kCalibrationMs = 450;
    static constexpr double kCalibrationCeiling = 0.45;  // louder is speech, not room noise
    static constexpr double kNoiseMargin = 0.14;
    static constexpr double kMinThreshold = 0.18;
    static constexpr double kMaxThreshold = 0.5;
    static constexpr qint64 kSamplePeriodMs = 90;
    static constexpr qint64 kMaxGapMs = 250;
    static constexpr qint64 kHeardAfterMs = 270;

    // Feeds one level taken at now; started is the take's start (none outside
    // a take: no calibration). True when the sample counted as voiced.
    bool addSample(const QDateTime &now, const std::optional<QDateTime> &started, double level);
    void reset();

    [[nodiscard]] const std::optional<QDateTime> &lastVoiceAt() const { return m_lastVoiceAt; }
    [[nodiscard]] bool heard() const { return m_heard; }
    [[nodiscard]] const QList<double> &noiseLevels() const { return m_noiseLevels; }
    [[nodiscard]] double threshold() const { return m_threshold; }
    [[nodiscard]] qint64 voicedMs() const { return m_voicedMs; }
    [[nodiscard]] const std::optional<QDateTime> &lastSampleAt() const { return m_lastSampleAt; }

private:
    std::optional<QDateTime> m_lastVoiceAt;
    bool m_heard = false;
    QList<double> m_noiseLevels;
    double m_threshold = kDefaultThreshold;
    qint64 m_voicedMs = 0;
    std::optional<QDateTime> m_lastSampleAt;
};
