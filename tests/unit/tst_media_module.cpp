// The sound and voice library loaded on first use: its factories make the
// real players once it loads, and stand in with clear failures when it
// cannot be found.
#include "platform/media_module.h"
#include "platform/platform_error.h"

#include "task_outcome.h"
#include "test_runner.h"

#include <QTest>

namespace tst_media_module {

namespace {
QCoro::Task<> makeVoice(TextToSpeechFactory *voices)
{
    const std::unique_ptr<TextToSpeechVoice> voice = co_await voices->make();
}
}  // namespace

class TestMediaModule : public QObject
{
    Q_OBJECT
private slots:
    void withoutTheLibraryEveryKindFailsClearly()
    {
        int asked = 0;
        const MediaModule::Loader missing = [&asked]() -> const MediaModule::Entry * {
            ++asked;
            return nullptr;
        };
        auto players = MediaModule::audioPlayers(missing);
        auto recorders = MediaModule::recorders(missing);
        auto voices = MediaModule::voices(missing);
        QCOMPARE(asked, 0);  // nothing loads before it is needed

        std::unique_ptr<AudioPlayer> player = players->create();
        const TaskOutcome loaded = runTask(player->load(QStringLiteral(":/assets/sounds/tap.wav")));
        QVERIFY(loaded.done);
        QVERIFY2(loaded.otherError.contains(QStringLiteral("AppMedia")), qPrintable(loaded.describe()));
        player->play();
        QVERIFY(!player->isPlaying());
        QVERIFY(players->create());
        QCOMPARE(asked, 1);  // asked once per factory, not per player

        std::unique_ptr<AudioRecorder> recorder = recorders->create();
        const std::optional<bool> permission = runTaskFor(recorder->hasPermission());
        QVERIFY(permission && !*permission);
        QVERIFY(runTask(recorder->start(QStringLiteral("take.wav"))).otherError.contains(QStringLiteral("AppMedia")));

        QVERIFY_THROWS_EXCEPTION(PlatformError, voices->create());
        const TaskOutcome made = runTask(makeVoice(voices.get()));
        QVERIFY2(made.otherError.contains(QStringLiteral("AppMedia")), qPrintable(made.describe()));
        QCOMPARE(asked, 3);
    }

    // In the build tree the library lies beside the App library, where the
    // application looks for it.
    void theLibraryLoadsFromBesideTheApp()
    {
        const MediaModule::Entry *entry = MediaModule::load();
        QVERIFY(entry);
        QVERIFY(MediaModule::isLoaded());
        QCOMPARE(MediaModule::load(), entry);
        // A player of the real backend: it knows the file is not there.
        std::unique_ptr<AudioPlayer> player = MediaModule::audioPlayers()->create();
        const TaskOutcome loaded = runTask(player->load(QStringLiteral(":/assets/sounds/none.wav")));
        QVERIFY(loaded.done);
        QVERIFY2(loaded.otherError.contains(QStringLiteral("no such audio file")), qPrintable(loaded.describe()));
        QVERIFY(!MediaModule::voiceMaking());
    }
};

PELLORIA_TEST(TestMediaModule)

}  // namespace tst_media_module

#include "tst_media_module.moc"
