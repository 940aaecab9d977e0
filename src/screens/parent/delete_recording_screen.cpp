/*
 * Asks about the recording of one book page, deletes it through the application state and drops
 * its cached audio file. build() and remove() both find the page with recordingPageOf(), and
 * cancelling and confirming share target(). In remove() the order matters: address first, then
 * deletion, cache, navigation and toast.
 */
#include "screens/parent/delete_recording_screen.h"

#include "core/audio_cache.h"
#include "data/app_state.h"
#include "screens/parent/parent_go.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"

#include <QPointer>

namespace {

// The page of the listed book, or null.
const StoryPage *recordingPageOf(const AppState *state, const QString &bookId, const QString &pageId)
{
    // The result points into the book's own list of pages, so it is good only while that book is
    // kept. Both callers finish with it before any wait.
    const BookPtr book = state ? state->bookById(bookId) : nullptr;
    if (!book)
        return nullptr;
    for (const StoryPage &page : book->pages) {
        if (page.id == pageId)
            return &page;
    }
    return nullptr;
}

}  // namespace

DeleteRecordingScreen::DeleteRecordingScreen(Props props, QWidget *parent)
    : ConfirmPage(parent)
    , m_props(std::move(props))
{}

void DeleteRecordingScreen::setProps(Props props)
{
    m_props = std::move(props);
    requestBuild();
}

QString DeleteRecordingScreen::target() const
{
    // A back value that is present but empty is used as it is; only an absent one falls back to
    // the book's page.
    return m_props.back.value_or(Routes::work(m_props.id));
}

void DeleteRecordingScreen::build()
{
    const StoryPage *page = recordingPageOf(parentAppState(this), m_props.id, m_props.pageId);
    // An unknown page leaves the number out of the heading.
    const QString number = page ? QString::number(page->index) : QString();
    confirm()->setProps({
        .title = QStringLiteral("删除录音"),
        .heading = QStringLiteral("删除第 ") + number + QStringLiteral(" 页的原始录音？"),
        .body = QStringLiteral("删除后，这段录音将无法播放。绘本的插画和文字会保留。"),
        .confirmLabel = QStringLiteral("确认删除录音"),
        .onConfirm = [this] { return remove(); },
        .onCancel = [this] { parentGo(this, target()); },
    });
}

QCoro::Task<> DeleteRecordingScreen::remove()
{
    QPointer<DeleteRecordingScreen> self(this);
    AppState *state = parentAppState(this);
    if (!state)
        co_return;
    // The address is read before the deletion clears it.
    const StoryPage *page = recordingPageOf(state, m_props.id, m_props.pageId);
    // This is a copy, so it stays usable after the wait, when the page pointer may no longer be.
    const std::optional<QString> address = page ? page->recUrl : std::nullopt;
    auto removing = state->removeRecording(m_props.id, m_props.pageId);
    co_await std::move(removing);
    // Comes before the check of self, so the cached file goes even when the parent has left the
    // page meanwhile. A failed deletion throws above and keeps the file.
    if (address)
        AudioCache::remove(*address);
    if (!self)
        co_return;
    // Read before navigating, because parentGo() may replace this page and target() needs its
    // props.
    const QString to = target();
    // The toast goes to the window, which outlives this page.
    QWidget *window = this->window();
    parentGo(this, to);
    adultToast(window, QStringLiteral("录音已删除"));
}
