#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QAudioBuffer;
class QAudioDecoder;

// What the application's own players send to the loudspeakers, as one 16 kHz
// mono stream: the source of the echo a take hears, which the recorder's
// voice processing cancels. Qt Multimedia has no tap on a player's output
// (before 6.8), so each player's source is decoded a second time here and
// played along at the player's position, speed and volume; a streamed source
// (narration from the server) is read a second time from its address. The
// system voice (speech-dispatcher) plays outside the application and is not
// in it.
//
// Decoding starts once a recorder has armed the tap (nothing is decoded for
// a user who never records) and is kept per source, so that the music and
// the interface sounds are decoded once. UI thread only.
class PlaybackTap : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    // Decoded sounds kept, in samples (about 20 minutes, 38 MB).
    static constexpr qsizetype kCacheSamples = qsizetype(kSampleRate) * 60 * 20;

    static PlaybackTap &instance();

    // A player's track; removed with the player.
    [[nodiscard]] int addTrack();
    void removeTrack(int track);
    // The track's source: a local file, a ":/" resource or an http(s)
    // address; what cannot be decoded plays as silence here.
    void setSource(int track, const QString &source);
    void setPlaying(int track, bool playing, qint64 positionMs);
    // The player's own position: followed when the track has drifted away.
    void followPosition(int track, qint64 positionMs);
    void setVolume(int track, double volume);
    void setLooping(int track, bool looping);
    void setSpeed(int track, double speed);

    // From now on sources are decoded (those already set included).
    void arm();

    // The next `samples` of the mix of the playing tracks, as 16-bit samples;
    // each playing track moves on by as much (times its speed).
    [[nodiscard]] QByteArray take(int samples);

    // How many 16 kHz samples the source's sound has, once it is decoded.
    [[nodiscard]] std::optional<qsizetype> decodedLength(const QString &source) const;
    // A source's sound as 16 kHz mono samples, as decoding would give it (tests).
    void setDecoded(const QString &source, const QByteArray &samples);

private:
    struct Sound
    {
        QByteArray samples;
        bool complete = false;
    };
    struct Track
    {
        QString source;
        std::shared_ptr<Sound> sound;
        double cursor = 0;  // in samples
        double volume = 1.0;
        double speed = 1.0;
        bool playing = false;
        bool looping = false;
    };

    PlaybackTap() = default;
    std::shared_ptr<Sound> soundOf(const QString &source);
    void decode(const QString &source, const std::shared_ptr<Sound> &sound);
    [[nodiscard]] static bool isStreamed(const QString &source);
    void trimCache();

    QHash<int, Track> m_tracks;
    QHash<QString, std::shared_ptr<Sound>> m_sounds;
    int m_nextTrack = 1;
    bool m_armed = false;
};
