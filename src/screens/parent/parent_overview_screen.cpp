/*
 * Shows the active child's use of the day, weekly figures, quotes and latest work, and lets the
 * parent switch the child. The constructor makes the fixed cards once; build() refills them from
 * the server's progress reply where that is usable and from local data otherwise. state() has to
 * run before quotes(), trend() and fetchProgress(), which read the m_watched it sets. load()
 * requests the progress when the active child changes, refresh() on demand, and a stored reply
 * leads to a rebuild. playQuote() and quoteEnded() share m_playingPageId, which also decides the
 * icon beside a quote.
 */
#include "screens/parent/parent_overview_screen.h"

#include "base/clock.h"
#include "data/app_state.h"
#include "platform/audio_player.h"
#include "platform/platform.h"
#include "screens/parent/parent_go.h"
#include "screens/parent/parent_sheet.h"
#include "screens/parent/work_item.h"
#include "theme/adult_palette.h"
#include "theme/tokens.h"
#include "ui/bottom_sheet.h"
#include "ui/routes.h"
#include "ui/snack_bar.h"
#include "widgets/adult_card.h"
#include "widgets/adult_round_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/parent_row.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Travels through the same sheet result as the child ids, so pickChild() tests for it before it
// takes the result for an id.
const QString kOverviewManage = QStringLiteral("manage");
const QString kOverviewNoRecording = QStringLiteral("演示模式暂无真实原声");
constexpr qint64 kOverviewWeekSeconds = 7 * 24 * 3600;

// A whole, non-negative number of a server figure; none for anything else.
std::optional<int> overviewWhole(const QJsonValue &value)
{
    // Gives no value instead of 0, so that callers can choose their own fallback with value_or().
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    // 3.7 gives 3, -2 gives 0 and 5e12 gives 1000000000. The clamp has to come before the cast,
    // because converting a double outside the range of int is undefined behaviour.
    return int(std::clamp(std::floor(number), 0.0, 1e9));
}

// The text of a server value, when it is one.
std::optional<QString> overviewText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A recording address the player may stream: http(s) only.
std::optional<QString> overviewRecordingAddress(const std::optional<QString> &value)
{
    if (!value || !(value->startsWith(QLatin1String("https://")) || value->startsWith(QLatin1String("http://"))))
        return std::nullopt;
    return value;
}

// What the child said on a page: the raw transcript, else the text.
QString overviewChildText(const StoryPage &page)
{
    // A raw transcript that is present but empty still wins; the text is used only when raw is
    // absent.
    return page.raw.value_or(page.text);
}

QString overviewAgeText(const Child &child, bool mode)
{
    // A child of 5 years in the younger bucket gives "5 岁" without mode and "3–5 岁模式" with it.
    // Without known years the bucket stands in.
    if (child.years && !mode)
        return QString::number(*child.years) + QStringLiteral(" 岁");
    const QString bucket = child.age == AgeBucket::younger ? QStringLiteral("3–5 岁") : QStringLiteral("6–8 岁");
    return mode ? bucket + QStringLiteral("模式") : bucket;
}

}  // namespace

double ParentOverviewScreen::Figures::fraction() const
{
    // There is nothing to divide by here, so any use at all fills the bar. The seconds are tested
    // too, for use where minutes() still gives 0.
    if (cap() <= 0)
        return minutes() > 0 || seconds > 0 ? 1.0 : 0.0;
    // 15 of 30 minutes gives 0.5 and 45 of 30 is held at 1.0; the cast rules out a whole-number
    // division.
    return std::clamp(double(minutes()) / cap(), 0.0, 1.0);
}

ParentOverviewScreen::ParentOverviewScreen(QWidget *parent)
    : Widget(parent)
    , m_childRow(new ChildLine({}))
    , m_todayFigure(
          new TextBlock({.text = {}, .style = T::sans(T::Type::displayLarge, {.color = T::kText, .weight = 900})}))
    , m_todayCap(new TextBlock({.text = {}, .style = T::sans(T::Type::small, {.color = T::kMuted, .weight = 600})}))
    , m_usageBar(new UsageBar({}))
    , m_words(new WordChips({}))
    , m_trendChart(new WeeklyTrendChart({}))
    , m_quoteList(new QWidget)
{
    // Today.
    auto *todayRow = new QWidget;
    auto *todayLine = new QHBoxLayout(todayRow);
    todayLine->setContentsMargins(0, 0, 0, 0);
    todayLine->addWidget(new H3(QStringLiteral("今日用时")), 1, Qt::AlignVCenter);
    todayLine->addWidget(m_todayFigure, 0, Qt::AlignBottom);
    todayLine->addSpacing(4);
    todayLine->addWidget(m_todayCap, 0, Qt::AlignBottom);
    auto *todayCard = new AdultCard({.children = {todayRow, m_usageBar}});

    // Growth.
    auto *statRow = new QWidget;
    auto *statLine = new QHBoxLayout(statRow);
    statLine->setContentsMargins(0, 0, 0, 4);
    statLine->setSpacing(10);
    // build() fills these by position, with books at 0, spoken characters at 1 and new words at 2,
    // so number and order have to match there.
    for (int i = 0; i < 3; ++i) {
        auto *stat = new Stat({});
        m_stats << stat;
        statLine->addWidget(stat, 1);
    }
    auto *growthCard = new AdultCard(
        {.children = {new H3(QStringLiteral("本周成长")), statRow, m_words, m_trendChart}});

    // Quotes.
    auto *quoteColumn = new QVBoxLayout(m_quoteList);
    // buildQuotes() casts this layout to QVBoxLayout without a check, so its type cannot be
    // changed here alone.
    quoteColumn->setContentsMargins(0, 0, 0, 0);
    quoteColumn->setSpacing(12);
    m_quotesCard = new AdultCard({.children = {new H3(QStringLiteral("本周童言金句")), m_quoteList}});

    // Starts without children; buildLatest() relies on that to recognise the first build.
    m_latestCard = new AdultCard({});

    m_scaffold = new AdultScaffold({
        .title = QStringLiteral("家长概览"),
        .onBack = [this] { parentGo(this, QString(Routes::childHome)); },
        .children = {m_childRow, todayCard, growthCard, m_quotesCard, new H3(QStringLiteral("最新作品")), m_latestCard},
        .tab = QStringLiteral("overview"),
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    requestBuild();
}

ParentOverviewScreen::~ParentOverviewScreen()
{
    if (m_quotePlayer)
        m_quotePlayer->stop();
}

AppState *ParentOverviewScreen::state()
{
    AppState *app = parentAppState(this);
    // Connecting at each call would add a further connection with each build, and one notification
    // would then ask for many rebuilds.
    if (app && m_watched != app) {
        m_watched = app;
        connect(app, &AppState::notified, this, [this] { requestBuild(); });
    }
    return app;
}

// ---------------------------------------------------------------------------
// Figures

ParentOverviewScreen::Figures ParentOverviewScreen::figures() const
{
    Figures out;
    // state() is not const because it may record and connect the AppState, hence the cast.
    auto *app = const_cast<ParentOverviewScreen *>(this)->state();
    if (!app)
        return out;
    const Child *child = app->activeChild();
    const std::optional<QString> childId = child ? std::optional<QString>(child->id) : std::nullopt;
    const Usage usage = app->usageOf(childId);
    // Without a reply this is an empty object, so each pick below falls back to the local figure.
    const QJsonObject server = m_serverProgress.value_or(QJsonObject());
    // The choice is made key by key: a reply with a number for activeSeconds but a text for
    // booksThisWeek gives the server's seconds beside the local book count.
    const auto pick = [&server](const char *key, int local) {
        return overviewWhole(server.value(QLatin1String(key))).value_or(local);
    };
    out.seconds = pick("activeSeconds", usage.sec);
    out.limit = pick("limitMinutes", app->settings().limit);
    out.extension = pick("extensionMinutes", 0);
    out.booksThisWeek = pick("booksThisWeek", app->booksThisWeek(childId));
    out.spokenChars = pick("spokenChars", usage.chars);
    // Unlike the numbers, the words come from one side as a whole. Once there is a reply, a
    // missing or empty list means no new words, and the local ones are not used.
    if (!m_serverProgress) {
        out.newWords = usage.words;
    } else {
        for (const QJsonValue &word : server.value(QLatin1String("newWords")).toArray()) {
            if (word.isString())
                out.newWords << word.toString();
        }
    }
    out.latestQuote = overviewText(server.value(QLatin1String("latestQuote")));
    return out;
}

QList<GoldenQuote> ParentOverviewScreen::quotes() const
{
    QList<GoldenQuote> out;
    if (m_serverProgress) {
        // Entries are checked one by one; one that is not a quote is skipped.
        for (const QJsonValue &entry : m_serverProgress->value(QLatin1String("goldenQuotes")).toArray()) {
            const QJsonObject quote = entry.toObject();
            const std::optional<QString> text = overviewText(quote.value(QLatin1String("text")));
            const std::optional<QString> pageId = overviewText(quote.value(QLatin1String("pageId")));
            if (!entry.isObject() || !text || text->isEmpty() || !pageId || pageId->isEmpty())
                continue;
            // Only text and page id are required. A missing title stays empty, a missing page
            // number becomes 1, and an address that is not http(s) is dropped while the quote
            // itself is kept.
            out << GoldenQuote{
                .bookId = std::nullopt,
                .bookTitle = overviewText(quote.value(QLatin1String("bookTitle"))).value_or(QString()),
                .pageId = *pageId,
                .pageIndex = overviewWhole(quote.value(QLatin1String("pageIndex"))).value_or(1),
                .text = *text,
                .recordingUrl = overviewRecordingAddress(overviewText(quote.value(QLatin1String("recordingUrl")))),
            };
        }
        // A reply without a single usable quote does not end the search; the local books are tried
        // next.
        if (!out.isEmpty())
            return out;
    }
    const AppState *app = m_watched;
    if (!app)
        return out;
    int taken = 0;
    for (const BookPtr &book : app->myBooks()) {
        if (book->life == BookLifecycle::draft)
            continue;
        // Counted before the pages are looked at, so a book without pages uses up one of the three
        // places, while a draft does not.
        if (++taken > 3)
            break;
        const StoryPage *best = nullptr;
        for (const StoryPage &page : book->pages) {
            // Only a strictly longer page replaces the best one, so the first of equals stays:
            // lengths 12, 20 and 20 pick the second page.
            if (!best || overviewChildText(page).size() > overviewChildText(*best).size())
                best = &page;
        }
        if (!best)
            continue;
        out << GoldenQuote{
            .bookId = book->id,
            .bookTitle = book->title.isEmpty() ? QStringLiteral("我的故事") : book->title,
            .pageId = best->id,
            .pageIndex = best->index,
            .text = overviewChildText(*best),
            .recordingUrl = best->recUrl,
        };
    }
    return out;
}

QList<TrendWeek> ParentOverviewScreen::trend() const
{
    if (m_serverProgress) {
        const QJsonArray weeks = m_serverProgress->value(QLatin1String("weeklyTrend")).toArray();
        QList<TrendWeek> server;
        for (const QJsonValue &entry : weeks) {
            const QJsonObject week = entry.toObject();
            const QJsonValue chars = week.value(QLatin1String("chars"));
            const QJsonValue books = week.value(QLatin1String("books"));
            const QJsonValue label = week.value(QLatin1String("label"));
            // A missing count is 0; a count or label of another kind makes the entry unusable.
            if (!entry.isObject() || (!chars.isUndefined() && !chars.isNull() && !overviewWhole(chars))
                || (!books.isUndefined() && !books.isNull() && !overviewWhole(books))
                || (!label.isUndefined() && !label.isString()))
                continue;
            // A null label, unlike a null count, was refused above, so the label is a text here
            // or, when missing, empty.
            server << TrendWeek{.label = label.toString(),
                                .chars = overviewWhole(chars).value_or(0),
                                .books = overviewWhole(books).value_or(0)};
        }
        // It is all four weeks or none: with an entry skipped, or a list of another length, the
        // local weeks below replace the server's list completely.
        if (weeks.size() == 4 && server.size() == 4)
            return server;
    }
    QList<TrendWeek> out;
    const AppState *app = m_watched;
    static const QStringList labels = {QStringLiteral("3 周前"), QStringLiteral("2 周前"), QStringLiteral("上周"),
                                       QStringLiteral("本周")};
    // Blanks and these punctuation marks are not counted as spoken characters, so "你好，小熊！" counts
    // 4.
    static const QRegularExpression dropped(QStringLiteral("[\\s，。！？、,.!?]"));
    const QDateTime now = Clock::instance().now();
    QList<BookPtr> books;
    if (app) {
        const Child *child = app->activeChild();
        books = app->booksOf(child ? std::optional<QString>(child->id) : std::nullopt);
        books.removeIf([](const BookPtr &b) { return b->life == BookLifecycle::draft; });
    }
    for (int w = 0; w < 4; ++w) {
        // Weeks are spans of seven days back from now, not calendar weeks. For w = 3 the span runs
        // from 7 days ago to now, for w = 2 from 14 to 7 days ago, so a book updated 8 days ago
        // falls under w = 2.
        const QDateTime start = now.addSecs(-(4 - w) * kOverviewWeekSeconds);
        const QDateTime end = now.addSecs(-(3 - w) * kOverviewWeekSeconds);
        TrendWeek week{.label = labels.at(w)};
        for (const BookPtr &book : books) {
            // The start belongs to the week and the end does not, so a book exactly on a border is
            // counted once.
            if (book->updated < start || book->updated >= end)
                continue;
            ++week.books;
            for (const StoryPage &page : book->pages)
                week.chars += int(overviewChildText(page).remove(dropped).size());
        }
        out << week;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Build

void ParentOverviewScreen::load(AppState *app)
{
    // m_loadedChildId is left alone in this case, so a later build can still load once there is an
    // api().
    if (!app || !app->api())
        return;
    const Child *child = app->activeChild();
    const std::optional<QString> id = child ? std::optional<QString>(child->id) : std::nullopt;
    if (id == m_loadedChildId)
        return;
    // Set before the request goes out, so builds during the wait do not send it again. A failed
    // request is not repeated by later builds for the same child either.
    m_loadedChildId = id;
    if (!id)
        return;
    auto running = fetchProgress(*id);
    Q_UNUSED(running);  // runs on by itself; failures are dropped inside
}

// The id is taken by value because the coroutine goes on after load() has returned and its local
// variables are gone.
QCoro::Task<> ParentOverviewScreen::fetchProgress(QString childId)
{
    QPointer<ParentOverviewScreen> self(this);
    AppState *app = m_watched;
    if (!app)
        co_return;
    std::optional<QJsonObject> reply;
    try {
        // progress() is not told the child, so childId serves only to recognise a reply that comes
        // in after a switch.
        auto asking = app->progress();
        reply = co_await std::move(asking);
    } catch (...) {
        co_return;  // the figures on show stay
    }
    // A reply for a child who is no longer the one asked for is stale.
    if (!self || self->m_loadedChildId != childId || !reply)
        co_return;
    m_serverProgress = reply;
    requestBuild();
}

QCoro::Task<> ParentOverviewScreen::refresh()
{
    // refreshNow() lets its errors through; the wrapper rewords the one for a missing connection
    // before it reaches the scaffold.
    auto refreshing = parentRefresh(refreshNow());
    co_await std::move(refreshing);
}

QCoro::Task<> ParentOverviewScreen::refreshNow()
{
    QPointer<ParentOverviewScreen> self(this);
    AppState *app = state();
    if (!app)
        co_return;
    // If this throws, the progress is not asked for and the figures on show stay.
    auto refreshing = app->refreshAll();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    auto asking = app->progress();
    std::optional<QJsonObject> reply = co_await std::move(asking);
    if (!self)
        co_return;
    // Stored even when there is no reply, unlike in fetchProgress(); the page then goes back to
    // the local figures.
    m_serverProgress = reply;
    requestBuild();
}

void ParentOverviewScreen::build()
{
    // Comes first because load(), quotes() and trend() depend on the m_watched that this call
    // sets.
    AppState *app = state();
    load(app);
    std::function<QCoro::Task<>()> onRefresh;
    // Without an api() there is no server to ask, so the scaffold gets no refresh action.
    if (app && app->api())
        onRefresh = [this] { return refresh(); };
    m_scaffold->setProps({
        .title = QStringLiteral("家长概览"),
        .onRefresh = std::move(onRefresh),
        .onBack = [this] { parentGo(this, QString(Routes::childHome)); },
        .tab = QStringLiteral("overview"),
    });

    const Child *child = app ? app->activeChild() : nullptr;
    const QString nickname = child ? child->nickname : QString();
    // Without an active child the row stays, with a bear and an empty name, so the picker and the
    // way to the child profiles remain within reach.
    m_childRow->setProps({
        .emoji = child ? child->avatar : QStringLiteral("🐻"),
        .avatarSize = 44,
        .title = nickname,
        .subtitle = child ? overviewAgeText(*child, false) : QString(),
        .trailing = KI::chevron,
        .minHeight = 54,
        .label = nickname + QStringLiteral("，切换或管理孩子档案"),
        .onTap =
            [this] {
                auto running = pickChild();
                Q_UNUSED(running);
            },
    });

    const Figures f = figures();
    m_todayFigure->setText(QString::number(f.minutes()) + QLatin1Char(' '));
    m_todayCap->setText(QStringLiteral("/ ") + QString::number(f.cap()) + QStringLiteral(" 分钟"));
    m_usageBar->setProps({.fraction = f.fraction(),
                          .label = QStringLiteral("今日已用 ") + QString::number(f.minutes())
                                   + QStringLiteral(" 分钟，上限 ") + QString::number(f.cap())
                                   + QStringLiteral(" 分钟")});
    m_stats.at(0)->setProps(
        {.value = QString::number(f.booksThisWeek), .unit = QStringLiteral("本绘本"), .color = Stat::kBooks});
    m_stats.at(1)->setProps(
        {.value = QString::number(f.spokenChars), .unit = QStringLiteral("字"), .color = Stat::kChars});
    m_stats.at(2)->setProps(
        {.value = QString::number(f.newWords.size()), .unit = QStringLiteral("个新词"), .color = Stat::kWords});
    m_words->setProps({.words = f.newWords});
    m_words->setVisible(!f.newWords.isEmpty());
    m_trendChart->setProps({.weeks = trend()});

    buildQuotes(quotes());
    buildLatest(app, f);
}

void ParentOverviewScreen::buildQuotes(const QList<GoldenQuote> &list)
{
    m_quotesCard->setVisible(!list.isEmpty());
    // Collects what the rows show, led by the playing page, so that starting or stopping a quote
    // also changes the text and the icon is swapped. The separators keep neighbouring fields from
    // running together.
    QString shown = m_playingPageId.value_or(QString());
    for (const GoldenQuote &quote : list)
        shown += u'\x1e' + quote.pageId + u'\x1f' + quote.text + u'\x1f' + quote.bookTitle + u'\x1f'
                 + QString::number(quote.pageIndex) + u'\x1f' + quote.recordingUrl.value_or(QString());
    // Rows are kept while nothing they show has changed; making them anew at each notification
    // would take the focus from a play button.
    if (shown == m_quotesShown)
        return;
    m_quotesShown = shown;
    auto *column = static_cast<QVBoxLayout *>(m_quoteList->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        // takeAt() hands the item over, and deleting a layout item does not delete its widget, so
        // both have to go. The labels and the button inside are children of the row and go with
        // it.
        delete item->widget();
        delete item;
    }
    for (const GoldenQuote &quote : list) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            new TextBlock({.text = QStringLiteral("“") + quote.text + QStringLiteral("”"),
                           .style = T::sans(T::Type::body, {.color = T::kText, .height = 1.45, .weight = 700})}));
        texts->addWidget(new Soft(QStringLiteral("出自《") + quote.bookTitle + QStringLiteral("》第 ")
                                  + QString::number(quote.pageIndex) + QStringLiteral(" 页")));
        line->addLayout(texts, 1);
        const bool playing = m_playingPageId == quote.pageId;
        // The tap action lives longer than the list passed in, so it holds copies and not a
        // reference to the quote.
        const QString pageId = quote.pageId;
        const std::optional<QString> address = quote.recordingUrl;
        line->addWidget(new AdultRoundButton({.icon = playing ? KI::stop : KI::play,
                                              .label = QStringLiteral("播放金句原声"),
                                              .onTap =
                                                  [this, pageId, address] {
                                                      auto running = playQuote(pageId, address);
                                                      Q_UNUSED(running);
                                                  }}),
                        0, Qt::AlignVCenter);
        column->addWidget(row);
    }
}

void ParentOverviewScreen::buildLatest(AppState *app, const Figures &f)
{
    const QList<BookPtr> finished = app ? app->finishedBooks() : QList<BookPtr>{};
    // Gives a null pointer for an empty list, which leads to the placeholder text below.
    const BookPtr book = finished.value(0);
    QString shown;
    // The card is made anew only when one of these values changes; anything else of the book that
    // it should follow has to be added here.
    if (book)
        shown = book->id + u'\x1f' + book->title + u'\x1f' + book->coverAsset() + u'\x1f'
                + f.latestQuote.value_or(QString()) + u'\x1f' + QString::number(book->pages.size());
    // The second test is for the first build: without a finished book the text equals the initial
    // one, yet the placeholder still has to be put in.
    if (shown == m_latestShown && !m_latestCard->children().isEmpty())
        return;
    m_latestShown = shown;
    for (QWidget *old : m_latestCard->AdultCard::children()) {
        m_latestCard->column()->removeWidget(old);
        delete old;
    }
    if (!book) {
        m_latestCard->addChild(new Soft(QStringLiteral("还没有完成的作品。")));
        return;
    }
    const QString detail = Routes::work(book->id);
    m_latestCard->addChild(new WorkItem({
        .book = book,
        .showQuote = true,
        .latestQuote = f.latestQuote,
        .onTap = [this, detail] { parentGo(this, detail); },
    }));
}

QList<AdultRoundButton *> ParentOverviewScreen::quoteButtons() const
{
    // Searched for at each call because buildQuotes() deletes and replaces the buttons; a returned
    // pointer is good only until then.
    return m_quoteList->findChildren<AdultRoundButton *>();
}

WorkItem *ParentOverviewScreen::latestWork() const
{
    // Gives nullptr while the card shows the placeholder.
    return m_latestCard->findChild<WorkItem *>();
}

// ---------------------------------------------------------------------------
// Quotes

QCoro::Task<> ParentOverviewScreen::playQuote(QString pageId, std::optional<QString> recordingUrl)
{
    // Tested here as well, since quotes taken from local books carry their address as it is.
    const std::optional<QString> address = overviewRecordingAddress(recordingUrl);
    if (!address) {
        adultToast(this, kOverviewNoRecording);
        co_return;
    }
    // Made for the first quote and kept for later ones. A failed creation leaves the pointer
    // empty, so the next tap tries again.
    if (!m_quotePlayer) {
        try {
            m_quotePlayer = Platform::audioPlayers().create();
        } catch (...) {
            adultToast(this, QStringLiteral("原声播放失败"));  // no player on this machine
            co_return;
        }
    }
    AudioPlayer *player = m_quotePlayer.get();
    // A tap on the quote that is playing or still loading stops it. The handlers go before stop(),
    // so a signal sent because of the stopping cannot reach quoteEnded().
    if (m_playingPageId == pageId) {
        m_playingPageId.reset();
        requestBuild();
        disconnect(m_playEnd);
        disconnect(m_playFail);
        player->stop();
        co_return;
    }
    // Marked before loading, so the button offers to stop at once. The steps after the wait
    // compare the mark with pageId: if A is loading and B is tapped, the mark is B, and the
    // coroutine for A ends without playing.
    m_playingPageId = pageId;
    requestBuild();
    // The end of an earlier quote no longer concerns the mark.
    disconnect(m_playEnd);
    disconnect(m_playFail);
    QPointer<ParentOverviewScreen> self(this);
    try {
        auto loading = player->load(*address);
        co_await std::move(loading);
    } catch (...) {
        // A failure is reported only while this quote is still the marked one; a load that was
        // stopped or overtaken by another tap ends silently.
        if (self && self->m_playingPageId == pageId)
            quoteEnded(pageId, true);
        co_return;
    }
    if (!self || m_playingPageId != pageId)
        co_return;
    // Connected only after loading, so a signal sent during the load, perhaps for the recording
    // before, cannot clear the new mark.
    m_playEnd = connect(player, &AudioPlayer::completed, this, [this, pageId] { quoteEnded(pageId, false); });
    m_playFail = connect(player, &AudioPlayer::failed, this, [this, pageId] { quoteEnded(pageId, true); });
    player->setSpeed(1.0);
    player->play();
}

void ParentOverviewScreen::quoteEnded(const QString &pageId, bool failed)
{
    // With both handlers gone, a player that sends failed and then completed is dealt with once
    // and shows one toast.
    disconnect(m_playEnd);
    disconnect(m_playFail);
    if (failed)
        adultToast(this, QStringLiteral("原声播放失败"));
    // If another quote has been marked meanwhile, its mark has to stay.
    if (m_playingPageId == pageId) {
        m_playingPageId.reset();
        requestBuild();
    }
}

// ---------------------------------------------------------------------------
// Child picker

QCoro::Task<> ParentOverviewScreen::pickChild()
{
    QPointer<ParentOverviewScreen> self(this);
    AppState *app = state();
    if (!app)
        co_return;
    const QList<Child> children = app->children();
    const Child *active = app->activeChild();
    // The id is copied because the pointer may not outlast the wait for the sheet; the sheet's
    // content likewise works on its own copy of the children.
    const QString activeId = active ? active->id : QString();
    // Made before the await: GCC 12 does not compile a braced list inside a co_await expression.
    std::function<QWidget *(SheetHandle<QString>)> content = [children,
                                                              activeId](SheetHandle<QString> sheet) -> QWidget * {
        auto *surface = new ParentSheet(QMargins(18, 26, 18, 22));
        surface->column()->setSpacing(4);
        for (const Child &child : children) {
            const QString id = child.id;
            surface->column()->addWidget(new ChildLine({
                .emoji = child.avatar,
                .avatarSize = 36,
                .title = child.nickname,
                .subtitle = overviewAgeText(child, true),
                .trailing = child.id == activeId ? std::optional<KI>(KI::tick) : std::nullopt,
                .minHeight = 56,
                .label = child.nickname + QStringLiteral("，") + overviewAgeText(child, true)
                         + (child.id == activeId ? QStringLiteral("，当前") : QString()),
                .onTap = [sheet, id] { sheet.close(id); },
            }));
        }
        auto *manage = new ParentRow({.title = QStringLiteral("管理孩子档案"),
                                      .onTap = [sheet] { sheet.close(kOverviewManage); },
                                      .divider = true});
        manage->setMinimumHeight(56);
        surface->column()->addWidget(manage);
        return surface;
    };
    auto sheet = showModalBottomSheet<QString>(this, std::move(content), {.maxWidth = 620});
    const std::optional<QString> picked = co_await std::move(sheet);
    // An empty result means that no row was picked, and the active child stays.
    if (!self || !picked)
        co_return;
    // Looked up again, since the state found before the wait may be gone by now.
    AppState *now = state();
    if (!now)
        co_return;
    // Any text other than the marker is a child id. After the switch the next build finds another
    // active child, and load() then asks for its progress.
    if (*picked == kOverviewManage)
        parentGo(this, QString(Routes::children));
    else
        now->switchChild(*picked);
}
