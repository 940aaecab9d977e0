/*
 * Keeps one card per device of the family in step with the server. The opening load, the repeating
 * timer, the scaffold's refresh and a moved device revision all end in load(), which stores either
 * the list or an error text and requests a build. build() copies that state into the widgets and
 * passes the list to showCards(), which reuses cards by position. Because load() suspends, the
 * screen can be gone when it resumes, so it touches members again only after checking a QPointer.
 */
#include "screens/parent/devices_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "data/sync_channel.h"
#include "screens/parent/device_card.h"
#include "screens/parent/parent_go.h"
#include "ui/navigator.h"
#include "ui/root_scope.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/soft.h"

#include <QJsonDocument>
#include <QVBoxLayout>

namespace {

const QString kDevicesOffline = QStringLiteral("网络不太好，稍后再试");
const QString kDevicesLoading = QStringLiteral("正在加载…");

// Without application state the text is the same as in demo mode. A missing channel counts as
// still connecting, not as an error.
QString devicesIntroText(const AppState *app)
{
    if (!app || app->demoMode())
        return QStringLiteral("演示模式只有本机。连接服务端后，可以统一管理家里的多台设备。");
    const SyncChannel *channel = app->syncChannel();
    const bool connected = channel && channel->authenticated();
    return QStringLiteral("登录这个家长账号的平板、手机、Mac 都在这里。作品、进度和设置在各设备间实时同步")
           + (connected ? QStringLiteral("（已连接）") : QStringLiteral("（连接中…）")) + QStringLiteral("。");
}

}  // namespace

// The initialisers run in the order the members are declared in the class, so m_loadingText has to
// stay declared before m_loading, whose card takes it as a child.
DevicesScreen::DevicesScreen(QWidget *parent)
    : Widget(parent)
    , m_intro(new Soft(QString()))
    , m_add(new AdultButton({.label = QStringLiteral("添加孩子的设备"),
                             .kind = AdultButtonKind::primary,
                             .onTap = [this] { parentGo(this, QString(Routes::pairCode)); },
                             .icon = KI::plus}))
    , m_loadingText(new Soft(kDevicesLoading))
    , m_loading(new AdultCard({.children = {m_loadingText}}))
    , m_list(new QWidget)
{
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(AdultScaffold::kGap);
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("设备"),
        .onRefresh = [this]() -> QCoro::Task<> { return parentRefresh(load()); },
        .children = {m_intro, m_add, m_loading, m_list},
        .tab = QStringLiteral("devices"),
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The first load as the page opens, then one every 20 s while it is there.
    QMetaObject::invokeMethod(
        this, [this] { launchLoad(); }, Qt::QueuedConnection);
    m_refresh = Clock::instance().repeating(kRefreshMs, this, [this] { launchLoad(); });
    requestBuild();
}

DevicesScreen::~DevicesScreen()
{
    m_refresh.cancel();
}

// Runs on every build, so it connects only when the application object or its channel differs from
// the one remembered. Without those checks each build would add another connection, and one
// notification would request more and more builds.
AppState *DevicesScreen::state()
{
    AppState *app = parentAppState(this);
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    // "（已连接）" follows the live channel, which may go quiet without the
    // state changing.
    SyncChannel *channel = app ? app->syncChannel() : nullptr;
    if (channel != m_watchedChannel) {
        // The old channel may outlive the switch; left connected, it would go on requesting builds
        // here. If it was destroyed, the QPointer is already null and Qt has dropped its
        // connections.
        if (m_watchedChannel)
            disconnect(m_watchedChannel, nullptr, this, nullptr);
        m_watchedChannel = channel;
        if (channel)
            connect(channel, &SyncChannel::authenticatedChanged, this, [this] { requestBuild(); });
    }
    return app;
}

void DevicesScreen::launchLoad()
{
    TaskGuard::launch(this, load(), {.toast = ToastStyle::adult, .whenOffline = kDevicesOffline});
}

QCoro::Task<> DevicesScreen::load()
{
    // Taken before the first suspension, since the screen can be closed while the request is under
    // way.
    QPointer<DevicesScreen> self(this);
    AppState *app = parentAppState(this);
    if (!app)
        co_return;
    auto listing = app->listDevices();
    QList<QJsonObject> devices;
    try {
        devices = co_await std::move(listing);
    } catch (const ApiError &error) {
        // The guard shows the toast; the card says it too until a load succeeds.
        if (self) {
            // Status 0 is treated as having no connection and gets the offline text; other
            // statuses show the error's own message.
            m_loadError = error.status() == 0 ? kDevicesOffline : error.message();
            requestBuild();
        }
        // Passed on so that whoever launched or awaited the load still learns that it failed.
        throw;
    }
    if (!self)
        co_return;
    m_devices = std::move(devices);
    m_loadError.reset();
    requestBuild();
}

void DevicesScreen::build()
{
    AppState *app = state();
    // m_seenRevision starts at -1, so the first build with a revision of 0 queues a load too. The
    // new value is stored before queuing; otherwise the builds requested by that load would find
    // the same difference and load without end.
    if (app && app->devicesRevision() != m_seenRevision) {
        // A device changed here or elsewhere: load again once this build is done.
        m_seenRevision = app->devicesRevision();
        QMetaObject::invokeMethod(
            this, [this] { launchLoad(); }, Qt::QueuedConnection);
    }
    m_intro->setText(devicesIntroText(app));
    // An empty list counts as loaded and hides the card. After that, the error text of a failed
    // reload is set on a hidden card.
    m_loading->setVisible(!m_devices.has_value());
    m_loadingText->setText(m_loadError.value_or(kDevicesLoading));
    showCards(m_devices.value_or(QList<QJsonObject>{}), app ? app->children() : QList<Child>{});
}

void DevicesScreen::showCards(const QList<QJsonObject> &devices, const QList<Child> &children)
{
    // The cards are made again only when what they show changed, so focus and
    // a press in progress survive the periodic reloads.
    QString key;
    // The key joins the full records and the children's names. Compact JSON escapes control
    // characters, so the separator cannot occur inside a record. Between id and nickname, U+001F
    // keeps "1" + "2x" apart from "12" + "x".
    for (const QJsonObject &device : devices)
        key += QString::fromUtf8(QJsonDocument(device).toJson(QJsonDocument::Compact)) + u'\x1e';
    for (const Child &child : children)
        key += child.id + u'\x1f' + child.nickname + u'\x1e';
    if (key == m_shownKey && m_cards.size() == devices.size())
        return;
    m_shownKey = key;
    for (int i = 0; i < devices.size(); ++i) {
        const QJsonObject device = devices.at(i);
        // The record is captured by value, so a tap still has its data after a later load has
        // replaced m_devices.
        auto onTap = [this, device] {
            if (Navigator *router = RootScope::navigatorOf(this))
                router->go(Routes::device(device.value(QLatin1String("id")).toString()), device.toVariantMap());
        };
        // Cards are matched by position, not by device id: when the list shrinks from three to
        // two, the first two cards take the new records and the third is deleted below. A card can
        // therefore come to show another device, which is why onTap is replaced along with the
        // record.
        if (i < m_cards.size()) {
            m_cards.at(i)->setProps({.device = device, .children = children, .onTap = std::move(onTap)});
        } else {
            auto *card = new DeviceCard({.device = device, .children = children, .onTap = std::move(onTap)});
            m_list->layout()->addWidget(card);
            m_cards << card;
        }
    }
    while (m_cards.size() > devices.size())
        delete m_cards.takeLast();
}
