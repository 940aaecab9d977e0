/*
 * Fills the shared confirmation with one child's nickname and removes that child on confirmation.
 * The removal can fail after the child is already gone, so remove() judges an ApiError by looking
 * at the list of children in the application state and not by the error itself.
 */
#include "screens/parent/delete_child_screen.h"

#include "data/api_error.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/routes.h"

#include <QPointer>

namespace {

// The state must not be null; remove() tests its pointer first.
bool childListed(const AppState *state, const QString &id)
{
    for (const Child &child : state->children()) {
        if (child.id == id)
            return true;
    }
    return false;
}

}  // namespace

DeleteChildScreen::DeleteChildScreen(Props props, QWidget *parent)
    : ConfirmPage(parent)
    , m_props(std::move(props))
{}

void DeleteChildScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void DeleteChildScreen::build()
{
    QString nickname;
    // Without a state or a matching child the nickname stays empty and the heading names nobody.
    if (const AppState *state = parentAppState(this)) {
        for (const Child &child : state->children()) {
            if (child.id == m_props.id)
                nickname = child.nickname;
        }
    }
    const QString editor = Routes::childEdit(m_props.id);
    confirm()->setProps({
        .title = QStringLiteral("删除孩子档案"),
        .heading = QStringLiteral("删除") + nickname + QStringLiteral("的档案？"),
        .body = QStringLiteral("将按保留规则处理该孩子的档案、作品与录音。其他孩子的档案不受影响。"),
        .confirmLabel = QStringLiteral("确认删除档案"),
        .onConfirm = [this] { return remove(); },
        .onCancel = [this, editor] { parentGo(this, editor); },
    });
}

QCoro::Task<> DeleteChildScreen::remove()
{
    QPointer<DeleteChildScreen> self(this);
    AppState *state = parentAppState(this);
    if (!state)
        co_return;
    // Both are kept in the coroutine because the page, and m_props with it, may be destroyed
    // during the wait, while the error handling below still needs them.
    QPointer<AppState> app(state);
    const QString id = m_props.id;
    try {
        auto removing = state->removeChild(id);
        co_await std::move(removing);
    } catch (const ApiError &) {
        // The deletion itself went through when the child is gone: only the
        // reload of the books after it failed, and the books follow later.
        if (!app || childListed(app, id))
            throw;
    }
    if (!self)
        co_return;
    parentGo(this, QString(Routes::children));
}
