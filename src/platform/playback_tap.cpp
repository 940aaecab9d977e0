/*
 * Rebuilds, as 16 kHz mono 16-bit samples, the sound that the application's players are putting
 * out, so that an echo canceller can be given it. Players report source, state and position per
 * track; once arm() has been called, each source is decoded into a Sound that tracks share through
 * the m_sounds cache. take() mixes the playing tracks and moves their cursors on, while
 * followPosition() pulls a cursor back when it strays from its player. Decoders fill a Sound from
 * the event loop, so take() may read one that is still growing.
 */
#include "platform/playback_tap.h"

#include "base/log.h"
#include "platform/media_framework.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Sound of any rate and channel count to 16 kHz mono: the channels are
// averaged, and each output sample is the mean of the input frames of its
// 1/16000 s (a box filter, which keeps what lies under 8 kHz). Its state runs
// across the decoder's buffers.
class TapResampler
{
public:
    void append(const QAudioBuffer &buffer, QByteArray &out)
    {
        const QAudioFormat format = buffer.format();
        const int channels = format.channelCount();
        const int rate = format.sampleRate();
        if (channels <= 0 || rate <= 0)
            return;
        const qsizetype frames = buffer.frameCount();
        // Output samples per input frame: 48000 Hz gives 1/3, so every third frame completes a
        // sample. 44100 Hz gives about 0.363: the third frame reaches 1.088, and the 0.088 left
        // over is carried on, so the rate holds over time.
        const double step = double(PlaybackTap::kSampleRate) / rate;
        const char *data = buffer.constData<char>();
        const int bytesPerSample = format.bytesPerSample();
        for (qsizetype f = 0; f < frames; ++f) {
            double mono = 0;
            for (int c = 0; c < channels; ++c)
                mono += format.normalizedSampleValue(data + (f * channels + c) * bytesPerSample);
            m_sum += mono / channels;
            ++m_count;
            m_phase += step;
            // Runs more than once per frame when upsampling: 8000 Hz gives a step of 2, hence two
            // equal samples.
            while (m_phase >= 1.0) {
                m_phase -= 1.0;
                const double value = std::clamp(m_sum / m_count, -1.0, 1.0) * 32767.0;
                const auto sample = static_cast<qint16>(std::lround(value));
                out.append(reinterpret_cast<const char *>(&sample), 2);
                // Upsampling repeats the frame until the next one comes.
                if (m_phase < 1.0) {
                    m_sum = 0;
                    m_count = 0;
                }
            }
        }
    }

private:
    double m_phase = 0;
    double m_sum = 0;
    int m_count = 0;
};

}  // namespace

PlaybackTap &PlaybackTap::instance()
{
    static PlaybackTap *tap = new PlaybackTap;  // lives as long as the process
    return *tap;
}

int PlaybackTap::addTrack()
{
    // Ids count upwards and are not handed out again, so a call with a removed track's id finds
    // nothing and does nothing.
    const int id = m_nextTrack++;
    m_tracks.insert(id, Track{});
    return id;
}

void PlaybackTap::removeTrack(int track)
{
    m_tracks.remove(track);
}

void PlaybackTap::setSource(int track, const QString &source)
{
    auto it = m_tracks.find(track);
    if (it == m_tracks.end())
        return;
    it->source = source;
    it->cursor = 0;
    // Before arm() only the source is noted and nothing is decoded; arm() then fetches the sounds
    // of all tracks.
    it->sound = m_armed ? soundOf(source) : nullptr;
}

void PlaybackTap::setPlaying(int track, bool playing, qint64 positionMs)
{
    auto it = m_tracks.find(track);
    if (it == m_tracks.end())
        return;
    it->playing = playing;
    // The cursor counts 16 kHz samples from the start of the source: 250 ms is 4000.
    it->cursor = double(positionMs) * kSampleRate / 1000.0;
}

void PlaybackTap::followPosition(int track, qint64 positionMs)
{
    auto it = m_tracks.find(track);
    if (it == m_tracks.end() || !it->playing)
        return;
    // The player reports every few tens of milliseconds; a track is only moved
    // when it has drifted further than that (the echo canceller finds a
    // steady delay, not a jittering one).
    constexpr double kDriftSamples = kSampleRate * 0.15;
    const double reported = double(positionMs) * kSampleRate / 1000.0;
    // A looping cursor may have run past the end while the length was still unknown, so a wrapped
    // copy is compared. With 16000 samples, a cursor at 16800 counts as 800 and agrees with a
    // reported 50 ms.
    double cursor = it->cursor;
    if (it->looping && it->sound && !it->sound->samples.isEmpty() && it->sound->complete)
        cursor = std::fmod(cursor, double(it->sound->samples.size() / 2));
    if (std::abs(cursor - reported) > kDriftSamples)
        it->cursor = reported;
}

void PlaybackTap::setVolume(int track, double volume)
{
    if (auto it = m_tracks.find(track); it != m_tracks.end())
        it->volume = std::clamp(volume, 0.0, 1.0);
}

void PlaybackTap::setLooping(int track, bool looping)
{
    if (auto it = m_tracks.find(track); it != m_tracks.end())
        it->looping = looping;
}

void PlaybackTap::setSpeed(int track, double speed)
{
    if (auto it = m_tracks.find(track); it != m_tracks.end())
        it->speed = speed > 0 ? speed : 1.0;
}

void PlaybackTap::arm()
{
    if (m_armed)
        return;
    m_armed = true;
    for (Track &track : m_tracks) {
        if (!track.source.isEmpty())
            track.sound = soundOf(track.source);
    }
}

QByteArray PlaybackTap::take(int samples)
{
    // Summed in float, so loud tracks together may pass the 16-bit range; the clamp comes only
    // once all are added.
    std::vector<float> mix(size_t(std::max(0, samples)), 0.0f);
    for (Track &track : m_tracks) {
        if (!track.playing)
            continue;
        const Sound *sound = track.sound.get();
        const qsizetype length = sound ? sound->samples.size() / 2 : 0;
        const auto *pcm = sound ? reinterpret_cast<const qint16 *>(sound->samples.constData()) : nullptr;
        for (int i = 0; i < samples; ++i) {
            // Speed is applied by skipping or repeating samples: from cursor 100 at speed 1.5, 320
            // samples read positions 100 to 578 and leave the cursor at 580. Positions not decoded
            // yet, or past the end, add silence.
            auto at = qsizetype(track.cursor + i * track.speed);
            if (track.looping && sound && sound->complete && length > 0)
                at %= length;
            if (pcm && at >= 0 && at < length)
                mix[size_t(i)] += float(pcm[at] * track.volume);
        }
        // Moves on even where nothing was decoded, so the track is still in step with its player
        // when the samples arrive. Wrapping waits for a complete sound, as the length grows until
        // then.
        track.cursor += samples * track.speed;
        if (track.looping && sound && sound->complete && length > 0)
            track.cursor = std::fmod(track.cursor, double(length));
    }
    QByteArray out(qsizetype(samples) * 2, Qt::Uninitialized);
    auto *dst = reinterpret_cast<qint16 *>(out.data());
    for (int i = 0; i < samples; ++i)
        dst[i] = static_cast<qint16>(std::clamp(std::lround(mix[size_t(i)]), -32768L, 32767L));
    return out;
}

std::optional<qsizetype> PlaybackTap::decodedLength(const QString &source) const
{
    // Looks only in the cache and starts no decoding. A source that failed to decode counts as
    // complete, with the length it reached.
    const std::shared_ptr<Sound> sound = m_sounds.value(source);
    if (!sound || !sound->complete)
        return std::nullopt;
    return sound->samples.size() / 2;
}

void PlaybackTap::setDecoded(const QString &source, const QByteArray &samples)
{
    // A new Sound, not the old one refilled: a decoder still running would go on appending to the
    // old one.
    auto sound = std::make_shared<Sound>();
    sound->samples = samples;
    sound->complete = true;
    m_sounds.insert(source, sound);
    for (Track &track : m_tracks) {
        if (track.source == source)
            track.sound = sound;
    }
}

std::shared_ptr<PlaybackTap::Sound> PlaybackTap::soundOf(const QString &source)
{
    if (std::shared_ptr<Sound> known = m_sounds.value(source))
        return known;
    auto sound = std::make_shared<Sound>();
    if (source.isEmpty()) {
        sound->complete = true;  // silence
        return sound;
    }
    // Trimming comes before the insert, or it could drop the new entry. The insert comes before
    // decoding, so another track with this source shares the same run.
    trimCache();
    m_sounds.insert(source, sound);
    decode(source, sound);
    return sound;
}

void PlaybackTap::decode(const QString &source, const std::shared_ptr<Sound> &sound)
{
    // Must come before the decoder is made, so that the framework is not started from two threads
    // at once.
    MediaFramework::ready();
    auto *decoder = new QAudioDecoder(this);
    if (source.startsWith(QLatin1String(":/"))) {
        // Owned by the decoder, so the file stays open while it is read and goes with it.
        auto *file = new QFile(source, decoder);
        if (!file->open(QIODevice::ReadOnly)) {
            // Complete but empty: the track is silent, and the file is not tried again while the
            // entry stays cached.
            sound->complete = true;
            decoder->deleteLater();
            return;
        }
        decoder->setSourceDevice(file);
    } else if (isStreamed(source)) {
        // Streamed narration: the same address, read a second time.
        decoder->setSource(QUrl(source));
    } else {
        decoder->setSource(QUrl::fromLocalFile(source));
    }
    auto resampler = std::make_shared<TapResampler>();
    // Weak, so that decoding does not keep a sound alive that both the cache and the tracks have
    // let go.
    std::weak_ptr<Sound> target = sound;
    // The decoder is let go of from the event loop, never inside its own
    // signals, and is stopped there as well: Qt goes on running it after a
    // handler returns.
    const auto retire = [decoder] {
        // Cut at once, so that no handler runs again before the queued call below.
        QObject::disconnect(decoder, nullptr, decoder, nullptr);
        QMetaObject::invokeMethod(
            decoder,
            [decoder] {
                decoder->stop();
                decoder->deleteLater();
            },
            Qt::QueuedConnection);
    };
    connect(decoder, &QAudioDecoder::bufferReady, decoder, [decoder, resampler, target, retire] {
        const QAudioBuffer buffer = decoder->read();
        std::shared_ptr<Sound> into = target.lock();
        if (!into) {
            retire();  // nobody plays it any more
            return;
        }
        // Past the cap, buffers are still read but dropped, so the decoder reaches its end and the
        // sound is marked complete, cut short.
        if (buffer.isValid() && into->samples.size() / 2 < kCacheSamples)
            resampler->append(buffer, into->samples);
    });
    // Finish and error end alike: what was decoded so far is kept as the whole sound.
    const auto settle = [target, retire] {
        if (std::shared_ptr<Sound> into = target.lock())
            into->complete = true;
        retire();
    };
    connect(decoder, &QAudioDecoder::finished, decoder, settle);
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), decoder,
            [decoder, source, settle](QAudioDecoder::Error) {
                qCDebug(lcPlatform).noquote()
                    << "playback tap: cannot decode" << source << ':' << decoder->errorString();
                settle();
            });
    decoder->start();
}

bool PlaybackTap::isStreamed(const QString &source)
{
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

void PlaybackTap::trimCache()
{
    // Counts every cached sound, in use or not; at the cap the whole cache goes. A sound still
    // being decoded that no track holds is freed, and its decoder retires at the next buffer.
    qsizetype kept = 0;
    for (const std::shared_ptr<Sound> &sound : std::as_const(m_sounds))
        kept += sound->samples.size() / 2;
    if (kept < kCacheSamples)
        return;
    // Playing tracks hold their own sound; the others are decoded again when needed.
    m_sounds.clear();
}
