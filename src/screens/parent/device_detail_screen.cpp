/*
 * Shows one device and runs the actions on it. m_record is the single source for what is drawn: it
 * comes from the props or from load(), and build() derives the texts, visibility and callbacks
 * from it. Each action is a coroutine that holds m_busy from its start to its end, waits on the
 * network through waitOn, and then loads the list again so the page shows the server's state. The
 * screen can be destroyed or given another device during such a wait, so the code after a co_await
 * checks a QPointer before it touches members. Notices from AppState lead to a build, which starts
 * a load when the devices revision has moved.
 */
#include "screens/parent/device_detail_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/parent/device_text.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/parent_sheet.h"
#include "theme/tokens.h"
#include "ui/bottom_sheet.h"
#include "ui/busy_flag.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/details.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/select_row.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"

#include <QVBoxLayout>

namespace {

const QString kDetailNotReached = QStringLiteral("这台设备没有收到休息指令，请确认它在线后再试");

// No device gives an empty object, in which each lookup comes back undefined, so callers need no
// check of their own.
QJsonObject detailRecordOf(const std::optional<QVariantMap> &device)
{
    return device ? QJsonObject::fromVariantMap(*device) : QJsonObject();
}

// Gives for example "安卓 · App 1.4". A version that is not text, such as the number 12, is
// converted and shown as "12"; a missing, null or empty one leaves the platform alone.
QString detailSystemText(const QJsonObject &record)
{
    QString text = platformLabel(record);
    const QJsonValue version = record.value(QLatin1String("appVersion"));
    if (!version.isUndefined() && !version.isNull()) {
        const QString shown = version.isString() ? version.toString() : version.toVariant().toString();
        if (!shown.isEmpty())
            text += QStringLiteral(" · App ") + shown;
    }
    return text;
}

}  // namespace

// The name controller reads m_props, not the moved-from argument. That works because m_props is
// declared before m_name and members are initialised in the order of their declaration.
DeviceDetailScreen::DeviceDetailScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_name(new TextEditingController(
          m_props.device ? detailRecordOf(m_props.device).value(QLatin1String("name")).toString() : QString(), this))
    , m_loading(new Soft(QStringLiteral("正在加载…")))
    , m_details(new Details({}))
    , m_save(new AdultButton({.label = QStringLiteral("保存名称"), .kind = AdultButtonKind::outline}))
    , m_use(new SelectRow({.label = QStringLiteral("用途")}))
    , m_thisDevice(new Soft(QStringLiteral("这是你正在用的设备。")))
    , m_rest(new AdultButton(
          {.label = QStringLiteral("现在让它休息"), .kind = AdultButtonKind::primary, .icon = KI::moon}))
    , m_offline(new Soft(QStringLiteral("设备在线时才能远程让它休息。")))
    , m_remove(new AdultButton({.label = QStringLiteral("移出这台设备"), .kind = AdultButtonKind::danger}))
{
    m_nameField = new AdultField(
        {.label = QStringLiteral("设备名称"), .controller = m_name, .hint = QStringLiteral("例如：客厅 iPad")});
    auto *detailsCard = new AdultCard({.children = {m_details}});
    auto *nameCard = new AdultCard({.children = {m_nameField, m_save}});
    auto *useCard = new AdultCard(
        {.children = {new H3(QStringLiteral("这台设备给谁用")), m_use,
                      new Soft(QStringLiteral(
                          "设为孩子专用后，这台设备只能讲故事、读书，看不到其他孩子；要管理仍需输入家长密码。"))}});
    // These parts make sense only with a record. build() shows or hides them together, as the
    // opposite of the loading note.
    m_withRecord = {detailsCard, nameCard, useCard, m_thisDevice, m_rest, m_offline, m_remove};
    QList<QWidget *> children{m_loading};
    children += m_withRecord;
    m_scaffold = new AdultScaffold({.title = QStringLiteral("设备"), .children = children});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Taken before the first build is asked for, so a record from the list shows without waiting
    // for the network.
    takeHandedOver();
    // Queued, so the load starts from the event loop once the constructor has returned; load()
    // gives up at once if no app state can be found from this widget. With this screen as context,
    // the call is dropped if the screen is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { TaskGuard::launch(this, load(), {.toast = ToastStyle::adult}); }, Qt::QueuedConnection);
    requestBuild();
}

DeviceDetailScreen::~DeviceDetailScreen() = default;

void DeviceDetailScreen::setProps(Props props)
{
    // Compared before m_props is overwritten. With the same id the record and the text in the name
    // field stay as they are, so new props for the same device do not wipe a name being typed.
    const bool other = props.id != m_props.id;
    m_props = std::move(props);
    if (other) {
        // Another device: the page starts over with its record and name.
        m_record.reset();
        m_name->setText(m_props.device ? detailRecordOf(m_props.device).value(QLatin1String("name")).toString()
                                       : QString());
        takeHandedOver();
        // A load still under way for the previous device does no harm to the new record: it
        // compares its own id with m_props.id when its answer arrives.
        TaskGuard::launch(this, load(), {.toast = ToastStyle::adult});
    }
    requestBuild();
}

void DeviceDetailScreen::takeHandedOver()
{
    // Without a handed-over device m_record is left alone; after the reset in setProps that means
    // the loading note shows.
    if (m_props.device)
        m_record = detailRecordOf(m_props.device);
}

AppState *DeviceDetailScreen::state()
{
    AppState *app = parentAppState(this);
    // Connects once for each app state met. This method runs in every build, and without the check
    // each build would add another connection and so another build request for each notice.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

QCoro::Task<> DeviceDetailScreen::load()
{
    // The page may be left while the list is on its way; the pointer turns null then, while a
    // plain this would dangle.
    QPointer<DeviceDetailScreen> self(this);
    AppState *app = parentAppState(this);
    if (!app)
        co_return;
    // Copied, because setProps can change the id during the wait. The copy tells which device this
    // answer was asked for.
    const QString id = m_props.id;
    QList<QJsonObject> devices;
    // Only an ApiError is swallowed here; another kind of exception goes on to whoever awaits or
    // launched the load.
    try {
        auto listing = app->listDevices();
        devices = co_await std::move(listing);
    } catch (const ApiError &) {
        // The record shown stays as it is.
        co_return;
    }
    if (!self || m_props.id != id)
        co_return;
    for (const QJsonObject &device : std::as_const(devices)) {
        if (deviceId(device) == id) {
            m_record = device;
            requestBuild();
            co_return;
        }
    }
    // Reached only when the list did arrive and the device is not in it. A failed request has
    // returned above, so losing the network does not send the parent away from the page.
    parentGo(this, QString(Routes::devices));
}

void DeviceDetailScreen::launch(QCoro::Task<> task)
{
    TaskGuard::launch(this, std::move(task), {.toast = ToastStyle::adult});
}

// Marks control as the one being waited on for as long as task runs, and passes on its result or
// its exception.
template<class T>
QCoro::Task<T> DeviceDetailScreen::waitOn(QWidget *control, QCoro::Task<T> task)
{
    QPointer<DeviceDetailScreen> self(this);
    // Set before the wait starts, so that a build asked for by m_wait already finds the right
    // control.
    m_waitingOn = control;
    m_wait.set(true);
    // Ends the wait in a destructor, which runs when the task returns and also when it throws.
    // Without it a failed request would leave the control showing its wait. The QPointer covers a
    // screen deleted in the meantime.
    struct Ended
    {
        QPointer<DeviceDetailScreen> screen;
        ~Ended()
        {
            if (screen)
                screen->m_wait.set(false);
        }
    } ended{self};
    co_return co_await std::move(task);
}

QCoro::Task<> DeviceDetailScreen::run(QWidget *control, QCoro::Task<> action, QString success)
{
    QPointer<DeviceDetailScreen> self(this);
    auto waiting = waitOn(control, std::move(action));
    // A failing action throws here, so neither the success toast nor the reload below happens. The
    // wait on the control is over after this line, while the caller's m_busy lasts until the
    // reload is done.
    co_await std::move(waiting);
    if (!self)
        co_return;
    adultToast(this, success);
    co_await load();
}

QCoro::Task<> DeviceDetailScreen::rename()
{
    AppState *app = state();
    // Nothing suspends between this check and the BusyFlag below, so two quick taps cannot both
    // get past it.
    if (m_busy || !app)
        co_return;
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    co_await run(m_save, app->updateDevice(m_props.id, m_name->text().trimmed()), QStringLiteral("已改名"));
}

QCoro::Task<> DeviceDetailScreen::changeUse(QString childId)
{
    AppState *app = state();
    if (m_busy || !app)
        co_return;
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    // An empty childId turns the device into a parent's one; an id such as "c1" gives kind "child"
    // bound to "c1". The nullopt stands where rename() passes the name, so no name is sent from
    // here.
    auto update = childId.isEmpty() ? app->updateDevice(m_props.id, std::nullopt, QStringLiteral("parent"))
                                    : app->updateDevice(m_props.id, std::nullopt, QStringLiteral("child"), childId);
    co_await run(m_use, std::move(update), QStringLiteral("已更新，设备会立即生效"));
}

QCoro::Task<> DeviceDetailScreen::rest()
{
    AppState *app = state();
    if (m_busy || !app)
        co_return;
    QPointer<DeviceDetailScreen> self(this);
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    // Goes through waitOn directly instead of run(), because the toast depends on the answer and
    // not just on the request having succeeded.
    auto command = waitOn(m_rest, app->deviceCommand(m_props.id));
    const bool sent = co_await std::move(command);
    if (!self)
        co_return;
    // Success only when the server says the command went out to the device.
    adultToast(this, sent ? QStringLiteral("已让这台设备休息") : kDetailNotReached);
    co_await load();
}

QCoro::Task<> DeviceDetailScreen::confirmRemove()
{
    AppState *app = state();
    // A record is needed as well, since the sheet names the device in its title.
    if (m_busy || !app || !m_record)
        co_return;
    QPointer<DeviceDetailScreen> self(this);
    // Held while the sheet is open too, so no other action on this page can start behind it.
    BusyFlag busy(this, m_busy, [this] { requestBuild(); });
    const QString title = QStringLiteral("移出「") + deviceTitle(*m_record) + QStringLiteral("」？");
    // The title is captured by value: the record may be replaced or reset while the sheet is open,
    // and the sheet must not read it then.
    std::function<QWidget *(SheetHandle<bool>)> content = [title](SheetHandle<bool> sheet) -> QWidget * {
        auto *surface = new ParentSheet(QMargins(20, 26, 20, 22));
        surface->column()->setSpacing(12);
        surface->column()->addWidget(new TextBlock(
            {.text = title, .style = T::display(T::Type::headline, {.color = T::kText}), .heading = true}));
        surface->column()->addWidget(
            new Para(QStringLiteral("这台设备会立即退出登录，要再用需要重新登录或重新绑定。作品不会被删除。")));
        surface->column()->addWidget(new AdultButton({.label = QStringLiteral("确认移出"),
                                                      .kind = AdultButtonKind::danger,
                                                      .onTap = [sheet] { sheet.close(true); }}));
        surface->column()->addWidget(new AdultButton({.label = QStringLiteral("取消"),
                                                      .kind = AdultButtonKind::outline,
                                                      .onTap = [sheet] { sheet.close(false); }}));
        return surface;
    };
    auto sheet = showModalBottomSheet<bool>(this, std::move(content), {.maxWidth = 620});
    const std::optional<bool> confirmed = co_await std::move(sheet);
    // An empty result means the sheet closed without an answer from either button, and counts as a
    // cancel.
    if (!self || !confirmed || !*confirmed)
        co_return;
    AppState *now = state();
    if (!now)
        co_return;
    // The way back to the list is taken whether or not the removal went through.
    co_await TaskGuard::run(this, run(m_remove, now->removeDevice(m_props.id), QStringLiteral("已移出")),
                            {.toast = ToastStyle::adult});
    if (!self)
        co_return;
    parentGo(this, QString(Routes::devices));
}

void DeviceDetailScreen::build()
{
    AppState *app = state();
    if (app && app->devicesRevision() != m_seenRevision) {
        // Noted before the load is queued, so further builds at the same revision do not start
        // another one. Queueing keeps the load from running in the middle of this build.
        m_seenRevision = app->devicesRevision();
        QMetaObject::invokeMethod(
            this, [this] { launch(load()); }, Qt::QueuedConnection);
    }
    const bool known = m_record.has_value();
    m_loading->setVisible(!known);
    for (QWidget *part : std::as_const(m_withRecord))
        part->setVisible(known);
    // Everything below reads *m_record, which must not happen while it is empty.
    if (!known) {
        m_scaffold->setProps({.title = QStringLiteral("设备")});
        return;
    }
    const QJsonObject &record = *m_record;
    const QList<Child> children = app ? app->children() : QList<Child>{};
    m_scaffold->setProps(
        {.title = deviceTitle(record), .onBack = [this] { parentGo(this, QString(Routes::devices)); }});

    const bool online = deviceOnline(record);
    m_details->setProps(
        {.rows = {
             {QStringLiteral("状态"), online ? QStringLiteral("在线 · ") + activityText(record, children)
                                             : ago(record.value(QLatin1String("lastSeenAt")))},
             {QStringLiteral("类型"), kindText(record, children)},
             {QStringLiteral("系统"), detailSystemText(record)},
             {QStringLiteral("今天本机用时"), QString::number(todayMinutes(record)) + QStringLiteral(" 分钟")},
         }});

    // The control whose work waits on the network shows it (once it lasts);
    // the others rest disabled meanwhile.
    const auto waiting = [this](const QWidget *control) { return m_wait.shown() && m_waitingOn == control; };
    // An empty onTap disables a button. After a tap on save, m_busy is set and all three buttons
    // lose their action; once the wait shows, save alone gets it back together with its busy look.
    // A tap on it then still does nothing, because rename() returns while m_busy is set.
    std::function<void()> onSave;
    if (!m_busy || waiting(m_save))
        onSave = [this] { launch(rename()); };
    m_save->setProps({.label = QStringLiteral("保存名称"),
                      .kind = AdultButtonKind::outline,
                      .onTap = std::move(onSave),
                      .busy = waiting(m_save)});

    QList<SelectOption> options{{QStringLiteral(""), QStringLiteral("家长设备（可切换所有孩子）")}};
    for (const Child &child : children)
        options << SelectOption{child.id, child.nickname + QStringLiteral("专用（只有儿童模式）")};
    // A childId counts only on a child's device; on a parent's record it is ignored and the parent
    // option is the one chosen.
    const QString chosen = isChildDevice(record) ? record.value(QLatin1String("childId")).toString() : QString();
    m_use->setProps({.label = QStringLiteral("用途"),
                     .value = chosen.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(chosen),
                     .options = options,
                     .onChanged =
                         [this](const QVariant &value) {
                             // The row keeps its handler at all times, unlike the buttons, so the
                             // check for a running action sits inside it.
                             if (!m_busy)
                                 launch(changeUse(value.toString()));
                         },
                     .busy = waiting(m_use)});

    const bool self = isThisDevice(record);
    // These calls must come after the loop above, which has just made every part visible. The
    // device in use gets a note in place of the rest and remove buttons.
    m_thisDevice->setVisible(self);
    m_rest->setVisible(!self);
    m_offline->setVisible(!self && !online);
    m_remove->setVisible(!self);
    std::function<void()> onRest;
    // An offline device leaves the button without an action, and the offline note, shown under the
    // same condition, gives the reason.
    if (online && (!m_busy || waiting(m_rest)))
        onRest = [this] { launch(rest()); };
    m_rest->setProps({.label = QStringLiteral("现在让它休息"),
                      .kind = AdultButtonKind::primary,
                      .onTap = std::move(onRest),
                      .icon = KI::moon,
                      .busy = waiting(m_rest)});
    std::function<void()> onRemove;
    if (!m_busy || waiting(m_remove))
        onRemove = [this] { launch(confirmRemove()); };
    m_remove->setProps({.label = QStringLiteral("移出这台设备"),
                        .kind = AdultButtonKind::danger,
                        .onTap = std::move(onRemove),
                        .busy = waiting(m_remove)});
}
