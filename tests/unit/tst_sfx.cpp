/*
 * Drives the static sound effect and theme music interfaces against a fake player factory, then
 * checks the calls, sources and volumes the fake players recorded. Both interfaces keep
 * process-wide state, so it is reset before and after every test. Effects need Sfx::init first,
 * which loads only the tap; another effect gets its own player when it is first played. Music
 * sounds only when it is both switched on and started, and it keeps one player whose source
 * changes with the theme.
 */
#include "core/ambient_bgm.h"
#include "core/sfx.h"

#include "fake_audio_player.h"
#include "fake_platform.h"
#include "log_capture.h"
#include "test_runner.h"
#include "wait_for_task.h"

#include <QTest>

#include <memory>

namespace tst_sfx {

// Effects and theme music against a fake player.
class TstSfx : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;
    // Borrowed: the platform registry owns the factory, so this pointer is valid only from init
    // until cleanup resets the platform.
    FakeAudioPlayerFactory *m_players = nullptr;

    // Players are numbered in order of creation, so after Sfx::init the tap is 0. An index past
    // the end gives null.
    FakeAudioPlayer *player(int index) const { return m_players->players().value(index).data(); }

private slots:
    void init()
    {
        Sfx::resetForTesting();
        AmbientBgm::resetForTesting();
        m_platform = std::make_unique<FakePlatform>();
        auto players = std::make_unique<FakeAudioPlayerFactory>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        m_players = players.get();
        m_platform->registry().registerAudioPlayer(std::move(players));
        // While this variable is set the music makes no player, so the music tests need it gone;
        // cleanup sets it again for whatever runs next in the process.
        qunsetenv("PELLORIA_UNDER_TEST");
    }

    void cleanup()
    {
        Sfx::resetForTesting();
        AmbientBgm::resetForTesting();
        // Comes after the resets, so both interfaces let go of their state while the platform
        // still exists.
        m_platform.reset();
        qputenv("PELLORIA_UNDER_TEST", "1");
    }

    void nothingPlaysBeforeInit()
    {
        Sfx::tap();
        Sfx::reveal();
        QCOMPARE(m_players->created(), 0);
    }

    void initLoadsTheTapAtItsVolume()
    {
        waitForTask(Sfx::init());
        QVERIFY(Sfx::ready());
        QCOMPARE(m_players->created(), 1);
        QCOMPARE(player(0)->source(), QStringLiteral(":/assets/sounds/tap.wav"));
        QCOMPARE(player(0)->volume(), 0.35);
        QCOMPARE(player(0)->count(QStringLiteral("play")), 0);
        // A clip held in memory: the tap brings no media framework into the start.
        QVERIFY(player(0)->isClip());
    }

    void everyEffectHasItsAssetAndVolume_data()
    {
        // The name serves both as the argument to Sfx::play and as the file name: "page_turn" must
        // load :/assets/sounds/page_turn.wav at 0.32.
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("volume");
        QTest::newRow("page turn") << "page_turn" << 0.32;
        QTest::newRow("reveal") << "reveal" << 0.38;
        QTest::newRow("magic") << "magic" << 0.3;
        QTest::newRow("celebrate") << "celebrate" << 0.4;
        QTest::newRow("mic on") << "mic_on" << 0.28;
        QTest::newRow("mic off") << "mic_off" << 0.26;
    }
    void everyEffectHasItsAssetAndVolume()
    {
        QFETCH(QString, name);
        QFETCH(double, volume);
        waitForTask(Sfx::init());
        const QString asset = QStringLiteral(":/assets/sounds/") + name + QStringLiteral(".wav");
        QVERIFY2(QFile::exists(asset), qPrintable(asset));
        Sfx::play(name);
        // Looked up by source because player 0 is the tap.
        FakeAudioPlayer *loaded = m_players->playerWithSource(asset);
        QVERIFY(loaded);
        QCOMPARE(loaded->volume(), volume);
        // Only the last two calls matter, as loading is recorded before them. The seek to 0 makes
        // the effect start from its beginning.
        QCOMPARE(loaded->calls().mid(loaded->calls().size() - 2),
                 (QStringList{QStringLiteral("seek 0"), QStringLiteral("play")}));
    }

    void namedOperationsPlayTheirEffects()
    {
        waitForTask(Sfx::init());
        Sfx::pageTurn();
        Sfx::reveal();
        Sfx::magic();
        Sfx::celebrate();
        Sfx::micOn();
        Sfx::micOff();
        for (const char *name : {"page_turn", "reveal", "magic", "celebrate", "mic_on", "mic_off"})
            QVERIFY2(Sfx::playerFor(QLatin1String(name)), name);
        // Six effects, each with its own player, plus the tap that init loaded.
        QCOMPARE(m_players->created(), 7);
    }

    void aSecondTapRestartsTheFirst()
    {
        waitForTask(Sfx::init());
        FakeAudioPlayer *tap = player(0);
        // Drops the calls made while loading, so the comparison below sees the two taps alone.
        tap->clearCalls();
        Sfx::tap();
        Sfx::tap();
        QCOMPARE(tap->calls(), (QStringList{"seek 0", "play", "seek 0", "play"}));
        QCOMPARE(m_players->created(), 1);
    }

    void soundsOffPlaysAndLoadsNothing()
    {
        waitForTask(Sfx::init());
        // Switched off after init, so the test covers both an effect already loaded, which must
        // not play, and others, which must not even load.
        Sfx::setEnabled(false);
        Sfx::tap();
        Sfx::reveal();
        Sfx::celebrate();
        QCOMPARE(m_players->created(), 1);
        QCOMPARE(player(0)->count(QStringLiteral("play")), 0);
    }

    void aPlayWhileItsEffectLoadsIsDropped()
    {
        waitForTask(Sfx::init());
        // Held only after init, so the tap is loaded and just the reveal stays pending.
        m_players->holdLoads(true);
        Sfx::reveal();
        Sfx::reveal();
        // The tap and one reveal: the second request must not create another player while the
        // first is loading.
        QCOMPARE(m_players->created(), 2);
        FakeAudioPlayer *reveal = player(1);
        m_players->releaseLoads();
        // Gives the event loop a turn, so work left queued by the released load is done before the
        // plays are counted.
        QCoreApplication::processEvents();
        // Two requests but one play: the first sounds once its load ends, the second is not
        // queued.
        QCOMPARE(reveal->count(QStringLiteral("play")), 1);
        QCOMPARE(Sfx::playerFor(QStringLiteral("reveal")), reveal);
    }

    void switchedOffWhileLoadingStaysSilent()
    {
        waitForTask(Sfx::init());
        m_players->holdLoads(true);
        Sfx::magic();
        // The effect was requested while sounds were on, so the switch has to be checked again
        // when the load ends, not only at the request.
        Sfx::setEnabled(false);
        m_players->releaseLoads();
        QCoreApplication::processEvents();
        // The loaded player is kept although it stays silent.
        QVERIFY(Sfx::playerFor(QStringLiteral("magic")));
        QCOMPARE(Sfx::playerFor(QStringLiteral("magic"))->isPlaying(), false);
    }

    void aMissingEffectIsLoggedAtEachAttempt()
    {
        waitForTask(Sfx::init());
        m_players->failSource(QStringLiteral(":/assets/sounds/magic.wav"));
        LogCapture log;
        Sfx::magic();
        Sfx::magic();
        // Two attempts give two log lines, so a failed load is not remembered and the next play
        // tries again.
        QCOMPARE(int(LogCapture::text().count(QStringLiteral("Sfx init(magic) failed: "))), 2);
        QVERIFY(!Sfx::playerFor(QStringLiteral("magic")));
        // The others still play.
        Sfx::tap();
        QCOMPARE(player(0)->count(QStringLiteral("play")), 1);
    }

    void noPlayerPluginIsSwallowed()
    {
        // This platform stands in for the one from init while the test runs, so asking for a
        // player fails.
        FakePlatform bare;  // no audio player registered
        LogCapture log;
        // The task must still complete and the tap must return normally; the log line is the only
        // trace of the failure.
        waitForTask(Sfx::init());
        Sfx::tap();
        QVERIFY(LogCapture::text().contains(QStringLiteral("Sfx init(tap) failed: ")));
    }

    // ---- theme music

    void musicWaitsForTheSwitch()
    {
        // Starting while the music is off only records the wish. Switching on then begins the
        // music without a second start.
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        QVERIFY(AmbientBgm::wanted());
        QCOMPARE(m_players->created(), 0);
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("clouds")));
        QVERIFY(AmbientBgm::player());
        auto *music = player(0);
        QCOMPARE(music->source(), QStringLiteral(":/assets/sounds/bgm_clouds.wav"));
        QVERIFY(music->isClip());
        QVERIFY(music->looping());
        QCOMPARE(music->volume(), AmbientBgm::kVolume);
        QVERIFY(music->isPlaying());
    }

    void tracksFollowTheTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("track");
        QTest::newRow("fireflies") << "fireflies"
                                   << ":/assets/sounds/bgm_fireflies.wav";
        QTest::newRow("clouds") << "clouds"
                                << ":/assets/sounds/bgm_clouds.wav";
        QTest::newRow("hangar") << "hangar"
                                << ":/assets/sounds/bgm_hangar.wav";
        QTest::newRow("bedtime") << "bedtime"
                                 << ":/assets/sounds/bgm_bedtime.wav";
        // A theme without a track of its own falls back to the bedtime track.
        QTest::newRow("unknown") << "unknown"
                                 << ":/assets/sounds/bgm_bedtime.wav";
    }
    void tracksFollowTheTheme()
    {
        QFETCH(QString, theme);
        QFETCH(QString, track);
        QCOMPARE(AmbientBgm::trackOf(theme), track);
        QVERIFY2(QFile::exists(track), qPrintable(track));
    }

    void theSameThemeLoadsOnceAndANewOneSwitches()
    {
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("clouds")));
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        auto *music = player(0);
        QCOMPARE(music->count(QStringLiteral("load :/assets/sounds/bgm_clouds.wav")), 1);
        // The second start with the same theme neither loads nor plays again.
        QCOMPARE(music->count(QStringLiteral("play")), 1);
        waitForTask(AmbientBgm::start(QStringLiteral("hangar")));
        QCOMPARE(music->source(), QStringLiteral(":/assets/sounds/bgm_hangar.wav"));
        waitForTask(AmbientBgm::start(QStringLiteral("unknown")));
        QCOMPARE(music->source(), QStringLiteral(":/assets/sounds/bgm_bedtime.wav"));
        // The requested name is remembered, not the theme whose track was used: "unknown" stays
        // "unknown" though the bedtime file is loaded.
        QCOMPARE(AmbientBgm::loadedTheme(), std::optional<QString>(QStringLiteral("unknown")));
        QCOMPARE(m_players->created(), 1);
    }

    void duckingSetsTheVolumeOnlyOnChange()
    {
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("bedtime")));
        waitForTask(AmbientBgm::start(QStringLiteral("bedtime")));
        auto *music = player(0);
        music->clearCalls();
        waitForTask(AmbientBgm::setDucking(true));
        QCOMPARE(music->volume(), AmbientBgm::kDuckedVolume);
        waitForTask(AmbientBgm::setDucking(true));
        // Ducking twice leaves one recorded call, the first volume change; the repeat does not
        // touch the player.
        QCOMPARE(music->calls().size(), 1);
        waitForTask(AmbientBgm::setDucking(false));
        QCOMPARE(music->volume(), AmbientBgm::kVolume);
    }

    void aStartWhileDuckedPlaysQuietly()
    {
        // No player exists yet, so the ducked state must be kept and applied when the music
        // starts.
        waitForTask(AmbientBgm::setDucking(true));
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("hangar")));
        waitForTask(AmbientBgm::start(QStringLiteral("hangar")));
        QCOMPARE(player(0)->volume(), AmbientBgm::kDuckedVolume);
    }

    void stopPausesAndSwitchingOnAgainStaysSilent()
    {
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("clouds")));
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        auto *music = player(0);
        waitForTask(AmbientBgm::setEnabled(false, QStringLiteral("clouds")));
        QVERIFY(!music->isPlaying());
        QVERIFY(!AmbientBgm::wanted());
        QCOMPARE(music->count(QStringLiteral("pause")), 1);
        // Switching off also cleared the wish to play, so switching on finds nothing to resume and
        // a new start is needed.
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("clouds")));
        QVERIFY(!music->isPlaying());
        // The same theme resumes without loading again.
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        QVERIFY(music->isPlaying());
        QCOMPARE(music->count(QStringLiteral("load :/assets/sounds/bgm_clouds.wav")), 1);
    }

    void aTrackThatFailsIsTriedAgain()
    {
        m_players->failSource(QStringLiteral(":/assets/sounds/bgm_clouds.wav"));
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("clouds")));
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        // A failed load must leave no loaded theme; otherwise the next start would take the track
        // as present and skip the second load counted below.
        QVERIFY(!AmbientBgm::loadedTheme());
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        QCOMPARE(player(0)->count(QStringLiteral("load :/assets/sounds/bgm_clouds.wav")), 2);
        QVERIFY(!player(0)->isPlaying());
    }

    void underATestRunNoPlayerIsMade()
    {
        // Puts back the variable that init removed. The wanted and ducked states are still
        // tracked, but no player is created at any step.
        qputenv("PELLORIA_UNDER_TEST", "1");
        waitForTask(AmbientBgm::setEnabled(true, QStringLiteral("clouds")));
        waitForTask(AmbientBgm::start(QStringLiteral("clouds")));
        waitForTask(AmbientBgm::setDucking(true));
        QVERIFY(AmbientBgm::wanted());
        QVERIFY(AmbientBgm::ducked());
        waitForTask(AmbientBgm::stop());
        QVERIFY(!AmbientBgm::wanted());
        QCOMPARE(m_players->created(), 0);
    }
};

PELLORIA_TEST(TstSfx)

}  // namespace tst_sfx

#include "tst_sfx.moc"
