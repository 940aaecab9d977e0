/*
 * Builds the privacy page once in the constructor and afterwards changes two parts of it. The
 * export row follows m_exporting: startExport() runs the export under the task guard, whose busy
 * callback sets the flag and asks for build(), which redoes the row. The recovery card follows the
 * application state through refreshRecovery(), which runs at construction and again after
 * restoreKept().
 */
#include "screens/parent/privacy_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/personal_data_export.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/details.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/row_group.h"

#include <QVBoxLayout>

namespace {

// Position of the export row in the list given to m_links, counted from 0. build() finds the row
// by it, so it has to change when a row is added or moved above.
constexpr int kPrivacyExportRow = 1;

const QString &privacyFallbackInfo()
{
    static const QString text = QStringLiteral("待填正式信息");
    return text;
}

// Used by both the constructor and build(), so the row reads the same before and after an export.
// The divider is not set here; build() carries it over.
ParentRow::Props privacyExportRow(std::function<void()> onTap, bool running)
{
    return {.title = QStringLiteral("导出个人数据"),
            .subtitle = running ? std::optional<QString>(QStringLiteral("正在导出…")) : std::nullopt,
            .onTap = std::move(onTap)};
}

// damagedNow picks the opening sentence and gain the rest. Counts of zero are left out: 1 child, 2
// books and 0 other records list as "1 个孩子的档案、2 本绘本".
QString privacyRecoveryText(bool damagedNow, const AppState::KeptStateGain &gain)
{
    QString text = damagedNow ? QStringLiteral("这次启动时，保存的数据没能完整读出，原来的文件已另外存好。")
                              : QStringLiteral("之前有一份没能完整读出的保存数据，原来的文件另外存着。");
    if (!gain.any())
        return text + QStringLiteral("能读出的部分都已在这台设备上。");
    QStringList parts;
    if (gain.children > 0)
        parts << QStringLiteral("%1 个孩子的档案").arg(gain.children);
    if (gain.books > 0)
        parts << QStringLiteral("%1 本绘本").arg(gain.books);
    if (gain.other > 0)
        parts << QStringLiteral("%1 条贴纸、使用时长等记录").arg(gain.other);
    return text + QStringLiteral("其中还能读出、这里却没有的：") + parts.join(QStringLiteral("、"))
           + QStringLiteral("。找回不会删掉现在的任何内容。");
}

}  // namespace

PrivacyScreen::PrivacyScreen(QWidget *parent)
    : Widget(parent)
{
    // Read once: the page does not follow later changes of the state.
    const AppState *state = parentAppState(this);
    // Without a state the page still opens, with the default configuration.
    const ReleaseConfig config = state ? state->config() : ReleaseConfig::defaults();
    m_details = new Details(
        {.rows = {
             {QStringLiteral("模型名称"), shownValue(config.modelName(), privacyFallbackInfo())},
             {QStringLiteral("模型备案号"), shownValue(config.modelFilingNumber(), privacyFallbackInfo())},
             {QStringLiteral("数据存储位置"), shownValue(config.storageRegion(), QStringLiteral("待填部署地区"))},
             {QStringLiteral("录音保留期限"), shownValue(config.recordingRetention(), QStringLiteral("待填正式期限"))},
         }});
    auto *card = new AdultCard(
        {.children = {
             new H3(QStringLiteral("灯灯与 AI")),
             new Para(QStringLiteral("灯灯是 AI 故事向导，非真人。故事的插画和朗读可能由 AI 生成。")),
             m_details,
         }});
    m_links = new RowGroup({.rows = {
                                {.title = QStringLiteral("删除孩子的录音"),
                                 .subtitle = QStringLiteral("按作品与页查找"),
                                 .onTap = [this] { parentGo(this, QString(Routes::recordings)); }},
                                privacyExportRow([this] { startExport(); }, false),
                                {.title = QStringLiteral("注销账号"),
                                 .subtitle = QStringLiteral("需要再次验证"),
                                 .onTap = [this] { parentGo(this, QString(Routes::accountClose)); }},
                                {.title = QStringLiteral("用户协议"),
                                 .onTap = [this] { adultToast(this, QStringLiteral("协议全文待法务定稿后接入")); }},
                                {.title = QStringLiteral("儿童个人信息保护规则"),
                                 .onTap = [this] { adultToast(this, QStringLiteral("规则全文待法务定稿后接入")); }},
                                {.title = QStringLiteral("联系客服 / 举报反馈"),
                                 .onTap = [this] { parentGo(this, QString(Routes::report)); },
                                 .icon = KI::flag},
                            }});
    // A stored state that could not be read completely: what can still be
    // read of the kept copy comes back from here.
    m_recoveryText = new Para(QString());
    // Has no action yet; refreshRecovery() sets it together with the visibility.
    m_recoveryButton = new AdultButton({.label = QStringLiteral("找回这些数据"), .icon = KI::tick});
    m_recovery = new AdultCard({.children = {new H3(QStringLiteral("保存的数据")), m_recoveryText, m_recoveryButton}});
    // Has to come after the card, its text and its button are made, since it uses all three.
    refreshRecovery();
    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("隐私与 AI 说明"),
        .onBack = [this] { parentGo(this, QString(Routes::settings)); },
        .children = {m_recovery, card, m_links},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

QString PrivacyScreen::shownValue(const std::optional<QString> &configured, const QString &fallback)
{
    // An empty string counts as not configured, so a row does not end up with a blank value.
    return configured && !configured->isEmpty() ? *configured : fallback;
}

void PrivacyScreen::startExport()
{
    // Needed besides the disabled row, because startExport() is public and can be called without a
    // tap.
    if (m_exporting)
        return;
    TaskGuard::launch(this, exportPersonalData(this),
                      {.toast = ToastStyle::adult,
                       .busy =
                           [this](bool busy) {
                               // The flag is set before the rebuild is requested, since build()
                               // reads it to choose the row's subtitle and action. The same
                               // callback turns the row back on when the guard reports the end.
                               m_exporting = busy;
                               requestBuild();
                           },
                       .message = [](std::exception_ptr error) -> std::optional<QString> {
                           try {
                               // Rethrowing is how the type of a stored exception is found.
                               // ApiError has to be caught ahead of the catch-all, or a failed
                               // request would be reported as a file that could not be written.
                               std::rethrow_exception(error);
                           } catch (const ApiError &) {
                               return std::nullopt;  // its own message
                           } catch (...) {
                               return personalDataExportFailed();
                           }
                       }});
}

void PrivacyScreen::refreshRecovery()
{
    // With no state there is neither damage nor gain, and the card stays hidden.
    AppState *state = parentAppState(this);
    const bool damagedNow = state && state->storedStateDamaged();
    m_gain = state ? state->keptStateGain() : AppState::KeptStateGain();
    // Damage found at this start shows the card even when nothing can be brought back; the button
    // then stays hidden and the text alone explains.
    m_recovery->setVisible(damagedNow || m_gain.any());
    m_recoveryText->setText(privacyRecoveryText(damagedNow, m_gain));
    m_recoveryButton->setVisible(m_gain.any());
    m_recoveryButton->setProps(
        {.label = QStringLiteral("找回这些数据"), .onTap = [this] { restoreKept(); }, .icon = KI::tick});
}

void PrivacyScreen::restoreKept()
{
    AppState *state = parentAppState(this);
    if (!state)
        return;
    // The toast goes by this returned gain and not by m_gain, which the refresh overwrites with
    // what is still missing afterwards.
    const AppState::KeptStateGain gain = state->restoreKeptState();
    refreshRecovery();
    adultToast(this, gain.any() ? QStringLiteral("已找回保存的数据") : QStringLiteral("没有需要找回的数据"));
}

void PrivacyScreen::build()
{
    // value() gives null for a position outside the list, so a shorter list ends here without a
    // crash.
    ParentRow *row = m_links->rows().value(kPrivacyExportRow);
    if (!row)
        return;
    // Stays empty while an export runs, which leaves the row without an action.
    std::function<void()> onTap;
    if (!m_exporting)
        onTap = [this] { startExport(); };
    ParentRow::Props props = privacyExportRow(std::move(onTap), m_exporting);
    // setProps() gets a complete new set, so the divider the row has now is copied into it first;
    // otherwise it would fall back to the default.
    props.divider = row->props().divider;
    row->setProps(props);
}
