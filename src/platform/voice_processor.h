#pragma once

#include <cstdint>
#include <memory>

// Cleans the microphone's 16 kHz mono stream for speech, 10 ms at a time:
// echo cancellation against what the application itself plays, noise
// suppression and automatic gain. The recorder keeps one per microphone, so
// that what it has learnt (the room's echo, the voice's level) carries over
// from take to take; not thread-safe (used on the recorder's processing
// thread only, by one take at a time).
//
// Where the platform's own input does this work (the voice-processing input
// unit of macOS), its recorder uses no processor: the interface is where such
// a capture would stand in for QAudioSource plus this chain.
class VoiceProcessor
{
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = kSampleRate / 100;

    virtual ~VoiceProcessor() = default;

    // What the loudspeakers were given over the same 10 ms, before the
    // matching captured frame: the echo's source (silence when nothing plays).
    virtual void playedFrame(const std::int16_t *frame) = 0;
    // One captured frame of kFrameSamples, cleaned in place.
    virtual void processFrame(std::int16_t *frame) = 0;
};

// Makes a processor (for a new microphone).
using VoiceProcessorFactory = std::unique_ptr<VoiceProcessor> (*)();
