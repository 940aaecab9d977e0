// The feedback form: its kind and note with and without a linked book, where
// back and a sent report lead, the history as the backend lists it, the body
// sent, the busy button, and a refusal or a failed load that lose nothing.
#include "screens/parent/report_row.h"
#include "screens/parent/report_screen.h"

#include "keyboard_walk.h"
#include "parent_area_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/route_location.h"
#include "ui/text_editing_controller.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/select_row.h"
#include "widgets/soft.h"
#include "widgets/status_pill.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace tst_report_screen {

namespace {

// Builds one history entry as the backend would list it. An undefined text, reply or at leaves its
// key out, whereas a null value is inserted as JSON null, so callers can test a missing field and
// a null one separately.
QJsonObject reportRecord(const QString &kind, const QJsonValue &text, const QString &status, const QString &statusText,
                         const QJsonValue &reply, const QJsonValue &at)
{
    QJsonObject record{{QStringLiteral("kind"), kind},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("statusText"), statusText}};
    if (!text.isUndefined())
        record.insert(QStringLiteral("text"), text);
    if (!reply.isUndefined())
        record.insert(QStringLiteral("reply"), reply);
    if (!at.isUndefined())
        record.insert(QStringLiteral("at"), at);
    return record;
}

}  // namespace

// Drives the report page through its accessors inside a parent area fixture. Each case first
// starts the fixture, as a demonstration or signed in, then prepares the server's answers, and
// only then opens the page, because opening it signed in already requests the history. Toasts, the
// router's location and the recorded requests show the outcome.
class TestReportScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ParentAreaFixture> f;

    // Without a bookId the page is a general report; with one it is tied to that work. The page is
    // built before it is returned, so callers can read its widgets at once. After a later change
    // of state they call ensureBuilt again.
    ReportScreen *open(std::optional<QString> bookId = std::nullopt)
    {
        auto *page = f->show(new ReportScreen({.bookId = std::move(bookId)}, f->host()));
        page->ensureBuilt();
        return page;
    }

private slots:
    // Qt Test runs this before every test function and every data row, so toasts, requests and the
    // route never carry over from one case to the next.
    void init() { f = std::make_unique<ParentAreaFixture>(); }
    void cleanup() { f.reset(); }

    // The id "b 1" holds a space on purpose: the way back must come out percent-encoded, as b%201.
    void formAndWhereItLeads_data()
    {
        QTest::addColumn<std::optional<QString>>("bookId");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("back");
        QTest::newRow("no book") << std::optional<QString>() << "功能问题"
                                 << "如果是某本书的问题，请在作品详情里点「举报 / 反馈」，处理人员能直接看到那本书。"
                                 << "/parent/settings";
        QTest::newRow("from a work") << std::optional<QString>(QStringLiteral("b 1")) << "作品内容"
                                     << "已关联当前作品，处理人员能看到这本书的内容。"
                                     << "/parent/works/b%201";
    }
    void formAndWhereItLeads()
    {
        QFETCH(std::optional<QString>, bookId);
        QFETCH(QString, kind);
        QFETCH(QString, note);
        QFETCH(QString, back);
        f->startDemo();
        auto *page = open(bookId);
        QCOMPARE(page->type(), kind);
        QCOMPARE(page->kindRow()->props().value.toString(), kind);
        QCOMPARE(page->kindRow()->props().options.size(), 3);
        QCOMPARE(page->note()->text(), note);
        QCOMPARE(page->back(), back);
        // Demonstration: no history and nothing to pull.
        QVERIFY(page->history().isEmpty());
        QVERIFY(!page->historyHeading()->isVisible());
        QVERIFY(!page->scaffold()->refreshable());
        // The data tag becomes part of the composition's name with spaces turned into hyphens, so
        // "from a work" gives report.from-a-work.
        QVERIFY_COMPOSED(page,
                         QStringLiteral("report.") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY_KEYBOARD(page);

        // Only the router moves here. The page object stays alive, and the steps below go on to
        // edit and submit it.
        page->scaffold()->props().onBack();
        QCOMPARE(RouteLocation::parse(back)->path(), f->router()->currentPath());

        page->textField()->edit(QStringLiteral("声音太小"));
        page->submit();
        f->settle();
        // Going back has already brought the router to this location, so the toast below is what
        // shows that the report was really submitted.
        QCOMPARE(f->router()->currentLocation().toString(), back);
        QCOMPARE(f->toasts(), QStringList{QStringLiteral("已提交，我们会在 24 小时内处理")});
    }

    void historyAsListed()
    {
        f->startSignedIn();
        // The three records vary one field at a time: a null reply, an empty text with no date,
        // and a date that can't be parsed with no reply key. They have to be in place before the
        // page opens.
        f->controls()->reports = QJsonArray{
            reportRecord(QStringLiteral("作品内容"),
                         QStringLiteral("第三页的插画里有一段很长很长的文字，需要处理人员看一看，"
                                        "这里再写长一点，让它超过两行，看看省略号是不是出现在第二行的末尾。"
                                        "还有第三句话。"),
                         QStringLiteral("open"), QStringLiteral("处理中"), QJsonValue(),
                         QStringLiteral("2026-03-01T10:00:00Z")),
            reportRecord(QStringLiteral("功能问题"), QString(), QStringLiteral("done"), QStringLiteral("已处理"),
                         QStringLiteral("已修复，请更新到最新版本。"), QJsonValue(QJsonValue::Undefined)),
            reportRecord(QStringLiteral("隐私与安全"), QStringLiteral("<b>不是粗体</b>"), QStringLiteral("closed"),
                         QStringLiteral("已关闭"), QJsonValue(QJsonValue::Undefined), QStringLiteral("不是时间")),
        };
        auto *page = open();
        // The history arrives asynchronously, so the test waits for the data first and then has
        // the page built again to get its rows.
        QTRY_COMPARE(page->history().size(), 3);
        page->ensureBuilt();
        QVERIFY(page->scaffold()->refreshable());
        QVERIFY(page->historyHeading()->isVisible());
        const QList<ReportRow *> rows = page->historyRows();
        QCOMPARE(rows.size(), 3);

        // The stamp is 10:00 UTC, so the local day is 1 March up to an offset just short of 14
        // hours. At UTC+14 it is exactly midnight and the row shows 2 March.
        const QString march1 = ReportRow::dateText(QStringLiteral("2026-03-01T10:00:00Z"));
        QVERIFY(march1 == QStringLiteral("3 月 1 日") || march1 == QStringLiteral("3 月 2 日"));  // local time
        QCOMPARE(rows.at(0)->title()->text(), QStringLiteral("作品内容 · ") + march1);
        QVERIFY(!rows.at(0)->props().separator);
        QVERIFY(rows.at(0)->status()->props().open);
        QCOMPARE(rows.at(0)->text()->props().maxLines, 2);
        QVERIFY(!rows.at(0)->reply());  // null is no answer

        // A record without a date keeps the kind and the dot, with nothing after them.
        QCOMPARE(rows.at(1)->title()->text(), QStringLiteral("功能问题 · "));
        QVERIFY(rows.at(1)->props().separator);
        QVERIFY(!rows.at(1)->status()->props().open);
        QVERIFY(rows.at(1)->status()->fill() != rows.at(0)->status()->fill());
        // An empty description gets no text block at all, rather than a blank one.
        QVERIFY(!rows.at(1)->text());
        QCOMPARE(rows.at(1)->reply()->text(), QStringLiteral("处理说明：已修复，请更新到最新版本。"));

        // A date that can't be parsed is treated like a missing one, so the raw string never
        // reaches the title.
        QCOMPARE(rows.at(2)->title()->text(), QStringLiteral("隐私与安全 · "));
        QCOMPARE(rows.at(2)->status()->props().text, QStringLiteral("已关闭"));
        QVERIFY_COMPOSED(page, QStringLiteral("report.history"));
        QVERIFY_KEYBOARD(page);

        // Pull-to-refresh reloads it.
        f->controls()->reports = QJsonArray{f->controls()->reports.at(1)};
        // Ten past the trigger distance makes the pull count. The list going from three entries to
        // one shows that a reload replaces the history instead of adding to it.
        page->scaffold()->pullToRefresh(AdultScaffold::kPullTrigger + 10);
        QTRY_COMPARE(page->history().size(), 1);
    }

    void sendAgainstBackend()
    {
        f->startSignedIn();
        // The reply is held back so that the page stays busy long enough to be looked at;
        // releaseHeld below lets it finish.
        f->server().once("POST", QStringLiteral("/reports"), FakeReply::json(QJsonObject()).held());
        auto *page = open(QStringLiteral("b1"));
        page->kindRow()->choose(2);
        f->settle();
        page->ensureBuilt();
        QCOMPARE(page->type(), QStringLiteral("隐私与安全"));
        // The blanks at both ends are there to show that the text is sent exactly as typed,
        // without trimming.
        page->textField()->edit(QStringLiteral("  图里有陌生人 "));
        page->submit();
        // Waits until the request has reached the server, so the checks below see the page in the
        // middle of sending.
        QTRY_COMPARE(f->server().heldCount(), 1);
        page->ensureBuilt();
        QVERIFY(page->busy());
        QCOMPARE(page->submitButton()->props().label, QStringLiteral("正在提交…"));
        // The button is disabled by having no tap handler.
        QVERIFY(!page->submitButton()->props().onTap);
        QVERIFY_COMPOSED(page, QStringLiteral("report.sending"));
        // A second submit while busy must be ignored. Settling gives a stray request time to
        // arrive before the count is checked.
        page->submit();
        f->settle();
        const QList<FakeRequest> sent = f->server().requestsTo("POST", QStringLiteral("/reports"));
        QCOMPARE(sent.size(), 1);
        // Comparing the whole object also catches a key that should not be there.
        QCOMPARE(sent.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("kind"), QStringLiteral("隐私与安全")},
                              {QStringLiteral("text"), QStringLiteral("  图里有陌生人 ")},
                              {QStringLiteral("bookId"), QStringLiteral("b1")}}));

        f->server().releaseHeld();
        QTRY_COMPARE(f->router()->currentPath(), QStringLiteral("/parent/works/b1"));
        QCOMPARE(f->toasts(), QStringList{QStringLiteral("已提交，我们会在 24 小时内处理")});
    }

    void refusalKeepsTheForm()
    {
        f->startSignedIn();
        f->server().once("POST", QStringLiteral("/reports"),
                         FakeReply::error(503, QJsonObject{{QStringLiteral("message"), QStringLiteral("网络不可用")}}));
        auto *page = open();
        // Without a book the form starts on another kind, so finding this one after the refusal
        // proves the choice was kept and not reset.
        page->kindRow()->choose(0);
        f->settle();
        page->submit();  // an empty description is sent as it is
        QTRY_VERIFY(!page->busy());
        f->settle();
        page->ensureBuilt();
        QCOMPARE(f->toasts(), QStringList{QStringLiteral("网络不可用")});
        // A report without a book that went through would have led to /parent/settings.
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/overview"));
        QCOMPARE(page->type(), QStringLiteral("作品内容"));
        QCOMPARE(page->submitButton()->props().label, QStringLiteral("提交反馈"));
        QVERIFY(page->submitButton()->props().onTap);
        const QJsonObject body = f->server().requestsTo("POST", QStringLiteral("/reports")).first().json().toObject();
        QCOMPARE(body.value(QLatin1String("text")), QJsonValue(QString()));
        // A report without a book carries an explicit null. A missing key would read as undefined,
        // which does not equal null, so this comparison tells the two apart.
        QCOMPARE(body.value(QLatin1String("bookId")), QJsonValue(QJsonValue::Null));
    }

    void failedLoadShowsNothing()
    {
        f->startSignedIn();
        // The server does have an entry to list, so an empty history below can only come from the
        // refused loads.
        f->controls()->reports = QJsonArray{reportRecord(QStringLiteral("功能问题"), QString(), QStringLiteral("open"),
                                                         QStringLiteral("处理中"), QJsonValue(), QJsonValue())};
        // Refused for the load at opening and for the one awaited here.
        for (int i = 0; i < 2; ++i)
            f->server().once("GET", QStringLiteral("/reports"),
                             FakeReply::error(500,
                                              QJsonObject{{QStringLiteral("message"), QStringLiteral("服务器忙")}}));
        auto *page = open();
        // The task itself completes normally although the server answers 500: load deals with the
        // refusal and does not pass it on.
        const TaskOutcome reload = runTask(page->load());
        QVERIFY2(reload.ok(), qPrintable(reload.describe()));
        f->settle();
        page->ensureBuilt();
        // Two requests mean that both prepared refusals were used up, one by opening the page and
        // one by the awaited load.
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/reports")).size(), 2);
        QVERIFY(page->history().isEmpty());
        QVERIFY(!page->historyHeading()->isVisible());
        // A failed load stays silent, unlike a refused submit, which shows the server's message.
        QVERIFY(f->toasts().isEmpty());
    }
};

PELLORIA_TEST(TestReportScreen)

}  // namespace tst_report_screen

#include "tst_report_screen.moc"
