/*
 * Shows the parent settings and saves each change. Data runs in a circle: build() copies the
 * settings into the controls, a control's callback changes one field in place and calls save(),
 * and save() asks for a new build and sends the request through SettingsSaveQueue. The field
 * changes before the request goes out, so the screen does not wait for the server. The quiet hours
 * take a detour through the pickTime() coroutine, which ends in the same save(). m_saving holds
 * one busy tracker per saved control, from which build() marks the controls still saving.
 */
#include "screens/parent/settings_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/settings_save_queue.h"
#include "screens/parent/time_picker.h"
#include "ui/routes.h"
#include "ui/task_guard.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/row_group.h"
#include "widgets/select_row.h"
#include "widgets/setting_toggle.h"
#include "widgets/soft.h"

#include <QHBoxLayout>
#include <QTime>
#include <QVBoxLayout>

namespace {

// The hour and minute of "HH:MM"; none when it does not read as two numbers.
std::optional<QTime> settingsTimeOf(const QString &text)
{
    // Exactly two parts are needed, so "21:30:00" is refused. "7:5" is accepted as 07:05, while
    // "24:00" has two numbers but fails the range check below.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts.at(0).trimmed().toInt(&hourOk, 10);
    const int minute = parts.at(1).trimmed().toInt(&minuteOk, 10);
    if (!hourOk || !minuteOk || !QTime::isValid(hour, minute, 0))
        return std::nullopt;
    return QTime(hour, minute);
}

QList<SelectOption> settingsCounted(int from, int to, const QString &unit)
{
    QList<SelectOption> out;
    // Both ends are included: 2 to 6 gives five options. A start above the end gives an empty
    // list.
    for (int n = from; n <= to; ++n)
        out << SelectOption{n, QString::number(n) + unit};
    return out;
}

}  // namespace

// The titles and subtitles given here are passed again by build(), which hands each control a full
// set of props. A change of wording has to be made in both places.
SettingsScreen::SettingsScreen(QWidget *parent)
    : Widget(parent)
    , m_limit(new SelectRow({.label = QStringLiteral("每日可用时长")}))
    , m_quiet(new SettingToggle({.title = QStringLiteral("夜间禁用")}))
    , m_start(new TimeField({.label = QStringLiteral("开始")}))
    , m_end(new TimeField({.label = QStringLiteral("结束")}))
    , m_level(new SelectRow({.label = QStringLiteral("内容安全级别")}))
    , m_text(new SettingToggle({.title = QStringLiteral("显示故事文字"), .subtitle = QStringLiteral("3–5 岁默认关闭")}))
    , m_sound(new SettingToggle(
          {.title = QStringLiteral("按钮音效"), .subtitle = QStringLiteral("关闭后仍可听到灯灯的语音")}))
    , m_listen(new SettingToggle(
          {.title = QStringLiteral("启用听故事模式"), .subtitle = QStringLiteral("每轮都需要家长输入管理密码")}))
    , m_stories(new SelectRow({.label = QStringLiteral("每轮最多连续播放")}))
    , m_chapters(new SelectRow({.label = QStringLiteral("每个故事章节数")}))
    , m_images(new SelectRow({.label = QStringLiteral("每个故事插画数")}))
    , m_extension(new Soft(QString()))
{
    // The card takes widgets as children, not layouts, so the two time fields share a plain widget
    // that carries their row.
    auto *times = new QWidget;
    auto *timeRow = new QHBoxLayout(times);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(8);
    timeRow->addWidget(m_start, 1);
    timeRow->addWidget(m_end, 1);

    // These rows have fixed texts and targets and do not depend on the settings, so build() leaves
    // them alone.
    m_links = new RowGroup(
        {.rows = {
             {.title = QStringLiteral("修改家长密码"),
              .subtitle = QStringLiteral("切换到家长模式时输入"),
              .onTap = [this] { parentGo(this, QString(Routes::changePin)); },
              .icon = KI::lock},
             {.title = QStringLiteral("隐私与 AI 说明"), .onTap = [this] { parentGo(this, QString(Routes::privacy)); }},
             {.title = QStringLiteral("关于与备案"), .onTap = [this] { parentGo(this, QString(Routes::about)); }},
             {.title = QStringLiteral("举报 / 反馈"),
              .onTap = [this] { parentGo(this, QString(Routes::report)); },
              .icon = KI::flag},
         }});

    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("时长与内容设置"),
        .onBack = [this] { parentGo(this, QString(Routes::parentOverview)); },
        .children = {new AdultCard({.children = {new H3(QStringLiteral("时长管理")), m_limit, m_quiet, times}}),
                     new AdultCard({.children = {new H3(QStringLiteral("内容与显示")), m_level, m_text, m_sound}}),
                     new AdultCard(
                         {.children = {new H3(QStringLiteral("听故事")), m_listen, m_stories, m_chapters, m_images,
                                       new Soft(QStringLiteral("达到每轮或家庭当日上限后，听故事会自动结束。"))}}),
                     m_links, m_extension},
        .tab = QStringLiteral("settings"),
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // The constructor reads no settings. The first build connects to the state, fills in the
    // values and gives the controls their callbacks.
    requestBuild();
}

QString SettingsScreen::timeText(int hour, int minute)
{
    // Both numbers are padded to two digits, so 7 and 5 give "07:05", a form that settingsTimeOf()
    // reads back.
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

AppState *SettingsScreen::state()
{
    AppState *app = parentAppState(this);
    // build(), the callbacks and the saving path all come through here, often many times for one
    // state. The check keeps that to one connection; more would multiply the builds asked for by
    // each notification.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

void SettingsScreen::build()
{
    AppState *app = state();
    // Without a state the controls keep what they last showed.
    if (!app)
        return;
    // A reference that is good for this pass only. The callbacks below run much later, so they
    // capture no part of it and ask state() again, doing nothing when there is none.
    const ParentSettings &s = app->settings();
    // Each control writes its field and saves; what it shows comes from the
    // settings at the next notification.
    m_limit->setProps(
        {.label = QStringLiteral("每日可用时长"),
         .value = s.limit,
         .options = {{15, QStringLiteral("15 分钟")}, {30, QStringLiteral("30 分钟")}, {45, QStringLiteral("45 分钟")}},
         .onChanged =
             [this](const QVariant &v) {
                 // An invalid value is dropped, since toInt() would turn it into a limit of 0
                 // minutes.
                 if (AppState *now = state(); now && v.isValid()) {
                     now->settings().limit = v.toInt();
                     save(m_limit);
                 }
             },
         .busy = savingShown(m_limit)});
    // The subtitle is the quiet span itself, for example "21:00–07:00", so a newly picked start or
    // end shows here as well as in its own field.
    m_quiet->setProps({.title = QStringLiteral("夜间禁用"),
                       .subtitle = s.qs + QStringLiteral("–") + s.qe,
                       .value = s.quiet,
                       .onChanged =
                           [this](bool on) {
                               if (AppState *now = state()) {
                                   now->settings().quiet = on;
                                   save(m_quiet);
                               }
                           },
                       .busy = savingShown(m_quiet)});
    m_start->setProps({.label = QStringLiteral("开始"), .value = s.qs, .onTap = [this] {
                           // The tap handler cannot wait, so the task object is dropped at once. A
                           // QCoro coroutine runs on without it, and pickTime() itself checks that
                           // the screen still exists.
                           auto running = pickTime(true);
                           Q_UNUSED(running);
                       }});
    m_end->setProps({.label = QStringLiteral("结束"), .value = s.qe, .onTap = [this] {
                         auto running = pickTime(false);
                         Q_UNUSED(running);
                     }});
    // The option values are the Chinese labels themselves, and that text is what the settings
    // store. Rewording an option therefore changes the stored value too.
    m_level->setProps({.label = QStringLiteral("内容安全级别"),
                       .value = s.level,
                       .options = {{QStringLiteral("严格"), QStringLiteral("严格")},
                                   {QStringLiteral("标准"), QStringLiteral("标准")}},
                       .onChanged =
                           [this](const QVariant &v) {
                               if (AppState *now = state(); now && v.isValid()) {
                                   now->settings().level = v.toString();
                                   save(m_level);
                               }
                           },
                       .busy = savingShown(m_level)});
    m_text->setProps({.title = QStringLiteral("显示故事文字"),
                      .subtitle = QStringLiteral("3–5 岁默认关闭"),
                      .value = s.text,
                      .onChanged =
                          [this](bool on) {
                              if (AppState *now = state()) {
                                  now->settings().text = on;
                                  save(m_text);
                              }
                          },
                      .busy = savingShown(m_text)});
    m_sound->setProps({.title = QStringLiteral("按钮音效"),
                       .subtitle = QStringLiteral("关闭后仍可听到灯灯的语音"),
                       .value = s.sound,
                       .onChanged =
                           [this](bool on) {
                               if (AppState *now = state()) {
                                   now->settings().sound = on;
                                   save(m_sound);
                               }
                           },
                       .busy = savingShown(m_sound)});
    m_listen->setProps({.title = QStringLiteral("启用听故事模式"),
                        .subtitle = QStringLiteral("每轮都需要家长输入管理密码"),
                        .value = s.listen.enabled,
                        .onChanged =
                            [this](bool on) {
                                if (AppState *now = state()) {
                                    // The listening settings are replaced as a whole by a copy
                                    // that differs in one field.
                                    now->settings().listen = now->settings().listen.copyWith(on);
                                    save(m_listen);
                                }
                            },
                        .busy = savingShown(m_listen)});
    // Makes the callbacks of the three number rows: 0 is stories, 1 chapters and 2 images. The
    // number picks both the field to change and the control to mark as saving, so the two
    // conditional chains must keep the same order. copyWith() takes the switch first and then
    // these three, with nullopt for those not being changed.
    const auto listenRow = [this](int which) {
        return [this, which](const QVariant &v) {
            AppState *now = state();
            if (!now || !v.isValid())
                return;
            ListenSettings &listen = now->settings().listen;
            const int n = v.toInt();
            listen = which == 0   ? listen.copyWith(std::nullopt, n)
                     : which == 1 ? listen.copyWith(std::nullopt, std::nullopt, n)
                                  : listen.copyWith(std::nullopt, std::nullopt, std::nullopt, n);
            save(which == 0   ? static_cast<QWidget *>(m_stories)
                 : which == 1 ? static_cast<QWidget *>(m_chapters)
                              : static_cast<QWidget *>(m_images));
        };
    };
    m_stories->setProps({.label = QStringLiteral("每轮最多连续播放"),
                         .value = s.listen.stories,
                         .options = settingsCounted(1, 3, QStringLiteral(" 个故事")),
                         .onChanged = listenRow(0),
                         .busy = savingShown(m_stories)});
    m_chapters->setProps({.label = QStringLiteral("每个故事章节数"),
                          .value = s.listen.chapters,
                          .options = settingsCounted(2, 6, QStringLiteral(" 章")),
                          .onChanged = listenRow(1),
                          .busy = savingShown(m_chapters)});
    // The upper end follows the chapter count: with 4 chapters the choices are 1 to 4 images. A
    // changed chapter count reaches this list through the build that save() asks for.
    m_images->setProps({.label = QStringLiteral("每个故事插画数"),
                        .value = s.listen.images,
                        .options = settingsCounted(1, s.listen.chapters, QStringLiteral(" 张")),
                        .onChanged = listenRow(2),
                        .busy = savingShown(m_images)});

    // Looked up on every build, so the line comes and goes with the notifications.
    const bool extended = app->extensionActive();
    m_extension->setVisible(extended);
    m_extension->setText(QStringLiteral("今日已临时延长 ") + QString::number(app->extensionMinutes())
                         + QStringLiteral(" 分钟。"));
}

bool SettingsScreen::savingShown(const QWidget *control) const
{
    // value() gives a null pointer for a control that was never saved and, unlike operator[], adds
    // no entry, which this const method could not do.
    const auto saving = m_saving.value(control);
    return saving && saving->shown();
}

// Second half of every change. The caller must have written its field already, because the queue
// sends the settings as they stand when the turn comes. The control serves as the key for the busy
// mark and need not be the one that was tapped.
void SettingsScreen::save(QWidget *control)
{
    // The controls show the settings as they stand now, whatever the save
    // comes to: a failed one undoes nothing.
    requestBuild();
    // On a control's first save operator[] inserts a null pointer, and assigning through this
    // reference fills the entry. Later saves of the same control use the same tracker.
    std::shared_ptr<DelayedBusy> &saving = m_saving[control];
    if (!saving)
        saving = std::make_shared<DelayedBusy>(this, [this] { requestBuild(); });
    // Not awaited by the control; the guard shows a refusal as a toast.
    TaskGuard::launch(this, saveNow(),
                      {.toast = ToastStyle::adult,
                       .busy = saving->callback(),
                       .message = [](std::exception_ptr error) -> std::optional<QString> {
                           // An exception_ptr cannot be examined directly, so it is thrown again
                           // here to sort it by type.
                           try {
                               std::rethrow_exception(error);
                           } catch (const ApiError &) {
                               return std::nullopt;  // its own message
                           } catch (...) {
                               return QStringLiteral("保存失败");
                           }
                       }});
}

QCoro::Task<> SettingsScreen::saveNow()
{
    AppState *app = state();
    if (!app)
        co_return;
    // In demonstration mode this notifies at once, so the controls follow.
    auto saving = SettingsSaveQueue::of(app)->save();
    // A failed save throws out of this wait and so reaches the guard set up in save().
    co_await std::move(saving);
}

QCoro::Task<> SettingsScreen::pickTime(bool start)
{
    QPointer<SettingsScreen> self(this);
    AppState *app = state();
    if (!app)
        co_return;
    const QString current = start ? app->settings().qs : app->settings().qe;
    // A stored time that does not parse falls back to 21:00 for the start or 07:00 for the end, so
    // the picker opens on a valid time.
    const QTime initial = settingsTimeOf(current).value_or(start ? QTime(21, 0) : QTime(7, 0));
    const QString title = start ? QStringLiteral("夜间禁用开始") : QStringLiteral("夜间禁用结束");
    auto picking = pickQuietTime(this, title, initial);
    const std::optional<QTime> picked = co_await std::move(picking);
    // The screen may have been destroyed while the picker was open, and state() below needs it
    // alive. No picked time means the settings stay untouched and nothing is saved.
    if (!self || !picked)
        co_return;
    // Asked for again instead of using app from before the wait, as the state may no longer be the
    // same one.
    AppState *now = state();
    if (!now)
        co_return;
    const QString text = timeText(picked->hour(), picked->minute());
    if (start)
        now->settings().qs = text;
    else
        now->settings().qe = text;
    // Both ends save under the quiet-hours switch: its subtitle shows the span, and build() gives
    // the time fields no busy mark of their own.
    save(m_quiet);
}
