/*
 * Presents one story book to a parent: header, page viewer, playback of the child's recording, the
 * parent's voice-over, and rows for offline caching, renaming, reporting and deleting. The
 * constructor lays out fixed widgets, and build() fills them from book() and page(). Button
 * handlers launch coroutines that change members and call requestBuild(), so the widgets follow
 * the state instead of being edited by the handlers. Coroutines here can outlast the page, so they
 * watch it through a QPointer and test that before using members again. Both kinds of playback
 * share one player, and m_playRun tells a current attempt from a superseded one.
 */
#include "screens/parent/work_detail_screen.h"

#include "base/detached_task.h"
#include "core/audio_cache.h"
#include "data/api_error.h"
#include "data/app_state.h"
#include "platform/audio_player.h"
#include "platform/platform.h"
#include "screens/parent/edit_sheet.h"
#include "screens/parent/page_step.h"
#include "screens/parent/parent_go.h"
#include "story/services.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/busy_flag.h"
#include "ui/root_scope.h"
#include "ui/route_location.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "ui/task_guard.h"
#include "widgets/adult_ai_label.h"
#include "widgets/adult_art.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/parent_row.h"
#include "widgets/row_group.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

constexpr int kWorkCoverSlot = 68;
constexpr qreal kWorkCoverHeight = 62;
constexpr qreal kWorkCoverRadius = 9;
constexpr qreal kWorkPictureHeight = 135;
constexpr qreal kWorkPictureRadius = 10;
constexpr int kWorkAiLabelInset = 8;
const QString kWorkDetailTitle = QStringLiteral("作品详情");

// Decides whether a voice-over belongs to the audio cache: toggleParentVoice() uses it to choose
// between cache and direct load, deleteParentVoice() to know whether a cached copy has to go.
bool workDetailIsWebAddress(const QString &value)
{
    return value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://"));
}

// Puts the parts side by side in a new, marginless row. The layout makes the parts children of the
// row, but the row itself comes back without a parent, so the caller has to place it somewhere
// that takes it over.
QWidget *workDetailRow(QList<QWidget *> parts, QList<int> stretches, int spacing)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    // value(i, 0) lets the stretch list be shorter than the parts; a part without an entry gets
    // stretch 0 and keeps to its own size.
    for (qsizetype i = 0; i < parts.size(); ++i)
        line->addWidget(parts.at(i), stretches.value(i, 0));
    return row;
}

}  // namespace

// Creates the widgets once and arranges them; texts that depend on the book start empty. The
// requestBuild() at the end has them filled, so nothing here needs the book or the application
// state.
WorkDetailScreen::WorkDetailScreen(Props props, QWidget *parent)
    : Widget(parent)
    , m_props(std::move(props))
    , m_gone(new Soft(QStringLiteral("作品已删除。")))
    , m_cover(new AdultArt({.height = kWorkCoverHeight, .radius = kWorkCoverRadius}))
    , m_title(new TextBlock({.text = {}, .style = T::sans(T::Type::lead, {.color = T::kText, .weight = 800})}))
    , m_author(new Soft(QString()))
    , m_count(new Soft(QString()))
    , m_read(new AdultButton({.label = QStringLiteral("在线阅读"), .kind = AdultButtonKind::primary}))
    , m_share(new AdultButton({.label = QStringLiteral("分享链接"), .kind = AdultButtonKind::outline}))
    , m_pageHeading(new H3(QString()))
    , m_previous(new PageStep({.icon = KI::back, .label = QStringLiteral("上一页")}))
    , m_next(new PageStep({.icon = KI::chevron, .label = QStringLiteral("下一页")}))
    , m_picture(new AdultArt({.height = kWorkPictureHeight, .radius = kWorkPictureRadius}))
    , m_wordsHeading(new H3(QString()))
    , m_words(new Para(QString()))
    , m_bookTextHeading(new H3(QStringLiteral("书中文字")))
    , m_bookText(new Para(QString()))
    , m_recording(new AdultButton({.label = {}, .kind = AdultButtonKind::outline, .icon = KI::play}))
    , m_deleteRecording(new ParentRow({.title = QStringLiteral("删除本页录音")}))
    , m_recordingGone(new Soft(QStringLiteral("这一页的原始录音已删除。")))
    , m_record(new AdultButton({.label = {}, .kind = AdultButtonKind::outline, .icon = KI::mic}))
    , m_listen(new AdultButton({.label = {}, .kind = AdultButtonKind::outline, .icon = KI::play}))
    , m_deleteVoice(new ParentRow({.title = QStringLiteral("删除本页家长配音")}))
    , m_editText(new ParentRow({.title = QStringLiteral("修改这一页的文字"), .divider = true}))
    , m_rowsBox(new QWidget)
{
    // Header card: the cover in its slot, then title, author and page count.
    m_cover->setFixedWidth(kWorkCoverSlot);
    auto *facts = new QWidget;
    auto *factColumn = new QVBoxLayout(facts);
    factColumn->setContentsMargins(0, 0, 0, 0);
    factColumn->setSpacing(2);
    factColumn->addWidget(m_title);
    factColumn->addWidget(m_author);
    factColumn->addWidget(m_count);
    // Stretch 0 and 1: the cover stays at its fixed width and the facts column takes the remaining
    // width.
    auto *headerRow = workDetailRow({m_cover, facts}, {0, 1}, 12);
    // The cast relies on workDetailRow() building its rows with a QHBoxLayout; changing the layout
    // type there would break this line and the page head below.
    static_cast<QHBoxLayout *>(headerRow->layout())->setAlignment(m_cover, Qt::AlignTop);
    m_header = new AdultCard({.children = {headerRow}});

    m_actions = workDetailRow({m_read, m_share}, {1, 1}, 10);
    m_pageHead = workDetailRow({m_pageHeading, m_previous, m_next}, {1, 0, 0}, 8);
    static_cast<QHBoxLayout *>(m_pageHead->layout())->setAlignment(m_pageHeading, Qt::AlignVCenter);

    // Page card; the AI mark rides on the picture's top right corner.
    m_aiLabel = new AdultAiLabel({.text = QStringLiteral("AI 生成")}, m_picture);
    // The label is a plain child of the picture and sits in no layout, so it has to be moved by
    // hand whenever the picture changes size; eventFilter() does that.
    m_picture->installEventFilter(this);
    m_voicePart = new QWidget;
    auto *voice = new QVBoxLayout(m_voicePart);
    voice->setContentsMargins(0, 4, 0, 0);
    voice->setSpacing(AdultCard::kGap);
    voice->addWidget(new H3(QStringLiteral("爸爸妈妈来配音")));
    voice->addWidget(new Soft(QStringLiteral("录下你的声音，孩子睡前翻开这页就能听到爸妈讲故事。")));
    voice->addWidget(m_record);
    voice->addWidget(m_listen);
    voice->addWidget(m_deleteVoice);
    voice->addWidget(m_editText);
    m_pageCard = new AdultCard({.children = {m_picture, m_wordsHeading, m_words, m_bookTextHeading, m_bookText,
                                             m_recording, m_deleteRecording, m_recordingGone, m_voicePart}});

    // The box stays empty until buildRows() adds the row group to this layout on its first run.
    auto *rowsColumn = new QVBoxLayout(m_rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);

    m_scaffold = new AdultScaffold({
        .title = kWorkDetailTitle,
        .onBack = [this] { parentGo(this, QString(Routes::works)); },
        .children = {m_gone, m_header, m_actions, m_pageHead, m_pageCard, m_rowsBox},
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

WorkDetailScreen::~WorkDetailScreen()
{
    // A take still running is stopped and thrown away: nothing keeps it.
    if (m_recordingVoice && m_takeRecorder)
        detachedTask(stopAndDiscardTake(m_takeRecorder), "abandoning a voice-over take");
    if (m_player)
        m_player->stop();
    // A playback still awaited ends once this page is gone (its guard is null by then).
    if (m_playEnd) {
        // The copy shares its state with the one playToEnd() awaits and outlives the member.
        // Setting it is queued on qApp, because doing it here could resume the coroutine while the
        // page is still being torn down, and calls queued on the page itself would vanish with it.
        OneShot<bool> end = *m_playEnd;
        QMetaObject::invokeMethod(
            qApp, [end]() mutable { end.set(true); }, Qt::QueuedConnection);
    }
}

// Only a different id resets the view: the fetched copy is dropped, the first page is shown, and
// clearing m_loaded makes the next build() fetch again. New props for the same book keep the page
// the parent was on.
void WorkDetailScreen::setProps(Props props)
{
    if (props.id != m_props.id) {
        m_fetchedBook.reset();
        m_pageIndex = 0;
        m_loaded = false;
    }
    m_props = std::move(props);
    requestBuild();
}

// Looks up the application state and, the first time a given one is seen, subscribes to its
// notifications so that changes rebuild the page. Comparing with m_watched matters because this
// getter runs several times per build; without it, connections would pile up and one notification
// would request many builds.
AppState *WorkDetailScreen::state() const
{
    AppState *app = parentAppState(this);
    if (app && m_watched != app) {
        auto *self = const_cast<WorkDetailScreen *>(this);
        self->m_watched = app;
        connect(app, &AppState::notified, self, [self] { self->requestBuild(); });
    }
    return app;
}

// Gives null when there are no services; startTake() turns that into a notice.
RecorderPort *WorkDetailScreen::recorder() const
{
    Services *services = RootScope::servicesOf(this);
    return services ? services->recorder() : nullptr;
}

// Button handlers and build() are not coroutines, so they hand their tasks over here, which gives
// them all the same TaskGuard handling with adult toasts.
void WorkDetailScreen::launch(QCoro::Task<> task)
{
    TaskGuard::launch(this, std::move(task), {.toast = ToastStyle::adult});
}

// The copy fetched by reload() wins over the one in the application state. An edit must therefore
// also update or refetch m_fetchedBook, or the page would go on showing the old content;
// editTitle() and afterEdit() see to this.
BookPtr WorkDetailScreen::book() const
{
    if (m_fetchedBook)
        return m_fetchedBook;
    const AppState *app = state();
    return app ? app->bookById(m_props.id) : nullptr;
}

std::optional<StoryPage> WorkDetailScreen::page() const
{
    // A book without pages has to leave before the clamp, whose upper bound would be -1, below its
    // lower bound.
    const BookPtr shown = book();
    if (!shown || shown->pages.isEmpty())
        return std::nullopt;
    // The book can shrink under a kept index: with m_pageIndex 4 and 3 pages left, the clamp gives
    // index 2, the last page.
    return shown->pages.at(std::clamp(m_pageIndex, 0, int(shown->pages.size()) - 1));
}

void WorkDetailScreen::stepPage(int delta)
{
    const BookPtr shown = book();
    if (!shown)
        return;
    // Steps past either end are ignored: in a book of 3 pages, index 2 plus 1 gives 3, which is
    // above 2. With no pages the upper bound is -1, so no step passes.
    const int next = m_pageIndex + delta;
    if (next < 0 || next > int(shown->pages.size()) - 1)
        return;
    m_pageIndex = next;
    requestBuild();
}

// ---------------------------------------------------------------------------
// Build

void WorkDetailScreen::build()
{
    AppState *app = state();
    const bool remote = app && app->api();
    if (!m_loaded && app) {
        // Set before the launch because reload() ends in requestBuild(); otherwise the build that
        // follows would start another fetch, and so on without end.
        m_loaded = true;
        launch(reload());
    }
    // Stays empty without a backend, since reload() would have nothing to fetch from.
    std::function<QCoro::Task<>()> onRefresh;
    if (remote)
        onRefresh = [this] { return reload(); };
    m_scaffold->setProps({
        .title = kWorkDetailTitle,
        .onRefresh = std::move(onRefresh),
        .onBack = [this] { parentGo(this, QString(Routes::works)); },
    });

    const BookPtr shown = book();
    m_gone->setVisible(!shown);
    for (QWidget *part : std::initializer_list<QWidget *>{m_header, m_actions, m_pageHead, m_pageCard, m_rowsBox})
        part->setVisible(bool(shown));
    // Everything below dereferences the book, so without one only the notice that it was deleted
    // remains visible.
    if (!shown)
        return;
    buildHeader(*shown);
    const std::optional<StoryPage> current = page();
    m_pageHead->setVisible(current.has_value());
    m_pageCard->setVisible(current.has_value());
    if (current)
        buildPage(*shown, *current);
    // Runs even when the book has no pages, so such a book can still be reported or deleted.
    buildRows(shown, remote);
}

void WorkDetailScreen::buildHeader(const Book &book)
{
    const AppState *app = state();
    // Remains empty when no child matches the book's owner; the line then shows just its prefix.
    QString author;
    if (app) {
        for (const Child &child : app->children()) {
            if (child.id == book.child) {
                author = child.nickname;
                break;
            }
        }
    }
    m_cover->setProps({.src = book.coverAsset(), .height = kWorkCoverHeight, .radius = kWorkCoverRadius});
    m_title->setText(book.title.isEmpty() ? QStringLiteral("没讲完的故事") : book.title);
    m_author->setText(QStringLiteral("作者：") + author);
    m_count->setText(QString::number(book.pages.size()) + QStringLiteral(" 页 · 内容由 AI 生成"));

    const bool draft = book.life == BookLifecycle::draft;
    // The handlers run long after this call, when the book reference may no longer be valid, so
    // they capture a copy of the id.
    const QString id = book.id;
    // Reading needs a finished book with at least one page, while sharing below only needs it not
    // to be a draft. An empty function means there is nothing to tap for.
    std::function<void()> onRead;
    if (!draft && !book.pages.isEmpty()) {
        onRead = [this, id] {
            parentGo(this,
                     RouteLocation::build(Routes::bookRead(id), {{QStringLiteral("from"), QStringLiteral("parent")}}));
        };
    }
    m_read->setProps(
        {.label = QStringLiteral("在线阅读"), .kind = AdultButtonKind::primary, .onTap = std::move(onRead)});
    std::function<void()> onShare;
    if (!draft)
        onShare = [this, id] { parentGo(this, Routes::workShare(id)); };
    m_share->setProps(
        {.label = QStringLiteral("分享链接"), .kind = AdultButtonKind::outline, .onTap = std::move(onShare)});
}

void WorkDetailScreen::buildPage(const Book &book, const StoryPage &page)
{
    const int count = int(book.pages.size());
    // Same clamp as in page(), so the step buttons match the page shown. The count is at least 1
    // here because build() calls this only when page() found one.
    const int index = std::clamp(m_pageIndex, 0, count - 1);
    const bool draft = book.life == BookLifecycle::draft;
    // The handlers below capture this shared pointer, which keeps the book alive while their
    // coroutines wait, even if a reload replaces m_fetchedBook meanwhile.
    const BookPtr owner = this->book();
    m_pageHeading->setText(QStringLiteral("第 ") + QString::number(page.index) + QStringLiteral(" 页 / 共 ")
                           + QString::number(count) + QStringLiteral(" 页"));
    m_previous->setProps({.icon = KI::back,
                          .label = QStringLiteral("上一页"),
                          .onTap = index >= 1 ? std::function<void()>([this] { stepPage(-1); }) : nullptr});
    m_next->setProps({.icon = KI::chevron,
                      .label = QStringLiteral("下一页"),
                      .onTap = index < count - 1 ? std::function<void()>([this] { stepPage(1); }) : nullptr});

    m_picture->setProps({.src = page.illustration, .height = kWorkPictureHeight, .radius = kWorkPictureRadius});
    placeAiLabel();
    m_wordsHeading->setText(page.fromIdea ? QStringLiteral("孩子选的点子") : QStringLiteral("孩子原话"));
    // A page made from a suggested idea shows that idea; otherwise the raw words are shown, or the
    // book text where no raw words were kept.
    const QString words = page.fromIdea ? page.child.value_or(QString()) : page.raw.value_or(page.text);
    m_words->setText(words);
    // The book text gets its own block only if it adds something. With raw words equal to the
    // text, or none at all, m_words already shows the same text and the block is hidden.
    const bool showText = page.fromIdea || (page.raw && *page.raw != page.text);
    m_bookTextHeading->setVisible(showText);
    m_bookText->setVisible(showText);
    m_bookText->setText(page.text);

    const bool hasRecording = page.rec.has_value();
    m_recording->setVisible(hasRecording);
    m_deleteRecording->setVisible(hasRecording);
    // A page made from an idea gets no notice about a deleted recording; the notice is for the
    // child's own words when the recording is absent.
    m_recordingGone->setVisible(!hasRecording && !page.fromIdea);
    if (hasRecording) {
        const QString length = mmssOfSeconds(page.recSec);
        // The page is captured by value, so a tap acts on the page this build showed, whatever
        // m_pageIndex becomes later.
        m_recording->setProps({
            .label = (m_playingRecording ? QStringLiteral("正在播放原始录音 · ") : QStringLiteral("播放原始录音 · "))
                     + length,
            .kind = AdultButtonKind::outline,
            .onTap = [this, page] { launch(toggleRecording(page)); },
            .icon = KI::play,
        });
        const QString location = Routes::recordingDelete(book.id, page.id);
        m_deleteRecording->setProps(
            {.title = QStringLiteral("删除本页录音"), .onTap = [this, location] { parentGo(this, location); }});
    }

    m_voicePart->setVisible(!draft);
    // Drafts have no voice-over part; it is hidden, so its buttons need no update.
    if (draft)
        return;
    const bool hasVoice = page.parentNarr.has_value();
    QString recordLabel = QStringLiteral("为这一页录一段配音");
    AdultButtonKind recordKind = AdultButtonKind::outline;
    KI recordIcon = KI::mic;
    // The order sets the priority: a running take shows the stop label even if the page already
    // has a voice-over, and saving comes before the label for recording again.
    if (m_recordingVoice) {
        recordLabel = QStringLiteral("点一下结束并保存配音");
        recordKind = AdultButtonKind::danger;
        recordIcon = KI::stop;
    } else if (m_savingVoice) {
        recordLabel = QStringLiteral("正在保存家长配音…");
    } else if (hasVoice) {
        recordLabel = QStringLiteral("重新录制这一页配音");
    }
    // No handler while a take is being saved, so a new one cannot start on top of it;
    // recordParentVoice() checks the same flag for taps already on their way.
    std::function<void()> onRecord;
    if (!m_savingVoice)
        onRecord = [this, owner, page] { launch(recordParentVoice(owner, page)); };
    m_record->setProps({.label = recordLabel, .kind = recordKind, .onTap = std::move(onRecord), .icon = recordIcon});

    m_listen->setVisible(hasVoice);
    m_deleteVoice->setVisible(hasVoice);
    if (hasVoice) {
        m_listen->setProps({
            .label = m_playingParentVoice ? QStringLiteral("停止播放家长配音") : QStringLiteral("试听家长配音"),
            .kind = AdultButtonKind::outline,
            .onTap = [this, page] { launch(toggleParentVoice(page)); },
            .icon = m_playingParentVoice ? KI::stop : KI::play,
        });
        m_deleteVoice->setProps({.title = QStringLiteral("删除本页家长配音"),
                                 .onTap = [this, owner, page] { launch(deleteParentVoice(owner, page)); }});
    }
    m_editText->setProps({.title = QStringLiteral("修改这一页的文字"),
                          .onTap = [this, owner, page] { launch(editText(owner, page)); },
                          .divider = true});
}

void WorkDetailScreen::buildRows(const BookPtr &book, bool remote)
{
    const bool draft = book->life == BookLifecycle::draft;
    // Key of everything the rows depend on: the id, a separator, then one digit each for draft,
    // remote and caching. A finished book "b7" with a backend and no caching gives "b7", the
    // separator and "010". An equal key means the rows are still right; any new condition on the
    // rows must be added here.
    const QString shown = book->id + u'\x1f' + QString::number(draft) + QString::number(remote)
                          + QString::number(m_caching);
    if (shown == m_rowsShown && m_rows)
        return;
    m_rowsShown = shown;
    const QString id = book->id;
    QList<ParentRow::Props> rows;
    if (!draft && remote) {
        rows << ParentRow::Props{
            .title = m_caching ? QStringLiteral("正在缓存离线阅读包…") : QStringLiteral("下载整本书离线听"),
            .subtitle = QStringLiteral("包含插画、伙伴朗读与家长配音"),
            .onTap =
                [this] {
                    // The book is looked up at the tap, not captured, because the rows are kept
                    // while the key is unchanged. After a reload or a new title a captured book
                    // would be out of date.
                    if (const BookPtr b = this->book())
                        launch(cacheOffline(b));
                },
        };
    }
    if (!draft) {
        rows << ParentRow::Props{.title = QStringLiteral("修改书名"), .onTap = [this] {
                                     if (const BookPtr b = this->book())
                                         launch(editTitle(b));
                                 }};
    }
    rows << ParentRow::Props{
        .title = QStringLiteral("举报 / 反馈"),
        .onTap =
            [this, id] {
                parentGo(this, RouteLocation::build(Routes::report, {{QStringLiteral("book"), id}}));
            },
        .icon = KI::flag,
    };
    rows << ParentRow::Props{.title = QStringLiteral("删除这本书"),
                             .subtitle = QStringLiteral("需要确认"),
                             .onTap = [this, id] { parentGo(this, Routes::workDelete(id)); }};
    // The rows change in place: a group made anew would be shown a layout
    // pass late, the page short by its height meanwhile, and the view
    // scrolled down to it would jump.
    if (m_rows) {
        m_rows->setRows(std::move(rows));
        return;
    }
    m_rows = new RowGroup({.rows = rows});
    m_rowsBox->layout()->addWidget(m_rows);
}

bool WorkDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only reacts to the resize and passes the event on, so the picture still handles it itself.
    if (watched == m_picture && event->type() == QEvent::Resize)
        placeAiLabel();
    return Widget::eventFilter(watched, event);
}

void WorkDetailScreen::placeAiLabel()
{
    const QSize size = m_aiLabel->sizeHint();
    // Measured from the right edge: a picture 300 wide and a label 60 wide give x = 300 - 8 - 60 =
    // 232, with the same inset of 8 from the top.
    m_aiLabel->setGeometry(m_picture->width() - kWorkAiLabelInset - size.width(), kWorkAiLabelInset, size.width(),
                           size.height());
    m_aiLabel->raise();
}

// ---------------------------------------------------------------------------
// Loading and edits

QCoro::Task<> WorkDetailScreen::reload()
{
    AppState *app = state();
    if (!app || !app->api())
        co_return;
    QPointer<WorkDetailScreen> self(this);
    const QString id = m_props.id;
    auto fetching = app->fetchParentBook(id);
    BookPtr fetched = co_await std::move(fetching);
    // setProps() may have switched to another book during the wait; the late answer would then
    // show the wrong book, so it is dropped.
    if (!self || m_props.id != id)
        co_return;
    m_fetchedBook = std::move(fetched);
    requestBuild();
}

QCoro::Task<> WorkDetailScreen::editTitle(BookPtr book)
{
    QPointer<WorkDetailScreen> self(this);
    const QString current = book->title;
    auto asking = editSheet(this, current, QStringLiteral("书名（1–16 字）"), 16, 1, QStringLiteral("修改书名"));
    const std::optional<QString> text = co_await std::move(asking);
    // Stops when the page is gone, the sheet was left without an answer, or the title is unchanged
    // apart from spaces at its ends.
    if (!self || !text || text->trimmed() == current)
        co_return;
    AppState *app = state();
    if (!app)
        co_return;
    auto renaming = app->renameBook(book->id, *text);
    co_await std::move(renaming);
    if (!self)
        co_return;
    // book() prefers this copy, so the new title has to be written into it too; without a fetched
    // copy the title comes from the application state.
    if (m_fetchedBook) {
        m_fetchedBook->title = text->trimmed();
        requestBuild();
    }
    adultToast(this, QStringLiteral("书名已修改"));
}

QCoro::Task<> WorkDetailScreen::editText(BookPtr book, StoryPage page)
{
    QPointer<WorkDetailScreen> self(this);
    auto asking = editSheet(this, page.text, QStringLiteral("书中文字（孩子原话和录音会保留）"), 200, 4,
                            QStringLiteral("修改第 ") + QString::number(page.index) + QStringLiteral(" 页的文字"),
                            QStringLiteral("修改后会重新审核，并重新生成这一页的朗读。"));
    const std::optional<QString> text = co_await std::move(asking);
    // The comparison is with the text at the time of the tap, since the coroutine owns its copy of
    // the page. An unchanged text must not trigger a new check and narration.
    if (!self || !text || text->trimmed() == page.text)
        co_return;
    AppState *app = state();
    if (!app)
        co_return;
    auto editing = app->editPageText(book->id, page.id, *text);
    co_await std::move(editing);
    if (!self)
        co_return;
    auto finishing = afterEdit(QStringLiteral("这一页的文字已修改"));
    co_await std::move(finishing);
}

// Common end of the page edits. A fetched copy would hide the change, so it is fetched again
// before the notice appears; without one, book() reads the application state and no fetch is
// needed.
QCoro::Task<> WorkDetailScreen::afterEdit(QString notice)
{
    QPointer<WorkDetailScreen> self(this);
    if (m_fetchedBook) {
        auto reloading = reload();
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    adultToast(this, notice);
}

QCoro::Task<> WorkDetailScreen::cacheOffline(BookPtr book)
{
    // A second tap during caching ends here. m_caching is also part of the key in buildRows(), so
    // the rebuild changes the row's title.
    if (m_caching)
        co_return;
    QPointer<WorkDetailScreen> self(this);
    BusyFlag busy(this, m_caching, [this] { requestBuild(); });
    auto caching = AudioCache::cacheBookOffline(*book);
    const bool ok = co_await std::move(caching);
    if (!self)
        co_return;
    adultToast(this,
               ok ? QStringLiteral("整本插画与朗读已缓存到本机，断网也能听") : QStringLiteral("部分媒体暂未缓存成功"));
}

QCoro::Task<> WorkDetailScreen::deleteParentVoice(BookPtr book, StoryPage page)
{
    AppState *app = state();
    if (!app)
        co_return;
    QPointer<WorkDetailScreen> self(this);
    auto removing = app->removeParentNarration(book->id, page.id);
    co_await std::move(removing);
    // The removed voice-over must not play again from the cache.
    if (page.parentNarr && workDetailIsWebAddress(*page.parentNarr))
        AudioCache::remove(*page.parentNarr);
    if (!self)
        co_return;
    auto finishing = afterEdit(QStringLiteral("家长配音已删除"));
    co_await std::move(finishing);
}

// ---------------------------------------------------------------------------
// Playback

AudioPlayer *WorkDetailScreen::ensurePlayer()
{
    if (!m_player) {
        try {
            m_player = Platform::audioPlayers().create();
        } catch (...) {
            return nullptr;  // no player on this machine
        }
    }
    return m_player.get();
}

void WorkDetailScreen::stopPlayer()
{
    // Raising the number first makes a running playOnPage() find itself superseded when it
    // resumes, so it leaves the flags to whoever stopped it. Ending with true marks the stop as
    // intended, and no failure notice follows.
    ++m_playRun;
    if (m_player)
        m_player->stop();
    endPlayback(true);
}

void WorkDetailScreen::endPlayback(bool ok)
{
    if (!m_playEnd)
        return;
    // The member is cleared before the result is set, so code woken by it finds no pending
    // playback, and a second signal for the same playback does nothing.
    OneShot<bool> end = *m_playEnd;
    m_playEnd.reset();
    end.set(ok);
}

QCoro::Task<bool> WorkDetailScreen::playToEnd(AudioPlayer *player)
{
    endPlayback(true);  // an earlier playback of the shared player is over
    OneShot<bool> end;
    // Both copies share one state: the member lets endPlayback() and the destructor finish the
    // wait started below.
    m_playEnd = end;
    // Connected before play(), so that an end or failure reported at once is not missed.
    const auto finished = connect(player, &AudioPlayer::completed, this, [this] { endPlayback(true); });
    const auto failed = connect(player, &AudioPlayer::failed, this, [this] { endPlayback(false); });
    player->play();
    const bool ok = co_await end;
    // The player is reused, so connections left behind would add up with each playback. From here
    // on the page may already be gone; only locals are touched.
    disconnect(finished);
    disconnect(failed);
    co_return ok;
}

QCoro::Task<> WorkDetailScreen::toggleRecording(StoryPage page)
{
    if (!page.recUrl) {
        adultToast(this, QStringLiteral("演示模式没有真实录音"));
        co_return;
    }
    // The same button stops: the flag is cleared first, so the running attempt no longer counts as
    // wanted.
    if (m_playingRecording) {
        m_playingRecording = false;
        requestBuild();
        stopPlayer();
        co_return;
    }
    // The two flags exclude each other, as there is one player; playOnPage() then takes over from
    // whatever was playing.
    m_playingRecording = true;
    m_playingParentVoice = false;
    requestBuild();
    auto playing = playOnPage(&WorkDetailScreen::m_playingRecording, *page.recUrl, false,
                              QStringLiteral("录音播放失败"));
    co_await std::move(playing);
}

QCoro::Task<> WorkDetailScreen::toggleParentVoice(StoryPage page)
{
    if (!page.parentNarr)
        co_return;
    if (m_playingParentVoice) {
        m_playingParentVoice = false;
        requestBuild();
        stopPlayer();
        co_return;
    }
    m_playingParentVoice = true;
    m_playingRecording = false;
    requestBuild();
    // A web address goes through the audio cache; anything else is a local file.
    auto playing = playOnPage(&WorkDetailScreen::m_playingParentVoice, *page.parentNarr,
                              workDetailIsWebAddress(*page.parentNarr), QStringLiteral("家长配音播放失败"));
    co_await std::move(playing);
}

QCoro::Task<> WorkDetailScreen::playOnPage(bool WorkDetailScreen::*flag, QString source, bool throughCache,
                                           QString failure)
{
    // Each attempt gets its own number. If the recording plays as run 1 and the voice-over is
    // tapped, that becomes run 2, and run 1 sees 1 != 2 when it resumes and gives up.
    const int run = ++m_playRun;
    QPointer<WorkDetailScreen> self(this);
    // A second tap, or the other kind of playback, ends this attempt early.
    const auto stillWanted = [&] { return self && this->*flag && m_playRun == run; };
    bool ok = false;
    try {
        AudioPlayer *player = ensurePlayer();
        if (!player)
            throw std::runtime_error("no audio player");
        if (throughCache) {
            std::optional<QString> cached = AudioCache::lookup(source);
            if (!cached) {
                auto fetching = AudioCache::fetch(source);
                cached = co_await std::move(fetching);
            }
            if (!stillWanted())
                co_return;
            source = cached.value_or(source);  // streamed when it could not be cached
        }
        auto loading = player->load(source);
        co_await std::move(loading);
        if (!stillWanted())
            co_return;
        player->setSpeed(1.0);
        if (!stillWanted())
            co_return;
        auto playing = playToEnd(player);
        ok = co_await std::move(playing);
    } catch (...) {
        // No player, a failed fetch and a failed load all end in the one failure notice.
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok)
        adultToast(this, failure);
    // Only the latest attempt resets its flag. An older one resuming late could otherwise clear
    // the flag that a newer playback of the same kind has just set.
    if (m_playRun == run) {
        this->*flag = false;
        requestBuild();
    }
}

// ---------------------------------------------------------------------------
// The parent's voice-over

QCoro::Task<> WorkDetailScreen::recordParentVoice(BookPtr book, StoryPage page)
{
    if (m_savingVoice)
        co_return;
    if (!m_recordingVoice) {
        auto starting = startTake(std::move(book), std::move(page));
        co_await std::move(starting);
        co_return;
    }
    // Failures other than the backend's have their own notice.
    QPointer<WorkDetailScreen> self(this);
    TaskGuard::Options options{.toast = ToastStyle::adult};
    options.message = [](std::exception_ptr error) -> std::optional<QString> {
        try {
            std::rethrow_exception(error);
        } catch (const ApiError &) {
            // No text of its own for backend errors: TaskGuard is left to word them.
            return std::nullopt;
        } catch (...) {
            return QStringLiteral("保存家长配音失败");
        }
    };
    auto saving = TaskGuard::run(this, saveTake(std::move(book), std::move(page)), std::move(options));
    co_await std::move(saving);
}

QCoro::Task<> WorkDetailScreen::startTake(BookPtr book, StoryPage page)
{
    Q_UNUSED(book);
    Q_UNUSED(page);
    RecorderPort *mic = recorder();
    if (!mic) {
        adultToast(this, QStringLiteral("无法开始录音"));
        co_return;
    }
    QPointer<WorkDetailScreen> self(this);
    QPointer<RecorderPort> guardMic(mic);
    bool allowed = false;
    try {
        auto asking = mic->ensurePermission();
        allowed = co_await std::move(asking);
    } catch (...) {
        allowed = false;
    }
    // The permission question can stay open for long; both the page and the recorder may have gone
    // by the time it is answered.
    if (!self || !guardMic)
        co_return;
    if (!allowed) {
        adultToast(this, QStringLiteral("请先开启麦克风权限再录制配音"));
        co_return;
    }
    if (m_recordingVoice || m_savingVoice)
        co_return;  // another tap got there first
    // Playback has to end first, or the microphone would pick it up.
    stopPlayer();
    m_playingRecording = false;
    m_playingParentVoice = false;
    // Set before start() is awaited, so that the destructor finds the take and its recorder if the
    // page closes while recording is still starting. The handler below undoes both if the start
    // fails.
    m_recordingVoice = true;
    m_takeRecorder = mic;
    requestBuild();
    try {
        auto starting = mic->start();
        co_await std::move(starting);
    } catch (...) {
        if (self) {
            m_recordingVoice = false;
            m_takeRecorder.clear();
            requestBuild();
            adultToast(this, QStringLiteral("无法开始录音"));
        }
    }
}

QCoro::Task<> WorkDetailScreen::saveTake(BookPtr book, StoryPage page)
{
    QPointer<WorkDetailScreen> self(this);
    // Takes the recorder over from the member before the first wait. From here this coroutine
    // answers for the take, and the destructor no longer tries to discard it.
    QPointer<RecorderPort> mic = m_takeRecorder;
    m_takeRecorder.clear();
    m_recordingVoice = false;
    BusyFlag saving(this, m_savingVoice, [this] { requestBuild(); });
    // Not an ApiError, so recordParentVoice() reports it as a failed save.
    if (!mic)
        throw std::runtime_error("the microphone is gone");
    auto stopping = mic->stop();
    const RecordingResult take = co_await std::move(stopping);
    if (!self) {
        // Nobody will save it any more.
        if (mic)
            mic->discard(take);
        co_return;
    }
    AppState *app = state();
    const bool remote = app && app->api();
    // With a backend, no file means nothing to send. Without one, saving goes on with a made-up
    // name: page "p3" gives "demo-parent-voice-p3".
    if (!take.path && remote) {
        adultToast(this, QStringLiteral("没有录到声音，请再试一次"));
        co_return;
    }
    if (!app)
        throw std::runtime_error("no application state");
    // Sent to the backend, the take is no longer needed, and a take that could
    // not be saved is not kept either. Without a backend the file is the
    // voice-over itself and stays.
    bool keepTake = false;
    // Runs however the coroutine ends from here on, including when the save throws. keepTake
    // starts as false, so a failed save discards the file in either mode.
    const auto dropTake = qScopeGuard([&] {
        if (mic && take.path && !keepTake)
            mic->discard(take);
    });
    const QString value = take.path.value_or(QStringLiteral("demo-parent-voice-") + page.id);
    auto sending = app->saveParentNarration(book->id, page.id, value);
    co_await std::move(sending);
    // Reached only after a successful save, and set before the check of self, so that without a
    // backend the file stays even if the page was closed meanwhile.
    keepTake = !remote;
    if (!self)
        co_return;
    auto finishing = afterEdit(QStringLiteral("这一页的家长配音已保存，孩子阅读时可以切换收听"));
    co_await std::move(finishing);
}
