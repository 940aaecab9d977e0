/*
 * Fills the shared confirmation with the title of one book and deletes that book on confirmation.
 * build() looks the title up and hands over the callbacks; the base page's Confirm runs remove()
 * under its task guard, so an error thrown there ends in a toast and skips the navigation.
 */
#include "screens/parent/delete_book_screen.h"

#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/routes.h"

#include <QPointer>

namespace {

const QString kDeleteBookUntitled = QStringLiteral("没讲完的故事");

}  // namespace

DeleteBookScreen::DeleteBookScreen(Props props, QWidget *parent)
    : ConfirmPage(parent)
    , m_props(std::move(props))
{}

void DeleteBookScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

void DeleteBookScreen::build()
{
    QString name;
    if (const AppState *state = parentAppState(this)) {
        if (const BookPtr book = state->bookById(m_props.id))
            name = book->title;
    }
    // Covers a book without a title as well as a missing state or an unlisted id.
    if (name.isEmpty())
        name = kDeleteBookUntitled;
    const QString detail = Routes::work(m_props.id);
    confirm()->setProps({
        .title = QStringLiteral("删除作品"),
        .heading = QStringLiteral("删除《") + name + QStringLiteral("》？"),
        .body = QStringLiteral("删除这本书会移除书架记录和已有分享链接。此操作需要家长确认。"),
        .confirmLabel = QStringLiteral("确认删除作品"),
        .onConfirm = [this] { return remove(); },
        .onCancel = [this, detail] { parentGo(this, detail); },
    });
}

QCoro::Task<> DeleteBookScreen::remove()
{
    QPointer<DeleteBookScreen> self(this);
    AppState *state = parentAppState(this);
    if (!state)
        co_return;
    auto removing = state->removeBook(m_props.id);
    co_await std::move(removing);
    // The deletion is complete here even if the page has gone; only the navigation needs the page.
    if (!self)
        co_return;
    parentGo(this, QString(Routes::works));
}
