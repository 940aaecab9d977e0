/*
 * Judges each input level as voiced or not, first fitting the threshold to quiet early samples,
 * then adding up voiced time.
 */
#include "story/voice_activity.h"

#include <algorithm>
#include <numeric>

bool VoiceActivity::addSample(const QDateTime &now, const std::optional<QDateTime> &started, double level)
{
    const qint64 gap = m_lastSampleAt ? m_lastSampleAt->msecsTo(now) : kSamplePeriodMs;
    m_lastSampleAt = now;

    if (started && started->msecsTo(now) < kCalibrationMs && level < kCalibrationCeiling) {
        m_noiseLevels.append(level);
        const double mean = std::accumulate(m_noiseLevels.cbegin(), m_noiseLevels.cend(), 0.0) / m_noiseLevels.size();
        // A mean of 0.1 gives 0.24; a mean of 0.02 gives 0.16, raised to 0.18.
        m_threshold = std::clamp(mean + kNoiseMargin, kMinThreshold, kMaxThreshold);
        return false;
    }
    if (!(level > m_threshold))
        return false;

    // A long pause between samples counts as one sample period.
    m_voicedMs += (gap >= 0 && gap <= kMaxGapMs) ? gap : kSamplePeriodMs;
    // At 90 ms per sample the third voiced one reaches 270; pauses don't reset the sum.
    if (m_voicedMs >= kHeardAfterMs)
        m_heard = true;
    m_lastVoiceAt = now;
    return true;
}

void VoiceActivity::reset()
{
    *this = VoiceActivity();
}
