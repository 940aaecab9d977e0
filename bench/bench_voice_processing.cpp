// Cost of cleaning the microphone's signal (echo cancelling against what the
// application plays, noise suppression, gain) per second of audio, against
// the raw recorder's own handling of the same samples (collected and
// metered, nothing else) in the same run. Both run the recorder's processing
// half (VoiceTake) on 10 s takes of a voice with fan noise over music, handed
// over in pieces of 100 ms as the sound card does; the figure is the
// thread's processor time, as milliseconds per second of audio and as a
// share of one core (the recorder's processing thread has a core's share to
// itself; the UI thread only moves the pieces).
//
//     build/bench/bench_voice_processing [rounds]
#include "support/bench_figures.h"

#include "platform/voice_take.h"
#include "platform/webrtc_voice_processor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <vector>

namespace {

constexpr int kBenchRate = VoiceProcessor::kSampleRate;
constexpr double kTakeSeconds = 10;

// A take's sound: what the microphone hears (voice, fan, the music's echo)
// and what the loudspeakers played.
struct BenchSound
{
    QByteArray captured;
    QByteArray played;
};

BenchSound benchSound()
{
    const auto n = size_t(kTakeSeconds * kBenchRate);
    QRandomGenerator random(3);
    std::vector<qint16> mic(n), speakers(n);
    double low = 0;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kBenchRate;
        const double music = 0.2
                             * (std::sin(2 * std::numbers::pi * 261.6 * t)
                                + std::sin(2 * std::numbers::pi * 329.6 * t));
        phase += 2 * std::numbers::pi * 260 / kBenchRate;
        const double syllable = std::fmod(t, 0.3) < 0.18 ? std::sin(std::numbers::pi * std::fmod(t, 0.3) / 0.18) : 0;
        double voice = 0;
        for (int k = 1; k <= 8; ++k)
            voice += std::sin(k * phase) / k;
        low = 0.7 * low + 0.3 * (random.generateDouble() * 2 - 1);
        const double heard = 0.1 * syllable * voice + 0.03 * low;
        speakers[i] = qint16(std::lround(music * 32767));
        mic[i] = qint16(
            std::lround(std::clamp(heard + 0.5 * (i >= 640 ? speakers[i - 640] / 32767.0 : 0), -1.0, 1.0) * 32767));
    }
    return {QByteArray(reinterpret_cast<const char *>(mic.data()), qsizetype(n * 2)),
            QByteArray(reinterpret_cast<const char *>(speakers.data()), qsizetype(n * 2))};
}

// Processor ms for one take through the chain.
double oneTake(const BenchSound &sound, bool cleaned)
{
    const double start = Bench::threadCpuMs();
    VoiceTake take(cleaned ? WebRtcVoiceProcessor::make() : nullptr);
    constexpr qsizetype kPiece = kBenchRate / 10 * 2;
    for (qsizetype at = 0; at < sound.captured.size(); at += kPiece) {
        take.push(sound.captured.mid(at, kPiece), sound.played.mid(at, kPiece));
        (void)take.takePeak();
    }
    const QByteArray out = take.finish();
    const double spent = Bench::threadCpuMs() - start;
    if (out.size() != sound.captured.size())
        std::fprintf(stderr, "unexpected take length %lld\n", out.size());
    return spent;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const BenchSound sound = benchSound();

    std::vector<double> raw, cleaned;
    (void)oneTake(sound, true);  // warm up
    for (int i = 0; i < rounds; ++i) {
        raw.push_back(oneTake(sound, false));
        cleaned.push_back(oneTake(sound, true));
    }
    const double rawPerSecond = Bench::median(raw) / kTakeSeconds;
    const double cleanedPerSecond = Bench::median(cleaned) / kTakeSeconds;
    std::printf("voice processing, %d rounds of %.0f s takes (median processor time of the thread):\n", rounds,
                kTakeSeconds);
    std::printf("  raw recorder:     %7.3f ms per second of audio  (%.2f %% of one core)\n", rawPerSecond,
                rawPerSecond / 10.0);
    std::printf("  cleaned (WebRTC): %7.3f ms per second of audio  (%.2f %% of one core)\n", cleanedPerSecond,
                cleanedPerSecond / 10.0);
    std::printf("  cleaning alone:   %7.3f ms per second of audio  (%.2f %% of one core; target at most 3 %%)\n",
                cleanedPerSecond - rawPerSecond, (cleanedPerSecond - rawPerSecond) / 10.0);
    return 0;
}
