// The recorder's cleaning chain on fixed, generated sound: a voice (harmonic
// tones with a syllable rhythm) with noise, with the echo of what the
// application plays, and far from the microphone. Each case measures the
// signal before and after the chain.
#include "platform/voice_take.h"
#include "platform/webrtc_voice_processor.h"

#include "test_runner.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tst_voice_processing {

namespace {

constexpr int kRate = VoiceProcessor::kSampleRate;

using Signal = std::vector<double>;  // -1..1

// A child's voice: a 260 Hz fundamental gliding a little, eight harmonics
// falling off, in syllables of 180 ms with 120 ms between them, and words of
// five syllables with 0.6 s between them. Silent before `from` seconds.
Signal voice(double seconds, double peak, double from = 0)
{
    Signal out(size_t(seconds * kRate), 0.0);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate - from;
        if (t < 0)
            continue;
        const double word = std::fmod(t, 2.1);  // 5 × 0.3 s of syllables, then 0.6 s
        if (word >= 1.5)
            continue;
        const double syllable = std::fmod(word, 0.3);
        if (syllable >= 0.18)
            continue;
        const double envelope = std::sin(std::numbers::pi * syllable / 0.18);
        const double f0 = 260 + 30 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * f0 / kRate;
        double sample = 0;
        for (int k = 1; k <= 8; ++k)
            sample += std::sin(k * phase) / k;
        out[i] = peak * envelope * sample / 2.0;
    }
    return out;
}

// Steady fan-like noise: white noise through a gentle low-pass.
Signal noise(double seconds, double rms, quint32 seed)
{
    QRandomGenerator random(seed);
    Signal out(size_t(seconds * kRate));
    double low = 0;
    for (double &sample : out) {
        low = 0.7 * low + 0.3 * (random.generateDouble() * 2 - 1);
        sample = low;
    }
    double energy = 0;
    for (const double sample : out)
        energy += sample * sample;
    const double scale = rms / std::sqrt(energy / out.size());
    for (double &sample : out)
        sample *= scale;
    return out;
}

// Theme music as the application plays it: chords of three tones changing
// every half second, with a soft attack.
Signal music(double seconds, double peak)
{
    static const double kChords[4][3] = {{261.6, 329.6, 392.0},
                                         {220.0, 261.6, 329.6},
                                         {174.6, 220.0, 261.6},
                                         {196.0, 246.9, 293.7}};
    Signal out(size_t(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const auto &chord = kChords[size_t(t / 0.5) % 4];
        const double within = std::fmod(t, 0.5);
        const double envelope = std::min(1.0, within / 0.03) * std::exp(-within * 1.5);
        double sample = 0;
        for (const double f : chord)
            sample += std::sin(2 * std::numbers::pi * f * t) + 0.3 * std::sin(4 * std::numbers::pi * f * t);
        out[i] = peak * envelope * sample / 4.0;
    }
    return out;
}

// What a room makes of played sound: later, quieter, and a little muffled.
Signal echoOf(const Signal &played, double delayMs, double gain)
{
    Signal out(played.size(), 0.0);
    const auto delay = size_t(delayMs * kRate / 1000);
    double low = 0;
    for (size_t i = delay; i < out.size(); ++i) {
        low = 0.6 * low + 0.4 * played[i - delay];
        out[i] = gain * low;
    }
    return out;
}

Signal sum(const Signal &a, const Signal &b)
{
    Signal out(a);
    for (size_t i = 0; i < out.size() && i < b.size(); ++i)
        out[i] += b[i];
    return out;
}

QByteArray pcmOf(const Signal &signal)
{
    QByteArray out(qsizetype(signal.size()) * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(out.data());
    for (size_t i = 0; i < signal.size(); ++i)
        samples[i] = qint16(std::lround(std::clamp(signal[i], -1.0, 1.0) * 32767));
    return out;
}

Signal signalOf(const QByteArray &pcm)
{
    Signal out(size_t(pcm.size() / 2));
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = samples[i] / 32767.0;
    return out;
}

// The recorder's chain: the take as the sound card hands it over, in pieces
// of 100 ms, with what was played over each piece.
Signal throughTheChain(const Signal &captured, const Signal &played, std::shared_ptr<VoiceProcessor> processor)
{
    VoiceTake take(std::move(processor));
    const QByteArray mic = pcmOf(captured);
    const QByteArray speakers = pcmOf(played);
    constexpr qsizetype kPiece = kRate / 10 * 2;
    for (qsizetype at = 0; at < mic.size(); at += kPiece)
        take.push(mic.mid(at, kPiece), speakers.mid(at, kPiece));
    return signalOf(take.finish());
}

Signal throughTheChain(const Signal &captured, const Signal &played = {})
{
    return throughTheChain(captured, played, WebRtcVoiceProcessor::make());
}

// Energy in dB of the samples from `from` to `to` seconds where `mask`
// (the clean voice) is silent (quiet = true) or sounding (quiet = false).
double levelDb(const Signal &signal, double from, double to, const Signal *mask = nullptr, bool quiet = true)
{
    double energy = 0;
    size_t count = 0;
    for (auto i = size_t(from * kRate); i < size_t(to * kRate) && i < signal.size(); ++i) {
        if (mask) {
            // Away from the voice's edges by 30 ms either way.
            bool sounding = false;
            for (size_t j = i > 480 ? i - 480 : 0; j < std::min(mask->size(), i + 480); j += 40)
                sounding = sounding || (*mask)[j] != 0.0;
            if (sounding == quiet)
                continue;
        }
        energy += signal[i] * signal[i];
        ++count;
    }
    return 10 * std::log10(std::max(energy / std::max<size_t>(count, 1), 1e-12));
}

}  // namespace

class TestVoiceProcessing : public QObject
{
    Q_OBJECT

private slots:
    void aTakeKeepsItsLength()
    {
        // 1.234 s: a last part frame comes through cleaned, not cut off.
        const Signal in = voice(1.234, 0.3);
        QCOMPARE(throughTheChain(in).size(), in.size());
        QCOMPARE(throughTheChain(in, {}, nullptr), signalOf(pcmOf(in)));
    }

    void noiseIsSuppressed()
    {
        // A fan at -36 dB RMS; the voice starts after 1 s.
        const Signal clean = voice(10, 0.3, 1.0);
        const Signal captured = sum(clean, noise(10, 0.016, 7));
        const Signal out = throughTheChain(captured);
        const double snrIn = levelDb(captured, 4, 10, &clean, false) - levelDb(captured, 4, 10, &clean, true);
        const double snrOut = levelDb(out, 4, 10, &clean, false) - levelDb(out, 4, 10, &clean, true);
        qInfo("voice over noise: %.1f dB before, %.1f dB after", snrIn, snrOut);
        QVERIFY2(snrOut - snrIn >= 10, qPrintable(QStringLiteral("%1 dB better").arg(snrOut - snrIn)));
    }

    void theEchoOfWhatPlaysIsCancelled()
    {
        // Music from the loudspeakers heard 40 ms later at half its level;
        // the child speaks over it from 8 s on.
        const Signal played = music(12, 0.5);
        const Signal clean = voice(12, 0.25, 8.0);
        const Signal captured = sum(clean, echoOf(played, 40, 0.5));
        const Signal out = throughTheChain(captured, played);
        const double echoIn = levelDb(captured, 5, 8);
        const double echoOut = levelDb(out, 5, 8);
        qInfo("echo: %.1f dB before, %.1f dB after", echoIn, echoOut);
        QVERIFY2(echoIn - echoOut >= 15, qPrintable(QStringLiteral("%1 dB down").arg(echoIn - echoOut)));
        // The voice comes through the echo's cancelling.
        const double voiceIn = levelDb(clean, 8, 12, &clean, false);
        const double voiceOut = levelDb(out, 8, 12, &clean, false);
        qInfo("voice over the music: %.1f dB in, %.1f dB out; echo left %.1f dB", voiceIn, voiceOut, echoOut);
        QVERIFY2(voiceOut - echoOut >= 10, qPrintable(QStringLiteral("%1 dB over the echo").arg(voiceOut - echoOut)));

        // Without the played sound the chain cannot tell the music from a voice.
        const Signal blind = throughTheChain(captured);
        QVERIFY(levelDb(blind, 5, 8) > echoOut + 10);
    }

    void aQuietVoiceIsRaised()
    {
        // Three metres away: peaks at -36 dBFS. The gain rises by about a
        // decibel a second and holds from one take to the next, as the
        // recorder keeps its processor: an earlier answer of 15 s, then this one.
        std::shared_ptr<VoiceProcessor> processor = WebRtcVoiceProcessor::make();
        const Signal earlier = voice(15, 0.016);
        (void)throughTheChain(earlier, {}, processor);
        const Signal captured = voice(6, 0.016);
        const Signal out = throughTheChain(captured, {}, processor);
        const double before = levelDb(captured, 0, 6, &captured, false);
        const double after = levelDb(out, 0, 6, &captured, false);
        qInfo("quiet voice: %.1f dB before, %.1f dB after", before, after);
        QVERIFY2(after - before >= 12, qPrintable(QStringLiteral("%1 dB louder").arg(after - before)));
        // The meter reads it as speech: a level over 0.3 is louder than -41.5 dBFS.
        const double peak = *std::max_element(out.begin(), out.end());
        QVERIFY2(20 * std::log10(peak) > -41.5 + 10, qPrintable(QString::number(20 * std::log10(peak))));
        // A loud voice is not pushed past full scale.
        const Signal loud = throughTheChain(voice(4, 0.9), {}, processor);
        QVERIFY(*std::max_element(loud.begin(), loud.end()) < 1.0);
    }

    void theLevelMeterReadsTheCleanedSignal()
    {
        VoiceTake take(WebRtcVoiceProcessor::make());
        // Fan noise alone, for 3 s: cleaned, the meter hears next to nothing.
        const QByteArray fan = pcmOf(noise(3, 0.05, 11));
        for (qsizetype at = 0; at < fan.size(); at += 3200)
            take.push(fan.mid(at, 3200), {});
        (void)take.takePeak();
        take.push(fan.right(3200), {});
        const int cleaned = take.takePeak();
        VoiceTake raw(nullptr);
        raw.push(fan.right(3200), {});
        const int heard = raw.takePeak();
        qInfo("fan noise peak: %d raw, %d cleaned", heard, cleaned);
        QVERIFY(cleaned * 4 < heard);
        QCOMPARE(take.takePeak(), 0);  // read once
    }
};

PELLORIA_GUILESS_TEST(TestVoiceProcessing)

}  // namespace tst_voice_processing

#include "tst_voice_processing.moc"
