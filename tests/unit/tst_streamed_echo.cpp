// Narration streamed from the server is cleared of echo as a file is: the
// playback tap reads it a second time from its address.
#include "platform/playback_tap.h"
#include "platform/qt_audio_player.h"

#include "loopback_audio_server.h"
#include "task_outcome.h"
#include "test_runner.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace tst_streamed_echo {

namespace {
constexpr int kDecodeMs = 30000;

// Gives the largest absolute sample of 16-bit PCM, and 0 for an empty buffer. An odd byte at the
// end is ignored by the division by 2.
int streamedEchoPeak(const QByteArray &pcm)
{
    const auto *data = reinterpret_cast<const qint16 *>(pcm.constData());
    int peak = 0;
    // Samples are widened to int before abs(), so that -32768 gives 32768, which a qint16 cannot
    // hold.
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(data[i])));
    return peak;
}
}  // namespace

class TstStreamedEcho : public QObject
{
    Q_OBJECT

private slots:
    void aStreamedLineIsInTheEchoReferenceAsAFileIs()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server (scripts/test.sh starts one)");
        // Armed before anything is loaded, since the waits below need the tap to decode what the
        // players load.
        PlaybackTap::instance().arm();
        const QString file = QStringLiteral(":/assets/sounds/reveal.wav");
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // Serves the very bytes of the local file, so the two decoded lengths can be compared for
        // equality.
        LoopbackAudioServer server(bytes.readAll());
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString url = server.url(QStringLiteral("line.wav"));

        QtAudioPlayer local;
        QVERIFY(runTask(local.load(file), kDecodeMs).ok());
        // The tap decodes apart from the player: a finished load does not mean the length is
        // there, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackTap::instance().decodedLength(file).has_value(), kDecodeMs);

        QtAudioPlayer streamed;
        const TaskOutcome loaded = runTask(streamed.load(url), kDecodeMs);
        QVERIFY2(loaded.ok(), qPrintable(loaded.describe()));
        QTRY_VERIFY_WITH_TIMEOUT(PlaybackTap::instance().decodedLength(url).has_value(), kDecodeMs);
        // The tap keys its entries by what was loaded, here the path and the address. Equal
        // lengths show that the stream was read to its end.
        QCOMPARE(*PlaybackTap::instance().decodedLength(url), *PlaybackTap::instance().decodedLength(file));

        // While it plays, the tap gives its sound (the local player is quiet).
        (void)PlaybackTap::instance().take(1600);
        streamed.play();
        QTRY_VERIFY_WITH_TIMEOUT(streamed.isPlaying(), kDecodeMs);
        // A peak over 1000 of at most 32768 tells real sound from silence or faint noise.
        QVERIFY(streamedEchoPeak(PlaybackTap::instance().take(3200)) > 1000);
        streamed.stop();
    }
};

PELLORIA_TEST(TstStreamedEcho)

}  // namespace tst_streamed_echo

#include "tst_streamed_echo.moc"
