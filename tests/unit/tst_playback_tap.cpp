// The echo reference: what the application's players send out, played along
// from their decoded sources at their positions, volumes, speeds and loops.
#include "platform/playback_tap.h"

#include "test_runner.h"

#include <QScopeGuard>
#include <QTest>

#include <vector>

namespace tst_playback_tap {

namespace {

// A sound whose sample n is n (so a sample tells where it was taken from).
QByteArray tapRamp(int samples)
{
    QByteArray out(qsizetype(samples) * 2, Qt::Uninitialized);
    auto *data = reinterpret_cast<qint16 *>(out.data());
    for (int i = 0; i < samples; ++i)
        data[i] = qint16(i);
    return out;
}

std::vector<int> tapSamples(const QByteArray &pcm)
{
    const auto *data = reinterpret_cast<const qint16 *>(pcm.constData());
    return std::vector<int>(data, data + pcm.size() / 2);
}

}  // namespace

class TestPlaybackTap : public QObject
{
    Q_OBJECT

private slots:
    void followsWhatPlays()
    {
        PlaybackTap &tap = PlaybackTap::instance();
        tap.arm();  // as a recorder does at its first take
        const int music = tap.addTrack();
        const int voice = tap.addTrack();
        const auto cleanup = qScopeGuard([&] {
            tap.removeTrack(music);
            tap.removeTrack(voice);
        });
        tap.setDecoded(QStringLiteral("test:music"), tapRamp(16000));
        tap.setDecoded(QStringLiteral("test:voice"), QByteArray(3200, '\0'));
        tap.setSource(music, QStringLiteral("test:music"));
        tap.setSource(voice, QStringLiteral("test:voice"));

        // Nothing plays: silence.
        QCOMPARE(tapSamples(tap.take(4)), (std::vector<int>{0, 0, 0, 0}));

        // From 10 ms (sample 160) on, at half volume.
        tap.setVolume(music, 0.5);
        tap.setPlaying(music, true, 10);
        QCOMPARE(tapSamples(tap.take(3)), (std::vector<int>{80, 81, 81}));
        QCOMPARE(tapSamples(tap.take(1)), (std::vector<int>{82}));

        // A jump the player reports is followed; a small jitter is not.
        tap.setVolume(music, 1.0);
        tap.followPosition(music, 500);  // sample 8000: far from 164
        QCOMPARE(tapSamples(tap.take(1)), (std::vector<int>{8000}));
        tap.followPosition(music, 510);  // 8160: within the jitter allowed
        QCOMPARE(tapSamples(tap.take(1)), (std::vector<int>{8001}));

        // At 0.7 speed (narration) the source is walked more slowly.
        tap.setSpeed(music, 0.5);
        QCOMPARE(tapSamples(tap.take(4)), (std::vector<int>{8002, 8002, 8003, 8003}));

        // A looping track wraps; a track that is not looping ends in silence.
        tap.setSpeed(music, 1.0);
        tap.setLooping(music, true);
        tap.setPlaying(music, true, 999);  // sample 15984 of 16000
        const std::vector<int> wrapped = tapSamples(tap.take(20));
        QCOMPARE(wrapped.at(15), 15999);
        QCOMPARE(wrapped.at(16), 0);
        tap.setLooping(music, false);
        tap.setPlaying(music, true, 999);
        QCOMPARE(tapSamples(tap.take(20)).at(16), 0);
        QCOMPARE(tapSamples(tap.take(1)).at(0), 0);

        // Two tracks mix; a paused one drops out.
        tap.setPlaying(music, true, 0);
        tap.setPlaying(voice, true, 0);
        QCOMPARE(tapSamples(tap.take(2)), (std::vector<int>{0, 1}));
        tap.setPlaying(music, false, 0);
        QCOMPARE(tapSamples(tap.take(2)), (std::vector<int>{0, 0}));
    }
};

PELLORIA_GUILESS_TEST(TestPlaybackTap)

}  // namespace tst_playback_tap

#include "tst_playback_tap.moc"
