/*
 * Sets up WebRTC's audio processing for 16 kHz mono speech and feeds it 10 ms frames. The
 * constructor switches the stages on one by one; after that, playedFrame() gives the module the
 * echo's source and processFrame() cleans the matching captured frame. Both go through the same
 * m_frame, so the calls must not overlap.
 */
#include "platform/webrtc_voice_processor.h"

#include "base/log.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <QDebug>

#include <algorithm>

namespace {

// Logs a refused setting and returns, so one stage that fails does not keep the constructor from
// setting up the others.
void webRtcCheck(int status, const char *what)
{
    if (status != webrtc::AudioProcessing::kNoError)
        qCWarning(lcPlatform) << "voice processing:" << what << "failed with" << status;
}

}  // namespace

WebRtcVoiceProcessor::WebRtcVoiceProcessor()
    : m_frame(std::make_unique<webrtc::AudioFrame>())
{
    // The options are read when the module is created, so they are set before Create(). The Config
    // takes ownership of the objects given to it.
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    // The experimental gain control steers an analog microphone volume,
    // which the application does not touch: the digital one works alone.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    m_apm.reset(webrtc::AudioProcessing::Create(config));
    // Captured input, cleaned output and played stream share one rate and one channel, so m_frame
    // fits both directions.
    webRtcCheck(m_apm->Initialize(kSampleRate, kSampleRate, kSampleRate, webrtc::AudioProcessing::kMono,
                                  webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono),
                "initialising");

    webRtcCheck(m_apm->high_pass_filter()->Enable(true), "the high-pass filter");

    webrtc::EchoCancellation *echo = m_apm->echo_cancellation();
    // With compensation on, the module would expect a drift value before each captured frame, and
    // processFrame() gives none.
    webRtcCheck(echo->enable_drift_compensation(false), "drift compensation");
    webRtcCheck(echo->set_suppression_level(webrtc::EchoCancellation::kHighSuppression), "echo suppression");
    webRtcCheck(echo->Enable(true), "echo cancellation");

    webrtc::NoiseSuppression *noise = m_apm->noise_suppression();
    webRtcCheck(noise->set_level(webrtc::NoiseSuppression::kHigh), "the noise level");
    webRtcCheck(noise->Enable(true), "noise suppression");

    // A child a few metres from the microphone reads -40 dBFS and less: up to
    // 30 dB of gain brings her to the level a close voice has.
    webrtc::GainControl *gain = m_apm->gain_control();
    webRtcCheck(gain->set_mode(webrtc::GainControl::kAdaptiveDigital), "the gain mode");
    // The level is given without its sign: 3 means -3 dBFS.
    webRtcCheck(gain->set_target_level_dbfs(3), "the target level");
    webRtcCheck(gain->set_compression_gain_db(30), "the gain");
    webRtcCheck(gain->enable_limiter(true), "the limiter");
    webRtcCheck(gain->Enable(true), "gain control");

    // Rate and channel count stay as set here; the two frame methods replace the samples.
    m_frame->sample_rate_hz_ = kSampleRate;
    m_frame->num_channels_ = 1;
    m_frame->samples_per_channel_ = kFrameSamples;
}

WebRtcVoiceProcessor::~WebRtcVoiceProcessor() = default;

void WebRtcVoiceProcessor::playedFrame(const std::int16_t *frame)
{
    // The module works on m_frame, so the caller's played samples stay unchanged.
    std::copy_n(frame, kFrameSamples, m_frame->data_);
    m_frame->samples_per_channel_ = kFrameSamples;
    m_apm->ProcessReverseStream(m_frame.get());
}

void WebRtcVoiceProcessor::processFrame(std::int16_t *frame)
{
    std::copy_n(frame, kFrameSamples, m_frame->data_);
    m_frame->samples_per_channel_ = kFrameSamples;
    // With echo cancellation on, the module wants the delay stated anew before each
    // ProcessStream() call and refuses the frame otherwise.
    m_apm->set_stream_delay_ms(kAssumedEchoDelayMs);
    // A frame the module refuses passes as it came.
    if (m_apm->ProcessStream(m_frame.get()) == webrtc::AudioProcessing::kNoError)
        std::copy_n(m_frame->data_, kFrameSamples, frame);
}

std::unique_ptr<VoiceProcessor> WebRtcVoiceProcessor::make()
{
    return std::make_unique<WebRtcVoiceProcessor>();
}
