/*
 * Reports a failed save without repeating itself, and holds a closing window until a last save has
 * been tried. State notifications and navigations both lead to tell(), which picks the adult toast
 * or the child's line from the current path and remembers what was told. allowClose() starts
 * lastSaveThenClose(), which sets m_closeAllowed to let the next close through until tell() finds
 * no failure.
 */
#include "app/save_failure_notice.h"

#include "app/router.h"
#include "base/detached_task.h"
#include "data/app_state.h"
#include "platform/preferences_store.h"
#include "ui/kid_toast.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"

#include <QMetaObject>
#include <QWidget>

const QString SaveFailureNotice::kChildLine = QStringLiteral("故事我先帮你记着，请爸爸妈妈来看一看。");

namespace {
QString saveNoticeCause(WriteFailure cause)
{
    switch (cause) {
    case WriteFailure::diskFull:
        return QStringLiteral("磁盘空间满了");
    case WriteFailure::notWritable:
        return QStringLiteral("数据文件夹不能写入");
    case WriteFailure::other:
        break;
    }
    return QStringLiteral("保存时出了问题");
}
}  // namespace

SaveFailureNotice::SaveFailureNotice(AppState *state, Router *router, QWidget *root)
    : QObject(root)
    , m_state(state)
    , m_router(router)
    , m_root(root)
{
    if (m_state)
        connect(m_state, &AppState::notified, this, &SaveFailureNotice::tell);
    // A failure first met on a child screen is told to the parent on reaching a parent page,
    // without a new notification from the state.
    if (m_router)
        connect(m_router, &Router::navigated, this, &SaveFailureNotice::tell);
}

QString SaveFailureNotice::parentText(WriteFailure cause)
{
    QString text = saveNoticeCause(cause) + QStringLiteral("，最近的改动还没有保存。");
    switch (cause) {
    case WriteFailure::diskFull:
        return text + QStringLiteral("请清理出一些空间，之后会自动保存。");
    case WriteFailure::notWritable:
        return text + QStringLiteral("请检查这个文件夹的权限，恢复后会自动保存。");
    case WriteFailure::other:
        break;
    }
    return text + QStringLiteral("稍后会自动再试。");
}

QString SaveFailureNotice::quitText(WriteFailure cause)
{
    return saveNoticeCause(cause) + QStringLiteral("，最近的改动没能保存。再关一次窗口就不保存，直接退出。");
}

bool SaveFailureNotice::isParentSide(const QString &path)
{
    return path.startsWith(Routes::parentArea) || path.startsWith(Routes::onboardingArea)
           || path.startsWith(Routes::pinReset);
}

void SaveFailureNotice::tell()
{
    if (!m_state || !m_root)
        return;
    const std::optional<WriteFailure> failure = m_state->saveFailure();
    // With no failure left, the child can be told of the next one, and a close over unsaved
    // changes tries a save again.
    if (!failure) {
        m_childTold = false;
        m_closeAllowed = false;
        return;
    }
    if (isParentSide(m_router ? m_router->currentPath() : QString())) {
        // With serial 4 already told, moving between parent pages stays silent; serial 5 shows the
        // toast again.
        if (m_parentTold == m_state->saveFailureSerial())
            return;
        m_parentTold = m_state->saveFailureSerial();
        adultToast(m_root, parentText(*failure));
    } else if (!m_childTold) {
        m_childTold = true;
        showKidToast(m_root, kChildLine);
    }
}

bool SaveFailureNotice::allowClose()
{
    if (!m_state || m_closeAllowed || !m_state->hasUnsavedChanges())
        return true;
    // Closing again while the save runs starts no second one but is still refused.
    if (!m_lastSaveRunning)
        detachedTask(lastSaveThenClose(), "the last save before quitting");
    return false;
}

QCoro::Task<> SaveFailureNotice::lastSaveThenClose()
{
    // This object may be destroyed while the save is suspended, so no member is touched after the
    // wait until self is checked.
    QPointer<SaveFailureNotice> self(this);
    m_lastSaveRunning = true;
    std::optional<WriteFailure> failure;
    try {
        co_await m_state->save();
    } catch (const PreferencesError &error) {
        failure = error.cause();
    } catch (const std::exception &) {
        failure = WriteFailure::other;
    }
    if (!self)
        co_return;
    m_lastSaveRunning = false;
    // Set on failure as well, so that the next close skips the save and leaves.
    m_closeAllowed = true;
    if (!m_root)
        co_return;
    if (failure) {
        adultToast(m_root, quitText(*failure));
        co_return;
    }
    // Closed from the event loop: a save that landed at once finishes inside
    // the close event that started it, where a second close is ignored.
    if (QWidget *window = m_root->window())
        QMetaObject::invokeMethod(
            window, [window] { window->close(); }, Qt::QueuedConnection);
}
