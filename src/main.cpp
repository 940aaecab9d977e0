#include "main.h"

#include "app/app_routes.h"
#include "app/app_state_binding.h"
#include "app/vellowen_app.h"
#include "config/release_config.h"
#include "core/device_voice.h"
#include "core/sfx.h"
#include "data/api.h"
#include "data/app_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "theme/app_fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

constexpr int kDeviceVoiceWaitMs = 2000;

// Ends when the awaited work finishes or the time runs out, whichever is first.
class Race : public QObject
{
    Q_OBJECT
public:
    bool done = false;
signals:
    void finished();
};

QCoro::Task<> runToEnd(QCoro::Task<> task, std::shared_ptr<Race> race)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qDebug().noquote() << "start-up step failed:" << error.what();
    } catch (...) {
        qDebug() << "start-up step failed";
    }
    race->done = true;
    emit race->finished();
}

QCoro::Task<> waitAtMost(QCoro::Task<> task, int ms)
{
    auto race = std::make_shared<Race>();
    runToEnd(std::move(task), race);
    if (race->done)
        co_return;
    Clock::instance().singleShot(ms, race.get(), [race] { emit race->finished(); });
    co_await qCoro(race.get(), &Race::finished);
}

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

}  // namespace

QCoro::Task<> appMain(QWidget *window)
{
    Platform::registerLibraryPlugins();
    // The bundled display face answers to "KuaiLe" from the first frame on.
    AppFonts::ensureRegistered();

    const ReleaseConfig config = co_await ReleaseConfig::load();

    // The one backend client, for the life of the process; none is the
    // demonstration mode.
    Api *api = nullptr;
    if (config.apiBaseUrl())
        api = new Api(withoutTrailingSlashes(*config.apiBaseUrl()), QCoreApplication::instance());

    // Lives until the process ends; load() reads the stored state and, when
    // signed in, refreshes everything before the first frame.
    auto *state = new AppState(config, api, QCoreApplication::instance());
    co_await state->load();

    // Loads the tap in the background; its failures are logged inside.
    Sfx::init();
    co_await waitAtMost(DeviceVoice::init(), kDeviceVoiceWaitMs);

    window->setWindowTitle(QStringLiteral("Pelloria"));
    auto *root = new VellowenApp(bindAppState(state), QString::fromLatin1(kInitialLocation), window);
    window->setProperty("rootWidget", QVariant::fromValue(static_cast<QObject *>(root)));
    root->setGeometry(window->rect());
    root->show();
}

#include "main.moc"
