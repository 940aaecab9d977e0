// The parent's page of one book: the page section in its states, stepping
// through pages, the edit sheets for the title and a page's text, the child's
// recording and the parent's voice-over on the page's player, what becomes
// of a voice-over take (sent, refused, kept, abandoned), caching the book for
// offline listening without moving the page, and the composed window while
// playing, recording, editing and caching.
#include "screens/parent/edit_sheet.h"
#include "screens/parent/page_step.h"
#include "screens/parent/work_detail_screen.h"

#include "core/audio_cache.h"
#include "parent_area_fixture.h"
#include "scripted_story_ports.h"
#include "story/services.h"
#include "test_runner.h"
#include "ui/bottom_sheet.h"
#include "ui/keyboard_navigation.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "widgets/adult_button.h"
#include "widgets/adult_field.h"
#include "widgets/adult_round_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/h3.h"
#include "widgets/para.h"
#include "widgets/parent_row.h"
#include "widgets/row_group.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace tst_work_detail {

namespace {

// Calls the button's handler directly instead of sending a click, so the press does not depend on
// layout or hit testing. A button with no handler counts as disabled and fails the check. QVERIFY
// returns only from this helper: the calling test runs on, already marked as failed.
void press(AdultButton *button)
{
    // The handler is copied out first, because the tap may rebuild the page and replace the
    // button's props while the handler is still running.
    const auto onTap = button->props().onTap;
    QVERIFY(onTap);
    onTap();
}

// The same as press() for a list row: the handler is copied, must be set, and is called without a
// mouse event.
void tapRow(ParentRow *row)
{
    const auto onTap = row->props().onTap;
    QVERIFY(onTap);
    onTap();
}

// Titles in the order the group holds its rows, so a comparison checks the order of the rows as
// well as which ones are there.
QStringList rowTitles(RowGroup *group)
{
    QStringList out;
    for (ParentRow *row : group->rows())
        out << row->props().title;
    return out;
}

}  // namespace

// Each test prepares its books on the fixture, starts it in demonstration mode or signed in
// against the fake server, and only then calls open(). Handlers are called directly. After that
// settle() or a QTRY wait lets the work finish, and ensureBuilt() brings the widgets up to date
// before they are read.
class TestWorkDetail : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and destroyed in cleanup(), so no book, toast or server route passes
    // from one data row to the next.
    std::unique_ptr<ParentAreaFixture> f;
    // The recorder behind the page opened last. It is null until open() runs, and this class does
    // not delete it. Some tests read it after the page is gone, so it has to outlive the page.
    ScriptedRecorder *mic = nullptr;
    // Lives as long as the test object, not one test. Rows that use the same file name write over
    // the earlier file, since WriteOnly truncates it.
    QTemporaryDir takes;

    // Opens the page of one book and returns it built. Each call makes a new recorder, so a test
    // has to set nextTake, permission or failStart after this call, not before it.
    WorkDetailScreen *open(const QString &id)
    {
        mic = new ScriptedRecorder;
        // The services are in place before the page is created, so that the page finds the
        // scripted recorder and not a real microphone.
        RootScope::of(f->host())->setServices(new Services(Services::Ports{.recorder = mic}, f->host()));
        auto *page = f->show(new WorkDetailScreen({.id = id}, f->host()));
        page->ensureBuilt();
        return page;
    }

    // A take with a real file, as the microphone leaves it.
    RecordingResult fileTake(const QString &name)
    {
        // The id and the path are the same string, which lets takeFate() recognise the take by its
        // path when it becomes the voice-over itself.
        const QString path = takes.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("RIFF....WAVE", 12));
        return RecordingResult{.id = path,
                               .duration = std::chrono::milliseconds(2000),
                               .hasSpeech = true,
                               .path = path};
    }

    // The parent's book routes of the backend, on the records of the fake book server.
    void serveParentBooks()
    {
        // The route handlers run long after this function has returned, so they capture this
        // pointer by value. It stays valid because the server and the books belong to the same
        // fixture.
        FakeBookServer *books = f->books();
        FakeBackend &s = f->server();
        s.route("GET", QStringLiteral("/parent/books/{id}"), [books](const FakeRequest &request) {
            // An unknown id gives an empty record, which becomes a 404 with a message, not an
            // empty book.
            const QJsonObject record = books->record(request.params.value(QStringLiteral("id")));
            if (record.isEmpty())
                return FakeReply::error(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("作品不存在")}});
            return FakeReply::json(record);
        });
        // Applies a change to one page of a stored book. Qt's JSON types are values, so each level
        // is a copy that has to be written back: the page into the array, the array into the
        // record, the record into the book server. Leaving out one step would lose the change
        // without an error. If no page has the id, the pages are stored as they were.
        const auto changePage = [books](const QString &bookId, const QString &pageId, const auto &change) {
            QJsonObject record = books->record(bookId);
            QJsonArray pages = record.value(QLatin1String("pages")).toArray();
            for (qsizetype i = 0; i < pages.size(); ++i) {
                QJsonObject p = pages.at(i).toObject();
                if (p.value(QLatin1String("id")).toString() == pageId) {
                    change(p);
                    pages.replace(i, p);
                }
            }
            record.insert(QStringLiteral("pages"), pages);
            books->put(record);
        };
        // Takes the page id into the new address, so page b1-p1 gets one ending in voice-b1-p1.
        // The same address goes into the stored book and into the reply, so a later fetch agrees
        // with what the upload returned.
        s.route("POST", QStringLiteral("/books/{id}/pages/{page}/parent-narration"),
                [changePage](const FakeRequest &request) {
                    const QString url = QStringLiteral("https://media.example/voice-")
                                        + request.params.value(QStringLiteral("page"));
                    changePage(request.params.value(QStringLiteral("id")), request.params.value(QStringLiteral("page")),
                               [url](QJsonObject &p) { p.insert(QStringLiteral("parentNarrationUrl"), url); });
                    return FakeReply::json(QJsonObject{{QStringLiteral("parentNarrationUrl"), url}});
                });
        // This path names only the page, not its book, so the handler looks in book b1. A test
        // that edits a page's text through it has to use that id. The text is stored exactly as
        // sent.
        s.route("PATCH", QStringLiteral("/pages/{page}/text"), [changePage, books](const FakeRequest &request) {
            const QString text = request.json().toObject().value(QLatin1String("text")).toString();
            changePage(QStringLiteral("b1"), request.params.value(QStringLiteral("page")),
                       [text](QJsonObject &p) { p.insert(QStringLiteral("text"), text); });
            Q_UNUSED(books);
            return FakeReply::json(QJsonObject{});
        });
    }

    // The sheet open now (one closing may still be on its way out).
    BottomSheet *sheet() const
    {
        // A sheet that is closing stays among the host's children until its exit animation ends,
        // so the first one found need not be the one the user sees. Gives null when no sheet is
        // open.
        for (BottomSheet *open : f->host()->findChildren<BottomSheet *>()) {
            if (!open->isClosing())
                return open;
        }
        return nullptr;
    }

    // Finds a button of the open sheet by its exact label, or null if there is none. It uses
    // sheet() without a check, so a sheet has to be open when it is called.
    AdultButton *sheetButton(const QString &label) const
    {
        for (AdultButton *button : sheet()->findChildren<AdultButton *>()) {
            if (button->props().label == label)
                return button;
        }
        return nullptr;
    }

    // Types into the open edit sheet and saves.
    void typeAndSave(const QString &text)
    {
        QVERIFY(sheet());
        AdultField *field = sheet()->findChild<AdultField *>();
        QVERIFY(field);
        // The edit replaces the whole content of the field; it does not append to the text the
        // sheet opened with.
        field->edit(text);
        press(sheetButton(QStringLiteral("保存")));
        // Runs past the end of the exit animation, with 50 ms to spare, so the sheet has finished
        // closing before the test goes on.
        f->advance(BottomSheet::kExitMs + 50);
    }

private slots:
    void init()
    {
        f = std::make_unique<ParentAreaFixture>();
        // The recorder of the previous test belonged to a fixture that is gone, so the old pointer
        // must not be used again.
        mic = nullptr;
    }
    // Qt Test calls this after a failed test too, so a failure does not leave its fixture behind
    // for the next one.
    void cleanup() { f.reset(); }

    void minutesAndSeconds_data()
    {
        // Minutes do not roll over into hours: 6000 s is 100 minutes and gives three digits,
        // 100:00. 75 s is 1 × 60 + 15 and gives 01:15.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("75 s") << 75 << "01:15";
        QTest::newRow("100 min") << 6000 << "100:00";
    }
    void minutesAndSeconds()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(mmssOfSeconds(seconds), text);
    }

    // ---- what a page shows

    void pageSection_data()
    {
        // The page's own text is the same on all rows (月亮升起来了); the rows vary what is known about
        // the child's words and recording. The heading of the book text is expected only where the
        // words shown differ from that text, since otherwise the same sentence would stand there
        // twice.
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("fromIdea");
        QTest::addColumn<QString>("raw");  // empty: none
        QTest::addColumn<int>("recSec");   // -1: no recording
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("bookText");
        QTest::addColumn<QString>("recordingLabel");  // empty: no recording button
        QTest::addColumn<bool>("goneNote");
        QTest::addColumn<QStringList>("rows");

        // Only a finished book can be renamed, so the draft row expects the same list without its
        // first entry.
        const QStringList finishedRows{"修改书名", "举报 / 反馈", "删除这本书"};
        // The words are the idea the child chose. There is no recording here either, but the note
        // about a missing one stays away, because such a page was not spoken.
        QTest::newRow("idea page") << true << true << "" << -1 << "孩子选的点子"
                                   << "小猫想飞" << true << "" << false << finishedRows;
        QTest::newRow("raw equals text") << true << false << "月亮升起来了" << 75 << "孩子原话"
                                         << "月亮升起来了" << false << "播放原始录音 · 01:15" << false << finishedRows;
        // The child's words and the book's text differ, so both are shown. The label pads the
        // seconds: 9 becomes 00:09.
        QTest::newRow("raw differs") << true << false << "嗯月亮升起来啦" << 9 << "孩子原话"
                                     << "嗯月亮升起来啦" << true << "播放原始录音 · 00:09" << false << finishedRows;
        // With neither raw words nor a recording, the words fall back to the page's text, and the
        // note says that the recording is gone.
        QTest::newRow("recording deleted") << true << false << "" << -1 << "孩子原话"
                                           << "月亮升起来了" << false << "" << true << finishedRows;
        QTest::newRow("draft") << false << false << "" << -1 << "孩子原话"
                               << "月亮升起来了" << false << "" << true << QStringList{"举报 / 反馈", "删除这本书"};
    }
    void pageSection()
    {
        QFETCH(bool, finished);
        QFETCH(bool, fromIdea);
        QFETCH(QString, raw);
        QFETCH(int, recSec);
        f->startDemo();
        BookPtr book = f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("月亮升起来了")},
                                  finished);
        // The book is shared with the state, so changes made through this reference before open()
        // are already there when the page is first built, with no need to announce them.
        StoryPage &p = book->pages[0];
        p.fromIdea = fromIdea;
        if (fromIdea)
            p.child = QStringLiteral("小猫想飞");
        // An empty column leaves raw unset, which is what the fallback to the page's text is
        // about.
        if (!raw.isEmpty())
            p.raw = raw;
        if (recSec >= 0) {
            // The reference alone, without an address, is enough for the button and the delete row
            // to show; childRecordingPlayback() covers what a tap then does.
            p.rec = QStringLiteral("remote");
            p.recSec = recSec;
        }
        auto *page = open(QStringLiteral("b1"));

        // QTEST compares the value with the column of that name in the current data row.
        QTEST(page->wordsHeading()->text(), "heading");
        QTEST(page->wordsText()->text(), "words");
        QTEST(page->bookTextHeading()->isVisible(), "bookText");
        QFETCH(QString, recordingLabel);
        QCOMPARE(page->recordingButton()->isVisible(), !recordingLabel.isEmpty());
        QCOMPARE(page->deleteRecordingRow()->isVisible(), !recordingLabel.isEmpty());
        if (!recordingLabel.isEmpty())
            QCOMPARE(page->recordingButton()->props().label, recordingLabel);
        QTEST(page->recordingGoneNote()->isVisible(), "goneNote");
        QTEST(rowTitles(page->rowGroup()), "rows");
        // A draft: no voice-over part and neither action.
        QCOMPARE(page->voicePart()->isVisible(), finished);
        // A handler that is not set is how these buttons are disabled, so its presence is compared
        // with the finished flag.
        QCOMPARE(bool(page->readButton()->props().onTap), finished);
        QCOMPARE(bool(page->shareButton()->props().onTap), finished);
        QCOMPARE(page->titleText()->text(), QStringLiteral("月亮船"));
        QCOMPARE(page->authorText()->text(), QStringLiteral("作者：小米"));
        QCOMPARE(page->countText()->text(), QStringLiteral("1 页 · 内容由 AI 生成"));
    }

    void stepsThroughPagesAndFollowsTheBook()
    {
        f->startDemo();
        BookPtr book = f->addBook(QStringLiteral("b1"), QString(),
                                  {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}, true);
        auto *page = open(QStringLiteral("b1"));
        QCOMPARE(page->titleText()->text(), QStringLiteral("没讲完的故事"));
        QCOMPARE(page->pageHeading()->text(), QStringLiteral("第 1 页 / 共 3 页"));
        QVERIFY(!page->previousStep()->canStep());
        QVERIFY(page->nextStep()->canStep());

        // Both taps come before the page is built again and both have to count: the index goes
        // from 0 to 2. The handler is read again for the second tap.
        page->nextStep()->props().onTap();
        page->nextStep()->props().onTap();
        page->ensureBuilt();
        QCOMPARE(page->pageHeading()->text(), QStringLiteral("第 3 页 / 共 3 页"));
        QCOMPARE(page->wordsText()->text(), QStringLiteral("三"));
        QVERIFY(page->previousStep()->canStep());
        QVERIFY(!page->nextStep()->canStep());

        // The book changes elsewhere: the index stays, the page shown is kept within the pages.
        book->pages.removeLast();
        // The test changed the shared book directly, which nobody is told about, so it has to
        // announce the change itself.
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        // Index 2 is now past the end of two pages. The page shown is the last one, index 1, hence
        // 第 2 页 / 共 2 页, while pageIndex() still gives 2.
        QCOMPARE(page->pageIndex(), 2);
        QCOMPARE(page->pageHeading()->text(), QStringLiteral("第 2 页 / 共 2 页"));

        // Deleted elsewhere.
        f->state()->deleteBook(QStringLiteral("b1"));
        f->settle();
        page->ensureBuilt();
        QVERIFY(page->goneNote()->isVisible());
        QCOMPARE(page->goneNote()->text(), QStringLiteral("作品已删除。"));
        QVERIFY(!page->pageCard()->isVisible());
        QVERIFY(!page->rowGroup()->isVisible());
    }

    // Tab reaches the page's controls in reading order (a step that cannot
    // be taken is left out), and Escape goes back to the works list.
    void keyboard()
    {
        f->startDemo();
        BookPtr book = f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"),
                                  {QStringLiteral("一"), QStringLiteral("二")}, true);
        // Without a recording, its button and delete row would be hidden and could not take their
        // places in the expected order.
        book->pages[0].rec = QStringLiteral("r1");
        auto *page = open(QStringLiteral("b1"));
        const QList<QWidget *> order = KeyboardNavigation::readingOrder(f->host()->window());
        const QList<QWidget *> expected{
            page->scaffold()->backButton(), page->readButton(),         page->shareButton(),  page->nextStep(),
            page->recordingButton(),        page->deleteRecordingRow(), page->recordButton(), page->editTextRow()};
        // Each position has to be greater than the one before. A control missing from the order
        // has index -1, which is not greater than the starting -1 either, so it fails as well.
        // Other controls may stand in between.
        qsizetype last = -1;
        for (QWidget *control : expected) {
            const qsizetype at = order.indexOf(control);
            QVERIFY2(at > last, qPrintable(control->objectName()));
            last = at;
        }
        // On the first page there is nothing to go back to, so Tab passes over this step.
        QVERIFY(!order.contains(page->previousStep()));
        for (ParentRow *row : page->rowGroup()->rows())
            QVERIFY(order.indexOf(row) > last);

        QCOMPARE(KeyboardNavigation::backControl(f->host()->window()), page->scaffold()->backButton());
        // The key goes to an ordinary button of the page, not to the back button, so Escape has to
        // work wherever the focus is on the page.
        QTest::keyClick(page->readButton(), Qt::Key_Escape);
        f->settle();
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/works"));
    }

    // ---- edits

    void titleSheet()
    {
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        auto *page = open(QStringLiteral("b1"));
        // The pointer is used again for later sheets, after the page has been rebuilt with a new
        // title, so the test relies on the row widget surviving a rebuild.
        ParentRow *rename = page->rowGroup()->rows().at(0);
        QCOMPARE(rename->props().title, QStringLiteral("修改书名"));

        // Unchanged: nothing happens, no toast.
        tapRow(rename);
        // Waits for the sheet's entrance animation to end before typing.
        f->advance(BottomSheet::kEnterMs + 50);
        // Without the blanks around it this is the present title, so saving counts as no change.
        typeAndSave(QStringLiteral("  月亮船 "));
        QVERIFY(f->toasts().isEmpty());

        // Typing stops at 16 characters.
        tapRow(rename);
        f->advance(BottomSheet::kEnterMs + 50);
        AdultField *field = sheet()->findChild<AdultField *>();
        // Twenty characters go in and the first sixteen stay: the ten numerals and then 一 to 六.
        // Each of them is one QChar, so size() counts them correctly.
        field->edit(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
        QCOMPARE(field->props().controller->text().size(), 16);
        QVERIFY_COMPOSED(page, "work_detail.editing");
        press(sheetButton(QStringLiteral("保存")));
        f->advance(BottomSheet::kExitMs + 50);
        // Read from the state as well as from the page below, to show that the new title was
        // stored and not just displayed.
        QCOMPARE(f->state()->bookById(QStringLiteral("b1"))->title, QStringLiteral("一二三四五六七八九十一二三四五六"));
        QVERIFY(f->sawToast(QStringLiteral("书名已修改")));
        page->ensureBuilt();
        QCOMPARE(page->titleText()->text(), QStringLiteral("一二三四五六七八九十一二三四五六"));

        // Blanks only are refused by the state.
        tapRow(rename);
        f->advance(BottomSheet::kEnterMs + 50);
        typeAndSave(QStringLiteral("   "));
        QVERIFY(f->sawToast(QStringLiteral("书名不能为空")));

        // Cancel gives nothing.
        tapRow(rename);
        f->advance(BottomSheet::kEnterMs + 50);
        QVERIFY(sheetButton(QStringLiteral("取消")));
        press(sheetButton(QStringLiteral("取消")));
        f->advance(BottomSheet::kExitMs + 50);
        QVERIFY(!sheet());
    }

    // Follows an edit through the server: the page fetches the book, the sheet sends the text by
    // PATCH, and the page fetches the book again instead of patching its own copy.
    void pageTextReloadsTheFetchedBook()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 2, QStringLiteral("月亮船"));
        f->startSignedIn();
        serveParentBooks();
        auto *page = open(QStringLiteral("b1"));
        // The reply arrives through the event loop, so the test has to wait for it before reading
        // what the page shows.
        QTRY_VERIFY(page->fetchedBook());
        page->ensureBuilt();
        QCOMPARE(page->wordsText()->text(), QStringLiteral("第1页的故事"));
        // Signed in, the offline download heads the rows, so the rename row is not at index 0 here
        // as it is in the demonstration.
        QCOMPARE(rowTitles(page->rowGroup()).first(), QStringLiteral("下载整本书离线听"));

        tapRow(page->editTextRow());
        f->advance(BottomSheet::kEnterMs + 50);
        // The note (Soft declares no meta-object of its own: findChild<Soft *> would take any text).
        const QList<TextBlock *> blocks = sheet()->findChildren<TextBlock *>();
        QVERIFY(std::any_of(blocks.cbegin(), blocks.cend(), [](TextBlock *b) { return dynamic_cast<Soft *>(b); }));
        // The fake server stores the text as it gets it, so the blanks missing from the result
        // below were removed by the app.
        typeAndSave(QStringLiteral(" 月亮船出发了 "));
        QTRY_VERIFY(f->sawToast(QStringLiteral("这一页的文字已修改")));
        page->ensureBuilt();
        // Read without another wait after the toast, so the reload has to be complete by the time
        // the toast appears.
        QCOMPARE(page->fetchedBook()->pages.at(0).text, QStringLiteral("月亮船出发了"));
        // One request when the page opened and one after the edit; a count of 1 would mean the
        // page never reloaded.
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/parent/books/b1")).size(), 2);
    }

    // ---- the offline copy

    // Caching the whole book for offline listening, scrolled down to its row
    // at the window's usual and minimum sizes: the page stays where it is
    // (nothing above the row moves) from the tap through the download to its
    // end, and the row keeps the keyboard's focus.
    void offlineCopyKeepsThePageStill_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("usual") << QSize(1024, 760);
        QTest::newRow("minimum") << QSize(960, 640);
    }

    void offlineCopyKeepsThePageStill()
    {
        QFETCH(QSize, window);
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 2, QStringLiteral("月亮船"));
        // The child's recording of page 1 is a download of its own, held by the server.
        QJsonObject record = f->books()->record(QStringLiteral("b1"));
        QJsonArray pages = record.value(QLatin1String("pages")).toArray();
        QJsonObject first = pages.at(0).toObject();
        first.insert(QStringLiteral("hasRecording"), true);
        // The address starts with the family's base URL, so the download goes to the fake server
        // and meets the held route below.
        first.insert(QStringLiteral("recordingUrl"), f->family()->baseUrl() + QStringLiteral("/media/rec-b1-p1"));
        first.insert(QStringLiteral("recordingDurationMs"), 4000);
        pages.replace(0, first);
        record.insert(QStringLiteral("pages"), pages);
        // record() gave a copy, so the changed record has to be put back before the page fetches
        // the book.
        f->books()->put(record);
        f->startSignedIn();
        serveParentBooks();
        // The held reply stops the download half way until releaseHeld(), which gives the test
        // time to look at the page while it is caching.
        f->server().route("GET", QStringLiteral("/media/{id}"), [](const FakeRequest &) {
            return FakeReply::raw(QByteArray("RIFF....WAVE", 12), 200, "audio/wav").held();
        });
        f->host()->resize(window);
        // The media size is set along with the widget's, and before the page opens, so the first
        // layout already follows the size under test.
        MediaScope::attach(f->host())->setSize(QSizeF(window));
        auto *page = open(QStringLiteral("b1"));
        QTRY_VERIFY(page->fetchedBook());
        page->ensureBuilt();
        f->settle();

        QScrollBar *bar = page->scaffold()->scrollArea()->verticalScrollBar();
        // If the page fitted the window there would be nothing to scroll, and the checks of the
        // position would prove nothing.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        f->settle();
        ParentRow *row = page->rowGroup()->rows().first();
        QCOMPARE(row->props().title, QStringLiteral("下载整本书离线听"));
        const int scrolled = bar->value();
        // The row's place in the window is kept as well as the scroll value: the bar could stay
        // put while content above the row grew and pushed it down.
        const QPoint at = row->mapTo(f->host(), QPoint());
        // Settles, builds, then settles again, so that both the rebuild and the layout it causes
        // are done before measuring. A failed check returns only from the lambda.
        const auto stayed = [&](const char *when) {
            f->settle();
            page->ensureBuilt();
            f->settle();
            QVERIFY2(bar->value() == scrolled, when);
            // Looked up again instead of using the row from before, since a rebuild may have put
            // another widget in its place.
            ParentRow *now = page->rowGroup()->rows().first();
            QVERIFY2(now->mapTo(f->host(), QPoint()) == at, when);
            QVERIFY2(now->isVisible(), when);
        };

        // The row takes the focus as if reached by Tab, so that the later checks can tell whether
        // the rebuilds leave it there.
        row->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(row, Qt::LeftButton);
        // Just one request is waiting, because only page 1 was given a recording to download.
        QTRY_COMPARE(f->server().heldCount(), 1);
        stayed("while caching");
        QVERIFY(page->caching());
        QCOMPARE(page->rowGroup()->rows().first()->props().title, QStringLiteral("正在缓存离线阅读包…"));
        QCOMPARE(QApplication::focusWidget(), page->rowGroup()->rows().first());
        QVERIFY_COMPOSED(page, QStringLiteral("work_detail.caching.") + QTest::currentDataTag());

        f->server().releaseHeld();
        QTRY_VERIFY(!page->caching());
        stayed("after caching");
        // The row offers the download again afterwards, under the same title as before.
        QCOMPARE(page->rowGroup()->rows().first()->props().title, QStringLiteral("下载整本书离线听"));
        QCOMPARE(QApplication::focusWidget(), page->rowGroup()->rows().first());
        QVERIFY(f->sawToast(QStringLiteral("整本插画与朗读已缓存到本机，断网也能听")));
    }

    // ---- playback

    void childRecordingPlayback()
    {
        f->startDemo();
        BookPtr book = f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        book->pages[0].rec = QStringLiteral("r1");
        book->pages[0].recSec = 75;
        auto *page = open(QStringLiteral("b1"));

        // Without an address there is nothing to play.
        press(page->recordingButton());
        f->settle();
        QVERIFY(f->sawToast(QStringLiteral("演示模式没有真实录音")));
        QVERIFY(!page->playingRecording());

        const QString address = QStringLiteral("https://media.example/rec1");
        book->pages[0].recUrl = address;
        // The address was added to the shared book behind the page's back; the change has to be
        // announced for the page to pick it up.
        f->state()->changed();
        f->settle();
        page->ensureBuilt();
        press(page->recordingButton());
        f->settle();
        page->ensureBuilt();
        QVERIFY(page->playingRecording());
        QCOMPARE(page->recordingButton()->props().label, QStringLiteral("正在播放原始录音 · 01:15"));
        // Found by its source, which also shows that the page handed the player the recording's
        // address as it is.
        FakeAudioPlayer *player = f->players()->playerWithSource(address);
        QVERIFY(player && player->isPlaying());
        QCOMPARE(player->speed(), 1.0);
        QVERIFY_COMPOSED(page, "work_detail.playing");

        // A second tap stops it; the end of playback then changes nothing.
        press(page->recordingButton());
        f->settle();
        QVERIFY(!page->playingRecording());
        QVERIFY(!player->isPlaying());

        // Played to its end.
        press(page->recordingButton());
        f->settle();
        player->finish();
        f->settle();
        QVERIFY(!page->playingRecording());

        // A failure while playing.
        press(page->recordingButton());
        f->settle();
        player->fail();
        f->settle();
        QVERIFY(!page->playingRecording());
        QVERIFY(f->sawToast(QStringLiteral("录音播放失败")));
        QCOMPARE(f->players()->created(), 1);  // one player for the page
    }

    // ---- the parent's voice-over

    void voiceOverInDemonstration()
    {
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        auto *page = open(QStringLiteral("b1"));
        QCOMPARE(page->recordButton()->props().label, QStringLiteral("为这一页录一段配音"));
        QVERIFY(!page->listenButton()->isVisible());

        press(page->recordButton());
        f->settle();
        page->ensureBuilt();
        QVERIFY(page->recordingVoice());
        // The first tap starts the recorder and the second one ends and saves the take; there is
        // no separate save step.
        QCOMPARE(mic->starts, 1);
        QCOMPARE(page->recordButton()->props().label, QStringLiteral("点一下结束并保存配音"));
        QCOMPARE(page->recordButton()->props().kind, AdultButtonKind::danger);
        QCOMPARE(page->recordButton()->props().icon, std::optional<KI>(KI::stop));
        QVERIFY_COMPOSED(page, "work_detail.recording");

        press(page->recordButton());
        f->settle();
        page->ensureBuilt();
        QVERIFY(!page->recordingVoice());
        QVERIFY(!page->savingVoice());
        QCOMPARE(mic->stopsCount, 1);
        // The scripted take has no file, so the state stores a made-up value ending in the page's
        // id. A take with a file is stored by its path instead, as takeFate() shows.
        QCOMPARE(f->state()->bookById(QStringLiteral("b1"))->pages.at(0).parentNarr,
                 std::optional<QString>(QStringLiteral("demo-parent-voice-b1-p1")));
        QVERIFY(f->sawToast(QStringLiteral("这一页的家长配音已保存，孩子阅读时可以切换收听")));
        QCOMPARE(page->recordButton()->props().label, QStringLiteral("重新录制这一页配音"));
        QVERIFY(page->listenButton()->isVisible());
        QCOMPARE(page->listenButton()->props().label, QStringLiteral("试听家长配音"));

        // The demonstration value is not a file: playing it fails.
        f->players()->failSource(QStringLiteral("demo-parent-voice-b1-p1"));
        press(page->listenButton());
        f->settle();
        QVERIFY(f->sawToast(QStringLiteral("家长配音播放失败")));
        QVERIFY(!page->playingParentVoice());

        tapRow(page->deleteVoiceRow());
        f->settle();
        page->ensureBuilt();
        // Deleting clears the value altogether; an empty string would not be equal to nullopt.
        QCOMPARE(f->state()->bookById(QStringLiteral("b1"))->pages.at(0).parentNarr, std::nullopt);
        QVERIFY(f->sawToast(QStringLiteral("家长配音已删除")));
        QVERIFY(!page->listenButton()->isVisible());
    }

    // A voice-over address plays from the audio cache once it can be
    // downloaded, and is streamed when it cannot; deleting it drops the cached file.
    void voiceOverSource_data()
    {
        QTest::addColumn<bool>("downloadable");
        QTest::newRow("cached") << true;
        QTest::newRow("streamed") << false;
    }
    void voiceOverSource()
    {
        QFETCH(bool, downloadable);
        // Declared before the guard below, so it is destroyed after it: the cache lets go of this
        // manager before the manager is gone.
        QNetworkAccessManager network;
        AudioCache::configureForTests(f->platform()->dirs().root() + QStringLiteral("/audio"), &network);
        // The cache's settings are static and would carry over into other tests. The guard resets
        // them even when a failed check returns early.
        const auto restore = qScopeGuard([] { AudioCache::configureForTests(QString(), nullptr); });
        f->startDemo();
        BookPtr book = f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        // Built on the fake server's base URL, so the cache's download ends up there.
        const QString address = f->family()->baseUrl() + QStringLiteral("/media/voice-b1-p1");
        // On the other row no route answers this path, so the download fails and the page has to
        // fall back to streaming.
        if (downloadable)
            f->server().on("GET", QStringLiteral("/media/voice-b1-p1"), FakeReply::raw("RIFFfake", 200, "audio/wav"));
        book->pages[0].parentNarr = address;
        auto *page = open(QStringLiteral("b1"));
        press(page->listenButton());
        // The download comes before playback, so the player may neither exist nor play right after
        // the tap.
        QTRY_VERIFY(page->player() && page->player()->isPlaying());
        page->ensureBuilt();
        QCOMPARE(page->listenButton()->props().label, QStringLiteral("停止播放家长配音"));
        auto *player = static_cast<FakeAudioPlayer *>(page->player());
        if (downloadable) {
            // The player was given the local file, not the address, and the cache finds that same
            // file for the address.
            QCOMPARE(std::optional<QString>(player->source()), AudioCache::lookup(address));
            QVERIFY(QFile::exists(player->source()));
        } else {
            QCOMPARE(player->source(), address);
        }

        // Stopped by a second tap.
        press(page->listenButton());
        f->settle();
        QVERIFY(!page->playingParentVoice());
        QVERIFY(!player->isPlaying());

        tapRow(page->deleteVoiceRow());
        QTRY_VERIFY(f->sawToast(QStringLiteral("家长配音已删除")));
        // The check that matters on the cached row: deleting the voice-over must also remove its
        // entry from the cache.
        QCOMPARE(AudioCache::lookup(address), std::nullopt);
    }

    void savingDisablesTheRecordButton()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 1, QStringLiteral("月亮船"));
        f->startSignedIn();
        serveParentBooks();
        auto *page = open(QStringLiteral("b1"));
        QTRY_VERIFY(page->fetchedBook());
        // A signed-in take needs a real file, otherwise it is turned down before anything is sent,
        // as in remoteTakeWithoutSound().
        mic->nextTake = fileTake(QStringLiteral("hold.wav"));
        // Despite its name, this call sets a successful reply here. It takes the place of the
        // upload route and is held, so the page stays in its saving state until the test lets it
        // go.
        f->server().setErrorForPath(QStringLiteral("/books/b1/pages/b1-p1/parent-narration"),
                                    FakeReply::json(QJsonObject{{QStringLiteral("parentNarrationUrl"),
                                                                 QStringLiteral("https://media.example/v")}})
                                        .held());
        page->ensureBuilt();
        press(page->recordButton());
        f->settle();
        press(page->recordButton());
        QTRY_COMPARE(f->server().heldCount(), 1);
        page->ensureBuilt();
        QVERIFY(page->savingVoice());
        QCOMPARE(page->recordButton()->props().label, QStringLiteral("正在保存家长配音…"));
        // With no handler on the button, a further tap cannot start a new take while this one is
        // still being sent.
        QVERIFY(!page->recordButton()->props().onTap);
        f->server().releaseHeld();
        QTRY_VERIFY(!page->savingVoice());
        QTRY_VERIFY(f->sawToast(QStringLiteral("这一页的家长配音已保存，孩子阅读时可以切换收听")));
        page->ensureBuilt();
        QVERIFY(page->recordButton()->props().onTap);
        // Of the two taps only the first started the recorder; the second ended the take.
        QCOMPARE(mic->starts, 1);
    }

    // What becomes of a take: it is deleted once sent or when saving fails,
    // kept only where it is the voice-over itself, and a take still running
    // when the page goes is stopped and thrown away.
    void takeFate_data()
    {
        // remote chooses between a signed-in family and the demonstration, refused makes the
        // upload fail, leave destroys the page during the take. The toast is not checked on the
        // row that leaves.
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<bool>("discarded");
        QTest::addColumn<QString>("toast");
        QTest::newRow("sent") << true << false << false << true << "这一页的家长配音已保存，孩子阅读时可以切换收听";
        QTest::newRow("refused") << true << true << false << true << "配音上传失败";
        QTest::newRow("kept without backend")
            << false << false << false << false << "这一页的家长配音已保存，孩子阅读时可以切换收听";
        QTest::newRow("page left while recording") << false << false << true << true << "";
    }
    void takeFate()
    {
        QFETCH(bool, remote);
        QFETCH(bool, refused);
        QFETCH(bool, leave);
        QFETCH(bool, discarded);
        QFETCH(QString, toast);
        if (remote) {
            f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 1, QStringLiteral("月亮船"));
            f->startSignedIn();
            serveParentBooks();
        } else {
            f->startDemo();
            f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        }
        if (refused)
            f->server().setErrorForPath(QStringLiteral("/books/b1/pages/b1-p1/parent-narration"), 500,
                                        QJsonObject{{QStringLiteral("message"), QStringLiteral("配音上传失败")}});
        auto *page = open(QStringLiteral("b1"));
        const RecordingResult take = fileTake(QStringLiteral("take.wav"));
        // Set after open(), which replaces the recorder, and before the tap that starts the take.
        mic->nextTake = take;
        press(page->recordButton());
        f->settle();
        QVERIFY(page->recordingVoice());
        if (leave) {
            // Deleting the page stands for leaving it. The page's destruction alone has to stop
            // the recorder and discard the take, as nobody taps the button again.
            delete page;
            f->settle();
            QCOMPARE(mic->stopsCount, 1);
        } else {
            press(page->recordButton());
            QTRY_VERIFY(!page->savingVoice());
            // The toast is what marks the end: savingVoice() can be false before saving has begun
            // as well as after it.
            QTRY_VERIFY(f->sawToast(toast));
        }
        QCOMPARE(mic->discarded.contains(take), discarded);
        // Here the file on disk is the voice-over, its path being what the page's book stores, so
        // discarding the take would leave the book pointing at nothing.
        if (!remote && !leave)
            QCOMPARE(f->state()->bookById(QStringLiteral("b1"))->pages.at(0).parentNarr, take.path);
    }

    void takeRefusals_data()
    {
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("starts");
        // Permission is asked for before the recorder is touched, so starts stays 0. In the next
        // row the recorder is tried and fails, and the attempt counts as 1.
        QTest::newRow("no microphone permission") << false << false << "请先开启麦克风权限再录制配音" << 0;
        QTest::newRow("recorder does not start") << true << true << "无法开始录音" << 1;
    }
    void takeRefusals()
    {
        QFETCH(bool, permission);
        QFETCH(bool, failStart);
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        auto *page = open(QStringLiteral("b1"));
        // The page does not read the permission for good when it opens: a value set after open()
        // still decides what the tap does.
        mic->permission = permission;
        mic->failStart = failStart;
        press(page->recordButton());
        f->settle();
        QFETCH(QString, toast);
        QTRY_VERIFY(f->sawToast(toast));
        QTEST(mic->starts, "starts");
        QVERIFY(!page->recordingVoice());
        page->ensureBuilt();
        // After a refusal the button offers a first recording again, so the parent can simply try
        // once more.
        QCOMPARE(page->recordButton()->props().label, QStringLiteral("为这一页录一段配音"));
    }

    void remoteTakeWithoutSound()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 1, QStringLiteral("月亮船"));
        f->startSignedIn();
        serveParentBooks();
        auto *page = open(QStringLiteral("b1"));
        press(page->recordButton());
        f->settle();
        press(page->recordButton());  // the scripted take has no file
        QTRY_VERIFY(f->sawToast(QStringLiteral("没有录到声音，请再试一次")));
        QVERIFY(!page->savingVoice());
        // The take is turned down on the device: no upload request reaches the server.
        QVERIFY(f->server().requestsTo("POST", QStringLiteral("/books/b1/pages/b1-p1/parent-narration")).isEmpty());
    }
};

PELLORIA_TEST(TestWorkDetail)

}  // namespace tst_work_detail

#include "tst_work_detail.moc"
