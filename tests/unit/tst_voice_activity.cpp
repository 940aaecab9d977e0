// The speech detector: calibration to room noise, the voiced-time rule and reset.
#include "story/voice_activity.h"
#include "test_runner.h"

#include <QTest>

namespace tst_voice_activity {

namespace {
const QDateTime kStart(QDate(2026, 12, 16), QTime(9, 0));
}

// Samples are fed as time, start of listening, and level; the return value says whether that one
// sample counted as voice. Quiet samples soon after the start (90 and 180 ms here) feed the noise
// average, while one at 500 ms is only judged.
class TestVoiceActivity : public QObject
{
    Q_OBJECT

private slots:
    void quietStartCalibratesTheThreshold()
    {
        VoiceActivity v;
        QVERIFY(!v.addSample(kStart.addMSecs(90), kStart, 0.30));
        QVERIFY(!v.addSample(kStart.addMSecs(180), kStart, 0.20));
        QCOMPARE(v.noiseLevels().size(), 2);
        // The levels average (0.30 + 0.20) / 2 = 0.25, and the margin of 0.14 puts the threshold
        // at 0.39.
        QVERIFY(qFuzzyCompare(v.threshold(), 0.25 + 0.14));
        // After calibration, a level between the default and the new threshold is not voice.
        QVERIFY(!v.addSample(kStart.addMSecs(500), kStart, 0.30));
        // 0.40 just clears 0.39; the 0.30 before it would have passed the default of 0.2.
        QVERIFY(v.addSample(kStart.addMSecs(590), kStart, 0.40));
    }

    void thresholdIsClamped_data()
    {
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("threshold");
        // 0 + 0.14 is raised to the floor of 0.18.
        QTest::newRow("silent room") << 0.0 << 0.18;
        // 0.44 + 0.14 = 0.58 is cut to the ceiling of 0.5.
        QTest::newRow("noisy room") << 0.44 << 0.5;
    }

    void thresholdIsClamped()
    {
        QFETCH(double, noise);
        VoiceActivity v;
        v.addSample(kStart.addMSecs(90), kStart, noise);
        QTEST(v.threshold(), "threshold");
    }

    void loudStartIsJudgedAsVoice()
    {
        VoiceActivity v;
        QVERIFY(v.addSample(kStart.addMSecs(90), kStart, 0.9));
        // Early speech stays out of the noise levels, or it would lift the threshold over the
        // voice itself.
        QVERIFY(v.noiseLevels().isEmpty());
        QCOMPARE(v.lastVoiceAt(), std::optional(kStart.addMSecs(90)));
    }

    void heardAfter270msOfVoice()
    {
        VoiceActivity v;
        QDateTime t = kStart.addMSecs(1000);
        for (int i = 0; i < 2; ++i) {
            t = t.addMSecs(90);
            v.addSample(t, kStart, 0.8);
        }
        QVERIFY(!v.heard());  // 90 (first sample) + 90
        t = t.addMSecs(90);
        v.addSample(t, kStart, 0.8);
        QCOMPARE(v.voicedMs(), 270);
        QVERIFY(v.heard());
        // Silence afterwards leaves it heard.
        v.addSample(t.addMSecs(90), kStart, 0.0);
        QVERIFY(v.heard());
    }

    void longPauseCountsAsOnePeriod()
    {
        VoiceActivity v;
        v.addSample(kStart.addMSecs(1000), kStart, 0.8);
        v.addSample(kStart.addMSecs(3000), kStart, 0.8);
        // The gap of 2000 ms adds only 90: 90 + 90 = 180.
        QCOMPARE(v.voicedMs(), 180);
    }

    void resetForgetsEverything()
    {
        VoiceActivity v;
        // This noise moves the threshold to 0.44, so the reset has something to restore.
        v.addSample(kStart.addMSecs(90), kStart, 0.3);
        for (int i = 1; i <= 5; ++i)
            v.addSample(kStart.addMSecs(1000 + i * 90), kStart, 0.9);
        QVERIFY(v.heard());
        v.reset();
        QVERIFY(!v.heard());
        QCOMPARE(v.threshold(), 0.2);
        QVERIFY(v.noiseLevels().isEmpty());
        QVERIFY(!v.lastVoiceAt());
        QVERIFY(!v.lastSampleAt());
        QCOMPARE(v.voicedMs(), 0);
    }
};

PELLORIA_TEST(TestVoiceActivity)

}  // namespace tst_voice_activity

#include "tst_voice_activity.moc"
