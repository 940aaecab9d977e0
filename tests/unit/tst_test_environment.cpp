#include "test_runner.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

namespace tst_test_environment {

// Checks that scripts/test.sh gave the run what the audio tests rely on. Each
// check runs only where the script says the service started.
class TestTestEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void audioDevicesAreVisible()
    {
        if (!qEnvironmentVariableIsSet("PELLORIA_TEST_AUDIO"))
            QSKIP("no sound server: scripts/test.sh starts a PulseAudio null sink and sets PELLORIA_TEST_AUDIO=1");
        QVERIFY2(!QMediaDevices::audioOutputs().isEmpty(), "no audio output");
        QVERIFY2(!QMediaDevices::audioInputs().isEmpty(), "no microphone");
    }
};

PELLORIA_TEST(TestTestEnvironment)

}  // namespace tst_test_environment

#include "tst_test_environment.moc"
