#pragma once

#include "platform/voice_processor.h"

#include <memory>

namespace webrtc {
class AudioProcessing;
class AudioFrame;
}  // namespace webrtc

// VoiceProcessor on the WebRTC audio-processing module: high-pass filter,
// acoustic echo cancellation (extended filter, delay found by the module
// itself, since neither the sound server's output nor its input latency is
// known here), noise suppression at its high level and adaptive digital gain
// towards -3 dBFS with the limiter on.
class WebRtcVoiceProcessor final : public VoiceProcessor
{
public:
    // The delay assumed between a played frame and its echo in the capture
    // before the module has measured it: output plus input buffering.
    static constexpr int kAssumedEchoDelayMs = 80;

    WebRtcVoiceProcessor();
    ~WebRtcVoiceProcessor() override;

    void playedFrame(const std::int16_t *frame) override;
    void processFrame(std::int16_t *frame) override;

    [[nodiscard]] static std::unique_ptr<VoiceProcessor> make();

private:
    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    std::unique_ptr<webrtc::AudioFrame> m_frame;
};
