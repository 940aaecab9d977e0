// The parent area's overview, works list and delete confirmations, in
// demonstration mode and against the fake family backend: the figures from
// the server and their local fallbacks, the trend and quote checks, the quote
// player, the child picker, the works filter, and the delete pages with their
// one-request-at-a-time confirm button.
#include "screens/parent/confirm.h"
#include "screens/parent/delete_book_screen.h"
#include "screens/parent/delete_recording_screen.h"
#include "screens/parent/overview_parts.h"
#include "screens/parent/parent_overview_screen.h"
#include "screens/parent/work_item.h"
#include "screens/parent/works_filter.h"
#include "screens/parent/works_screen.h"

#include "core/audio_cache.h"
#include "keyboard_walk.h"
#include "parent_area_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/bottom_sheet.h"
#include "ui/semantics.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_round_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/parent_row.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

namespace tst_parent_area {

namespace {

// Calls the tap callback directly instead of sending a mouse event. The callback is copied out of
// the props first, so it stays alive if the tap rebuilds the button while it runs. A missing
// callback, which is how a disabled button looks, fails the check, but by default QVERIFY returns
// from this helper alone and the calling test carries on.
void press(AdultButton *button)
{
    const auto onTap = button->props().onTap;
    QVERIFY(onTap);
    onTap();
}

// The address is a QJsonValue rather than a string so that a caller can also send JSON null, as
// the bad-entries test does. The page index is fixed at 2.
QJsonObject quoteRecord(const QString &pageId, const QString &text, const QJsonValue &url)
{
    return QJsonObject{{QStringLiteral("text"), text},
                       {QStringLiteral("bookTitle"), QStringLiteral("月亮船")},
                       {QStringLiteral("pageIndex"), 2},
                       {QStringLiteral("pageId"), pageId},
                       {QStringLiteral("recordingUrl"), url}};
}

QJsonObject weekRecord(const QString &label, int chars)
{
    return QJsonObject{{QStringLiteral("label"), label},
                       {QStringLiteral("chars"), chars},
                       {QStringLiteral("books"), 1}};
}

// Reduces the weeks to their character counts, so one QCOMPARE covers both the number of weeks and
// their order.
QList<int> charsOf(const QList<TrendWeek> &weeks)
{
    QList<int> out;
    for (const TrendWeek &week : weeks)
        out << week.chars;
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name plus
// "_data", which supplies its rows. Because this Q_OBJECT class lives in a .cpp, the .moc include
// at the end of the file has to stay: it holds the class's meta-object code.
class TestParentArea : public QObject
{
    Q_OBJECT

private:
    // Made in init() and dropped in cleanup(), which Qt Test calls around each test function and
    // each data row, so books, toasts and routes from one run do not reach the next.
    std::unique_ptr<ParentAreaFixture> f;

    // Call it after startDemo() or startSignedIn() and after the books are added. ensureBuilt()
    // finishes the first build, so the caller can read the page's widgets at once. The host is
    // passed as the parent, and the tests do not delete the page.
    ParentOverviewScreen *overview()
    {
        auto *page = f->show(new ParentOverviewScreen(f->host()));
        page->ensureBuilt();
        return page;
    }

private slots:
    void init() { f = std::make_unique<ParentAreaFixture>(); }
    void cleanup() { f.reset(); }

    // ---- overview

    void overviewFromLocalFigures()
    {
        f->startDemo();
        Usage &usage = f->state()->usageOf(ParentAreaFixture::kChild);
        usage.sec = 59;
        usage.chars = 120;
        usage.words = {QStringLiteral("月亮"), QStringLiteral("小船")};
        // The last argument is the book's age in seconds: b2 at 50 is newer than b1 at 100 and
        // comes first in the lists. The second page here is the longest of the three, 10
        // characters against 7 and 1, which makes it this book's quote.
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"),
                   {QStringLiteral("从前有一条小船"), QStringLiteral("小船开到了月亮上面去"), QStringLiteral("好")},
                   true, 100);
        f->addBook(QStringLiteral("b2"), QString(), {QStringLiteral("一二"), QStringLiteral("三四")}, true, 50);
        // The newest book of the three, but unfinished: it must stay out of the book count of 2,
        // the quotes and the latest work checked below.
        f->addBook(QStringLiteral("d1"), QString(), {QStringLiteral("草稿的一页")}, false, 10);
        auto *page = overview();

        QVERIFY(!page->scaffold()->refreshable());
        QCOMPARE(page->todayFigure()->text(), QStringLiteral("0 "));  // 59 s are 0 minutes
        QCOMPARE(page->usageBar()->props().label, QStringLiteral("今日已用 0 分钟，上限 30 分钟"));
        QCOMPARE(page->stats().at(0)->props().value, QStringLiteral("2"));
        QCOMPARE(page->stats().at(1)->props().value, QStringLiteral("120"));
        QCOMPARE(page->stats().at(2)->props().value, QStringLiteral("2"));
        QVERIFY(page->wordChips()->isVisible());

        // Each finished book gives one quote, its longest page.
        const QList<GoldenQuote> quotes = page->quotes();
        QCOMPARE(quotes.size(), 2);
        QCOMPARE(quotes.at(0).bookTitle, QStringLiteral("我的故事"));  // b2 is newer; no title
        QCOMPARE(quotes.at(0).text, QStringLiteral("一二"));           // equal lengths: the first page
        QCOMPARE(quotes.at(1).text, QStringLiteral("小船开到了月亮上面去"));
        QCOMPARE(quotes.at(1).pageIndex, 2);
        QVERIFY(page->quotesCard()->isVisible());

        // Demonstration: no recording behind a quote.
        QCOMPARE(page->quoteButtons().size(), 2);
        page->quoteButtons().first()->props().onTap();
        f->settle();
        QVERIFY(f->toasts().contains(QStringLiteral("演示模式暂无真实原声")));
        QCOMPARE(page->playingPageId(), std::nullopt);

        // The latest work picks its text by another rule than the quotes: for the same b2 the
        // quote above is the first page, while here the second page is shown.
        WorkItem *latest = page->latestWork();
        QVERIFY(latest);
        QCOMPARE(latest->props().book->id, QStringLiteral("b2"));
        QCOMPARE(latest->quoteLabel(), QStringLiteral("孩子原话"));
        QCOMPARE(latest->quote(), QStringLiteral("三四"));  // the second page
        QCOMPARE(page->childRow()->props().label, QStringLiteral("小米，切换或管理孩子档案"));
        QCOMPARE(page->childRow()->props().subtitle, QStringLiteral("7 岁"));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.overview.local"));
        QVERIFY_KEYBOARD(f->host());

        latest->props().onTap();
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/works/b2"));
    }

    void overviewFromServerFigures()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 2, QStringLiteral("月亮船"));
        // 3000 seconds are 50 minutes, against a limit of 30 + 15 = 45, so the bar has to be
        // capped. "newWords" is left out and the trend has three weeks instead of four, to test
        // both gaps. The reply is in place before the page exists, because the page asks for it by
        // itself.
        f->controls()->progress = QJsonObject{
            {QStringLiteral("activeSeconds"), 3000},
            {QStringLiteral("limitMinutes"), 30},
            {QStringLiteral("extensionMinutes"), 15},
            {QStringLiteral("booksThisWeek"), 4},
            {QStringLiteral("spokenChars"), 880},
            {QStringLiteral("latestQuote"), QStringLiteral("月亮是船")},
            {QStringLiteral("weeklyTrend"),
             QJsonArray{weekRecord(QStringLiteral("上周"), 90), weekRecord(QStringLiteral("本周"), 40),
                        weekRecord(QStringLiteral("x"), 1)}},
            {QStringLiteral("goldenQuotes"),
             QJsonArray{quoteRecord(QStringLiteral("p9"), QStringLiteral("我想坐月亮船"),
                                    QStringLiteral("https://media.example/rec9"))}},
        };
        f->startSignedIn();
        // A decoy: this word must not show up once the server has answered.
        f->state()->usageOf(ParentAreaFixture::kChild).words = {QStringLiteral("本地的词")};
        auto *page = overview();
        // The reply arrives through the event loop, so wait for it first. The ensureBuilt() after
        // it then brings the widgets up to date, which may still show the local figures.
        QTRY_VERIFY(page->serverProgress().has_value());
        page->ensureBuilt();

        QVERIFY(page->scaffold()->refreshable());
        QCOMPARE(page->todayFigure()->text(), QStringLiteral("50 "));
        // The label gives the true 50 minutes even though they exceed the limit; the cap applies
        // to the bar's fraction, 50 / 45 cut to 1.0.
        QCOMPARE(page->usageBar()->props().label, QStringLiteral("今日已用 50 分钟，上限 45 分钟"));
        QCOMPARE(page->usageBar()->props().fraction, 1.0);
        QCOMPARE(page->stats().at(0)->props().value, QStringLiteral("4"));
        QCOMPARE(page->stats().at(1)->props().value, QStringLiteral("880"));
        // A reply without "newWords": no words, whatever the local record holds.
        QCOMPARE(page->stats().at(2)->props().value, QStringLiteral("0"));
        QVERIFY(!page->wordChips()->isVisible());
        // Three weeks from the server: the four are computed here.
        QCOMPARE(page->trend().size(), 4);
        QCOMPARE(page->trend().last().label, QStringLiteral("本周"));
        QCOMPARE(page->quotes().size(), 1);
        // The server's latest quote takes precedence over the text of the book's own second page.
        QCOMPARE(page->latestWork()->quote(), QStringLiteral("月亮是船"));
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/children/c1/progress")).size(), 1);
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.overview.server"));
        QVERIFY_KEYBOARD(f->host());

        // Rebuilds on notifications do not ask again.
        f->state()->changed();
        f->settle();
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/children/c1/progress")).size(), 1);

        // Pull to refresh while offline: the gentle message.
        f->server().setErrorForPath(QStringLiteral("/me"), FakeReply::json(QJsonObject()).dropped());
        page->scaffold()->pullToRefresh(AdultScaffold::kPullTrigger + 1);
        QTRY_VERIFY(f->toasts().contains(QStringLiteral("网络不太好，稍后再试")));
    }

    // The fraction is worked out in whole minutes: 900 s are 15 of 30 minutes, or 0.5, while 59 s
    // round down to 0 instead of giving a sliver. A limit of 0 cannot be divided by, so it counts
    // as full once a minute has been used (120 s) and as empty when nothing has.
    void usageBar_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("extension");
        QTest::addColumn<double>("fraction");
        QTest::newRow("half") << 900 << 30 << 0 << 0.5;
        QTest::newRow("over with extension") << 3000 << 30 << 15 << 1.0;
        QTest::newRow("limit 0, used") << 120 << 0 << 0 << 1.0;
        QTest::newRow("limit 0, unused") << 0 << 0 << 0 << 0.0;
        QTest::newRow("59 seconds") << 59 << 30 << 0 << 0.0;
    }

    // Checks the arithmetic on a bare Figures value, without a page or a session.
    void usageBar()
    {
        QFETCH(int, seconds);
        QFETCH(int, limit);
        QFETCH(int, extension);
        QFETCH(double, fraction);
        const ParentOverviewScreen::Figures figures{.seconds = seconds, .limit = limit, .extension = extension};
        // QCOMPARE's tolerance for doubles is relative, so an expected 0.0 has to match exactly.
        QCOMPARE(figures.fraction(), fraction);
        // A plain division by a limit of 0 would give infinity for the used row and NaN for the
        // unused one.
        QVERIFY(std::isfinite(figures.fraction()));
    }

    // A 0 sent by the server is a real limit, not a missing value: the label must say 0 and not
    // fall back to the local 30 minutes. 600 seconds are 10 minutes, so the bar is full.
    void serverLimitOfZero()
    {
        f->controls()->progress = QJsonObject{{QStringLiteral("activeSeconds"), 600},
                                              {QStringLiteral("limitMinutes"), 0}};
        f->startSignedIn();
        auto *page = overview();
        QTRY_VERIFY(page->serverProgress().has_value());
        page->ensureBuilt();
        QCOMPARE(page->usageBar()->props().fraction, 1.0);
        QCOMPARE(page->usageBar()->props().label, QStringLiteral("今日已用 10 分钟，上限 0 分钟"));
    }

    // The scale is the largest count but no less than 20, which keeps an all-zero chart from
    // dividing by zero. A bar is its share of 34, with a floor of 5: of 100, 50 gives 17, while 10
    // would give 3.4 and is raised to 5.
    void trendBars_data()
    {
        QTest::addColumn<QList<int>>("chars");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QList<qreal>>("heights");
        QTest::newRow("all zero") << QList<int>{0, 0, 0, 0} << 20 << QList<qreal>{5, 5, 5, 5};
        QTest::newRow("100 50 10 0") << QList<int>{100, 50, 10, 0} << 100 << QList<qreal>{34, 17, 5, 5};
    }

    void trendBars()
    {
        QFETCH(QList<int>, chars);
        QFETCH(int, scale);
        QFETCH(QList<qreal>, heights);
        f->startDemo();
        QList<TrendWeek> weeks;
        const QStringList labels = {QStringLiteral("3 周前"), QStringLiteral("2 周前"), QStringLiteral("上周"),
                                    QStringLiteral("本周")};
        for (int i = 0; i < 4; ++i)
            weeks << TrendWeek{.label = labels.at(i), .chars = chars.at(i)};
        // The chart lives on the stack with the host as its parent. It is destroyed when the
        // function returns, before cleanup() drops the fixture, and so takes itself out of the
        // host's children in time.
        WeeklyTrendChart chart({.weeks = weeks}, f->host());
        QCOMPARE(chart.scale(), scale);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(chart.barHeight(i), heights.at(i));
        // barColor() is given one week and not its position. In the all-zero row the first and
        // last week differ in their label alone, so it is the label that brings out the current
        // week.
        QCOMPARE(WeeklyTrendChart::barColor(weeks.last()), QColor(0x5E, 0x46, 0x7D));
        QVERIFY(WeeklyTrendChart::barColor(weeks.first()) != QColor(0x5E, 0x46, 0x7D));
    }

    // Four windows of seven days each, oldest first, ending now. Ages of exactly 4 and 3 weeks
    // fall in windows 0 and 1, an age of 1 second falls in window 3, and age 0 lies on the end and
    // drops out. Window 2 stays empty. The exact edges depend on the clock standing still between
    // adding the books and building the page.
    void trendWindowsAndCounting()
    {
        f->startDemo();
        constexpr int kWeek = 7 * 24 * 3600;
        // Exactly at a window's start: that window; exactly at its end: the next one.
        f->addBook(QStringLiteral("w0"), QStringLiteral("a"), {QStringLiteral("一二，三！")}, true, 4 * kWeek);
        f->addBook(QStringLiteral("w1"), QStringLiteral("b"), {QStringLiteral("一 二 三 四")}, true, 3 * kWeek);
        f->addBook(QStringLiteral("w3"), QStringLiteral("c"), {QStringLiteral("hello, world.")}, true, 1);
        f->addBook(QStringLiteral("now"), QStringLiteral("d"), {QStringLiteral("不算")}, true, 0);
        f->addBook(QStringLiteral("draft"), QString(), {QStringLiteral("草稿不算")}, false, 10);
        auto *page = overview();
        // Letters are counted, punctuation and spaces are not: "一二，三！" gives 3, "一 二 三 四" gives 4
        // and "hello, world." gives 5 + 5 = 10. The draft would have raised the last figure.
        QCOMPARE(charsOf(page->trend()), (QList<int>{3, 4, 0, 10}));
        QCOMPARE(page->trend().at(0).books, 1);
        QCOMPARE(page->trend().at(2).books, 0);
    }

    void badServerEntriesAreSkipped()
    {
        // Of the five quotes the first three are dropped: a number, an object without a page id,
        // and one whose text is a number. The last two stay, since an unusable address costs a
        // quote its recording but not its place.
        f->controls()->progress = QJsonObject{
            {QStringLiteral("goldenQuotes"),
             QJsonArray{42, QJsonObject{{QStringLiteral("text"), QStringLiteral("没有页")}},
                        QJsonObject{{QStringLiteral("text"), 7}, {QStringLiteral("pageId"), QStringLiteral("p1")}},
                        quoteRecord(QStringLiteral("p2"), QStringLiteral("好的"), QStringLiteral("file:///etc/passwd")),
                        quoteRecord(QStringLiteral("p3"), QStringLiteral("也好"), QJsonValue())}},
            {QStringLiteral("weeklyTrend"),
             QJsonArray{weekRecord(QStringLiteral("3 周前"), 1), weekRecord(QStringLiteral("2 周前"), 2),
                        QStringLiteral("坏"), weekRecord(QStringLiteral("本周"), 4)}},
            {QStringLiteral("newWords"), QJsonArray{QStringLiteral("星星"), 5, QJsonValue()}},
            {QStringLiteral("spokenChars"), QStringLiteral("很多")},
        };
        f->startSignedIn();
        // The local fallback for "spokenChars", which the server sends as text instead of a
        // number.
        f->state()->usageOf(ParentAreaFixture::kChild).chars = 33;
        auto *page = overview();
        QTRY_VERIFY(page->serverProgress().has_value());
        page->ensureBuilt();
        const QList<GoldenQuote> quotes = page->quotes();
        QCOMPARE(quotes.size(), 2);
        QCOMPARE(quotes.at(0).pageId, QStringLiteral("p2"));
        QCOMPARE(quotes.at(0).recordingUrl, std::nullopt);  // only http(s) is streamed
        QCOMPARE(quotes.at(1).pageId, QStringLiteral("p3"));
        // A bad trend entry: the four weeks are computed here.
        QCOMPARE(page->trend().at(0).label, QStringLiteral("3 周前"));
        // The server's list has the right length and the same first label, so the label above
        // cannot show which list is in use; the counts can. One bad entry discards the server's
        // whole trend, giving zeros for a child without books instead of 1, 2 and 4.
        QCOMPARE(charsOf(page->trend()), (QList<int>{0, 0, 0, 0}));
        // Words are filtered one by one, unlike the trend: the number and the null go, the string
        // stays.
        QCOMPARE(page->figures().newWords, QStringList{QStringLiteral("星星")});
        QCOMPARE(page->figures().spokenChars, 33);  // not a number: the local figure
    }

    void quotePlaysStopsAndSwitches()
    {
        const QString first = QStringLiteral("https://media.example/rec1");
        const QString second = QStringLiteral("https://media.example/rec2");
        f->controls()->progress = QJsonObject{
            {QStringLiteral("goldenQuotes"),
             QJsonArray{quoteRecord(QStringLiteral("p1"), QStringLiteral("一"), first),
                        quoteRecord(QStringLiteral("p2"), QStringLiteral("二"), second)}}};
        f->startSignedIn();
        auto *page = overview();
        // No books were added, so both buttons come from the server's reply; waiting for them also
        // waits for the reply.
        QTRY_COMPARE(page->quoteButtons().size(), 2);
        QCOMPARE(page->quoteButtons().at(0)->props().icon, KI::play);

        // The same three steps recur below: tap, settle() for the asynchronous start or stop, and
        // ensureBuilt() where the icons or callbacks are read next. The buttons are fetched from
        // the page again each time, as a rebuild may replace them.
        page->quoteButtons().at(0)->props().onTap();
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->playingPageId(), std::optional<QString>(QStringLiteral("p1")));
        QCOMPARE(page->quoteButtons().at(0)->props().icon, KI::stop);
        // Found by its address and kept for the rest of the test. That this same object later
        // holds the second address shows that the page reuses one player instead of opening
        // another.
        FakeAudioPlayer *player = f->players()->playerWithSource(first);
        QVERIFY(player);
        QVERIFY(player->isPlaying());

        // Another quote replaces the source; the first one's end changes nothing.
        page->quoteButtons().at(1)->props().onTap();
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->playingPageId(), std::optional<QString>(QStringLiteral("p2")));
        QCOMPARE(player->source(), second);
        player->finish();
        f->settle();
        QCOMPARE(page->playingPageId(), std::nullopt);  // the end of the second one
        page->ensureBuilt();
        QCOMPARE(page->quoteButtons().at(1)->props().icon, KI::play);

        // Tapping the playing one stops it.
        page->quoteButtons().at(0)->props().onTap();
        f->settle();
        page->ensureBuilt();
        page->quoteButtons().at(0)->props().onTap();
        f->settle();
        QCOMPARE(page->playingPageId(), std::nullopt);
        QVERIFY(!player->isPlaying());

        // A failure clears the mark with its toast.
        page->quoteButtons().at(1)->props().onTap();
        f->settle();
        // The failure comes after playback has started, so it has to reach the page through the
        // player and not through the tap.
        player->fail();
        f->settle();
        QCOMPARE(page->playingPageId(), std::nullopt);
        QVERIFY(f->toasts().contains(QStringLiteral("原声播放失败")));
    }

    void childPickerSwitchesAndManages()
    {
        f->startDemo();
        // No age is set for this child, so its row in the picker shows the mode line where the
        // other child's row shows "7 岁".
        Child second;
        second.id = QStringLiteral("c2");
        second.nickname = QStringLiteral("豆豆");
        second.avatar = QStringLiteral("🐰");
        f->state()->children() << second;
        auto *page = overview();

        // The result is kept in a variable, so it lives on while the test works the sheet by hand.
        // The clock is then moved 50 ms past the opening animation before the rows are looked up.
        auto picking = page->pickChild();
        f->advance(BottomSheet::kEnterMs + 50);
        QList<ChildLine *> rows;
        // The search covers everything under the host, including the page's own child row behind
        // the sheet, which has to be left out to get the sheet's two rows.
        for (ChildLine *line : f->host()->findChildren<ChildLine *>()) {
            if (line != page->childRow())
                rows << line;
        }
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->props().trailing, std::optional<KI>(KI::tick));
        QCOMPARE(rows.at(1)->props().subtitle, QStringLiteral("3–5 岁模式"));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.overview.picker"));
        QVERIFY_KEYBOARD(f->host());
        rows.at(1)->props().onTap();
        // The choice is checked after the closing animation, once the sheet has gone.
        f->advance(BottomSheet::kExitMs + 50);
        QCOMPARE(f->state()->activeChild()->id, QStringLiteral("c2"));
        page->ensureBuilt();
        QCOMPARE(page->childRow()->props().title, QStringLiteral("豆豆"));

        auto managing = page->pickChild();
        f->advance(BottomSheet::kEnterMs + 50);
        ParentRow *manage = nullptr;
        // Hidden rows are skipped because the search is not limited to the sheet.
        for (ParentRow *row : f->host()->findChildren<ParentRow *>()) {
            if (row->isVisible() && row->props().title == QStringLiteral("管理孩子档案"))
                manage = row;
        }
        QVERIFY(manage);
        manage->props().onTap();
        f->advance(BottomSheet::kExitMs + 50);
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/children"));
    }

    // ---- works

    void worksFilter()
    {
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"),
                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                    QStringLiteral("5")},
                   true, 30);
        // Finished, though it has neither title nor pages. It is listed under finished works and
        // not under drafts, which shows that the filter goes by the finished mark and not by the
        // content.
        f->addBook(QStringLiteral("b2"), QString(), {}, true, 60);
        auto *page = f->show(new WorksScreen(f->host()));
        page->ensureBuilt();
        QCOMPARE(page->items().size(), 2);
        QCOMPARE(page->items().at(0)->props().status, std::optional<QString>(QStringLiteral("已完成 · 5 页")));
        QCOMPARE(page->items().at(1)->shownTitle(), QStringLiteral("没讲完的故事"));
        QCOMPARE(page->items().at(1)->semanticLabel(), QStringLiteral("草稿"));
        QVERIFY(!page->emptyNote()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.works.all"));
        QVERIFY_KEYBOARD(f->host());

        // Drafts: none yet, only the chips and the note.
        Semantics::activate(page->filterChips()->target(2));
        page->ensureBuilt();
        QCOMPARE(page->filter(), int(WorksScreen::drafts));
        QVERIFY(page->items().isEmpty());
        QVERIFY(page->emptyNote()->isVisible());
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.works.no-drafts"));
        QVERIFY_KEYBOARD(f->host());

        // A draft arrives: the list follows the state.
        f->addBook(QStringLiteral("d1"), QString(), {}, false, 5);
        // Sent by hand to tell the page about the new book; settle() and ensureBuilt() then carry
        // out the rebuild.
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->items().size(), 1);
        QCOMPARE(page->items().at(0)->props().status, std::optional<QString>(QStringLiteral("草稿 · 0 页")));
        QCOMPARE(page->filter(), int(WorksScreen::drafts));  // survives the rebuild

        Semantics::activate(page->filterChips()->target(1));
        page->ensureBuilt();
        // Both finished books are back. The draft is the newest at 5 seconds but is filtered out,
        // so the first item is b1, 30 seconds old, ahead of b2 at 60.
        QCOMPARE(page->items().size(), 2);
        page->items().at(0)->props().onTap();
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/works/b1"));
    }

    // The second page is used if there is one, otherwise the first, otherwise nothing. A page made
    // from an idea shows the chosen idea under its own label; other pages show the child's raw
    // words.
    void workItemQuote_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("fromIdea");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("quote");
        QTest::newRow("one page") << 1 << false << "孩子原话"
                                  << "原话一";
        QTest::newRow("second page from an idea") << 2 << true << "孩子选的点子"
                                                  << "点子二";
        QTest::newRow("second page, raw") << 2 << false << "孩子原话"
                                          << "原话二";
        QTest::newRow("no pages") << 0 << false << "孩子原话"
                                  << "";
    }

    // The three texts of a page differ, so the result tells which field was read. "文字" is not
    // expected in any row: the story text must not pass for the child's words.
    void workItemQuote()
    {
        QFETCH(int, pages);
        QFETCH(bool, fromIdea);
        QFETCH(QString, label);
        QFETCH(QString, quote);
        auto book = std::make_shared<Book>();
        for (int i = 1; i <= pages; ++i) {
            StoryPage page;
            page.index = i;
            page.text = QStringLiteral("文字%1").arg(i);
            page.raw = QStringLiteral("原话") + (i == 1 ? QStringLiteral("一") : QStringLiteral("二"));
            page.child = QStringLiteral("点子") + (i == 1 ? QStringLiteral("一") : QStringLiteral("二"));
            // Just the second page can come from an idea, and in the row that sets this it is the
            // page that gets quoted.
            page.fromIdea = i == 2 && fromIdea;
            book->pages << page;
        }
        WorkItem item({.book = book, .showQuote = true});
        QCOMPARE(item.quoteLabel(), label);
        QCOMPARE(item.quote(), quote);
        // A given quote wins over the pages, even in the row where the book has none.
        item.setProps({.book = book, .showQuote = true, .latestQuote = QStringLiteral("给定的")});
        QCOMPARE(item.quote(), QStringLiteral("给定的"));
    }

    // ---- confirmations

    void deleteBookOneRequestAtATime()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 2, QStringLiteral("月亮船"));
        f->startSignedIn();
        // Makes sure that signing in has loaded the book, since the heading takes its title from
        // it.
        QVERIFY(f->state()->bookById(QStringLiteral("b1")));
        auto *page = f->show(new DeleteBookScreen({.id = QStringLiteral("b1")}, f->host()));
        Confirm *confirm = page->confirm();
        confirm->ensureBuilt();
        QCOMPARE(confirm->props().heading, QStringLiteral("删除《月亮船》？"));
        QVERIFY(!confirm->scaffold()->nav());  // a sub-page: no tab bar
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.delete-book"));
        QVERIFY_KEYBOARD(f->host());

        // The held reply keeps the request open, so the page can be examined while the deletion is
        // still running.
        f->server().once("DELETE", QStringLiteral("/books/b1"), FakeReply::empty().held());
        press(confirm->confirmButton());
        QTRY_COMPARE(f->server().heldCount(), 1);
        confirm->ensureBuilt();
        QVERIFY(confirm->busy());
        QVERIFY(!confirm->confirmButton()->props().onTap);  // disabled while it runs
        // Called directly, past the disabled button, so the guard has to be in confirm() itself.
        // settle() then gives a second request the chance to go out before the requests are
        // counted.
        confirm->confirm();                                 // a second confirm sends nothing
        f->settle();
        QCOMPARE(f->server().requestsTo("DELETE", QStringLiteral("/books/b1")).size(), 1);

        f->server().releaseHeld();
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/parent/works"));
        // The book leaves the local state after the server has agreed. Success shows no toast
        // here, unlike deleting a recording.
        QVERIFY(!f->state()->bookById(QStringLiteral("b1")));
        QVERIFY(f->toasts().isEmpty());
    }

    void deleteBookRefusedStays()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 1, QString());
        f->startSignedIn();
        // Puts the router on the delete route first, so that the unchanged path at the end proves
        // that a refusal does not navigate.
        f->router()->go(QStringLiteral("/parent/works/b1/delete"));
        auto *page = f->show(new DeleteBookScreen({.id = QStringLiteral("b1")}, f->host()));
        page->confirm()->ensureBuilt();
        QCOMPARE(page->confirm()->props().heading, QStringLiteral("删除《没讲完的故事》？"));
        f->server().setErrorForPath(QStringLiteral("/books/b1"), 409,
                                    QJsonObject{{QStringLiteral("message"), QStringLiteral("分享中，不能删除")}});
        press(page->confirm()->confirmButton());
        // The server's own message is shown word for word.
        QTRY_VERIFY(f->toasts().contains(QStringLiteral("分享中，不能删除")));
        page->confirm()->ensureBuilt();
        QVERIFY(page->confirm()->confirmButton()->props().onTap);  // usable again
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/works/b1/delete"));
        // The local copy survives a refusal, so nothing is removed ahead of the server's answer.
        QVERIFY(f->state()->bookById(QStringLiteral("b1")));
    }

    void deleteRecordingClearsItsAddressAndFile()
    {
        QJsonObject record = f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 2,
                                                     QStringLiteral("月亮船"));
        // Built on the fake server's base address, so that the download further down reaches the
        // reply registered for this path.
        const QString address = f->family()->baseUrl() + QStringLiteral("/media/rec-b1-p2");
        QJsonArray pages = record.value(QLatin1String("pages")).toArray();
        // Qt's JSON types are values and this is a copy: the changed page has to be put back into
        // the array, the array into the record, and the record into the backend.
        QJsonObject second = pages.at(1).toObject();
        second.insert(QStringLiteral("hasRecording"), true);
        second.insert(QStringLiteral("recordingUrl"), address);
        pages.replace(1, second);
        record.insert(QStringLiteral("pages"), pages);
        f->books()->put(record);
        f->server().on("GET", QStringLiteral("/media/rec-b1-p2"), FakeReply::raw("RIFFfake", 200, "audio/wav"));
        QNetworkAccessManager network;
        AudioCache::configureForTests(f->platform()->dirs().root() + QStringLiteral("/audio"), &network);
        f->startSignedIn();
        // The outer optional tells whether the task finished and the inner one whether it
        // delivered a file. value_or() folds them into one, so a timeout and a failed download
        // both fail here.
        QVERIFY(runTaskFor(AudioCache::fetch(address)).value_or(std::nullopt).has_value());
        // The file has to be in the cache now, or finding nothing at the end would prove nothing.
        QVERIFY(AudioCache::lookup(address));

        // Differs from the book's own page, so arriving there shows that the given way back was
        // used.
        const QString back = QStringLiteral("/parent/settings/privacy/recordings");
        auto *page = f->show(
            new DeleteRecordingScreen({.id = QStringLiteral("b1"), .pageId = QStringLiteral("b1-p2"), .back = back},
                                      f->host()));
        page->confirm()->ensureBuilt();
        QCOMPARE(page->confirm()->props().heading, QStringLiteral("删除第 2 页的原始录音？"));
        QVERIFY_COMPOSED(f->host(), QStringLiteral("parent.delete-recording"));
        QVERIFY_KEYBOARD(f->host());
        press(page->confirm()->confirmButton());
        QTRY_COMPARE(f->router()->currentPath(), back);
        QVERIFY(f->toasts().contains(QStringLiteral("录音已删除")));
        // Looked up afresh after the deletion, so it shows what the state holds now. Both the
        // recording and its address must be gone, as well as the cached file.
        const StoryPage &after = f->state()->bookById(QStringLiteral("b1"))->pages.at(1);
        QCOMPARE(after.rec, std::nullopt);
        QCOMPARE(after.recUrl, std::nullopt);
        QCOMPARE(AudioCache::lookup(address), std::nullopt);
        QCOMPARE(f->server().requestsTo("DELETE", QStringLiteral("/pages/b1-p2/recording")).size(), 1);
        // The cache's setup is static and outlasts this function, whereas the network manager it
        // was given is a local. Reset it before that object is destroyed.
        AudioCache::configureForTests(QString(), nullptr);
    }

    // "which" picks the page: 0 deletes a book, 1 a recording with no way back given, 2 a
    // recording opened from the privacy list. Without one, the recording page returns to its book.
    void cancelAndBack_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("destination");
        QTest::newRow("book") << 0 << "/parent/works/b1";
        QTest::newRow("recording") << 1 << "/parent/works/b1";
        QTest::newRow("recording from the privacy list") << 2 << "/parent/settings/privacy/recordings";
    }

    // Tries the three ways out in turn: the cancel button, the back button and Escape. They must
    // lead to the same place.
    void cancelAndBack()
    {
        QFETCH(int, which);
        QFETCH(QString, destination);
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        QWidget *page = nullptr;
        if (which == 0)
            page = f->show(new DeleteBookScreen({.id = QStringLiteral("b1")}, f->host()));
        else
            page = f->show(
                new DeleteRecordingScreen({.id = QStringLiteral("b1"),
                                           .pageId = QStringLiteral("gone"),
                                           .back = which == 2 ? std::optional<QString>(destination) : std::nullopt},
                                          f->host()));
        // The pointer is a plain QWidget shared by both screens, so the confirmation is found as a
        // child.
        Confirm *confirm = page->findChild<Confirm *>();
        confirm->ensureBuilt();
        if (which == 1)
            QCOMPARE(confirm->props().heading, QStringLiteral("删除第  页的原始录音？"));
        press(confirm->cancelButton());
        QCOMPARE(f->router()->currentPath(), destination);
        // Moves the router elsewhere before the next way out; otherwise the path would already
        // match and the check would pass without any navigation. The page itself stays in the host
        // and can still be used.
        f->router()->go(QStringLiteral("/parent/overview"));
        confirm->scaffold()->backButton()->props().onTap();
        QCOMPARE(f->router()->currentPath(), destination);
        f->router()->go(QStringLiteral("/parent/overview"));
        // Sent to the host and not to the confirmation, so Escape has to work without a particular
        // button being addressed.
        QTest::keyClick(f->host(), Qt::Key_Escape);
        QCOMPARE(f->router()->currentPath(), destination);
    }
};

PELLORIA_TEST(TestParentArea)

}  // namespace tst_parent_area

#include "tst_parent_area.moc"
