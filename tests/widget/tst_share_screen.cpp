// Sharing a book and its keepsakes: links made with the name hidden by
// default, listed (a bad entry is left out, the rest stay), copied and
// revoked; the printable PDF and the poster with their paths copied, written
// into a private folder; failures with their notices; the composed page.
#include "screens/parent/share_screen.h"

#include "core/book_exporter.h"
#include "file_mode.h"
#include "parent_area_fixture.h"
#include "test_runner.h"
#include "ui/modal_dialog.h"
#include "widgets/adult_button.h"
#include "widgets/adult_round_button.h"
#include "widgets/adult_scaffold.h"
#include "widgets/adult_text_button.h"
#include "widgets/selectable_text.h"
#include "widgets/setting_toggle.h"
#include "widgets/soft.h"
#include "widgets/text_block.h"
#include "window_composition.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <memory>

#include <time.h>

namespace tst_share_screen {

namespace {

// Calls a copy of the callback, so it stays alive even if the tap replaces the button's props. A
// busy button has an empty callback, which fails here; QVERIFY then leaves only this helper, and
// the calling test goes on.
void press(AdultButton *button)
{
    const auto onTap = button->props().onTap;
    QVERIFY(onTap);
    onTap();
}

// Builds one entry as the server lists it. The address and the expiry are left to the caller,
// because these decide whether an entry is kept and which day is shown.
QJsonObject shareRecord(const QString &id, const QJsonValue &url, bool hideName, const QString &expiresAt)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("hideName"), hideName},
                       {QStringLiteral("createdAt"), QStringLiteral("2026-03-01T08:00:00Z")},
                       {QStringLiteral("expiresAt"), expiresAt}};
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Finds the buttons of one kind inside the share list alone, so a button elsewhere on the page
// with the same label is not counted. The tests take first() and last() as the first and last
// listed link, and search again after each change rather than hold on to buttons from an older
// build.
QList<AdultTextButton *> lineButtons(ShareScreen *page, const QString &label)
{
    QList<AdultTextButton *> out;
    for (AdultTextButton *button : page->shareList()->findChildren<AdultTextButton *>()) {
        if (button->props().label == label)
            out << button;
    }
    return out;
}

}  // namespace

class TestShareScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ParentAreaFixture> f;

    // Start the fixture, as demonstration or signed in, before calling this. The page is built at
    // once so that its parts can be read; after a later change a test calls ensureBuilt() again
    // before looking at texts or labels.
    ShareScreen *open(const QString &id)
    {
        auto *page = f->show(new ShareScreen({.id = id}, f->host()));
        page->ensureBuilt();
        return page;
    }

    // Picks the expiry lines by their opening words, which leaves out the other texts of the list,
    // and returns them in the order they are found.
    QStringList listedLines(ShareScreen *page) const
    {
        QStringList out;
        for (TextBlock *text : page->shareList()->findChildren<TextBlock *>()) {
            if (text->text().startsWith(QStringLiteral("有效期至")))
                out << text->text();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // Expiry days are shown in local time: a zone ahead of UTC shows it.
        qputenv("TZ", "Asia/Shanghai");
        // Changing the variable is not enough on its own: tzset() makes the C library read it
        // again. The zone then holds for the whole process.
        tzset();
    }
    // A fresh fixture for each test, so server requests, toasts and books do not carry over.
    void init() { f = std::make_unique<ParentAreaFixture>(); }
    void cleanup() { f.reset(); }

    void withoutTheBookOnlyTheWayBack()
    {
        f->startDemo();
        auto *page = open(QStringLiteral("missing"));
        // Only the frame with its way back: the page is no dead end.
        QVERIFY(page->goneNote()->isVisible());
        for (QWidget *card : page->cards())
            QVERIFY(!card->isVisible());
        QVERIFY(page->scaffold()->backButton());
        page->scaffold()->backButton()->props().onTap();
        f->settle();
        // The way back leads to the work's own page under the same id, even though no such book
        // exists.
        QCOMPARE(f->router()->currentPath(), QStringLiteral("/parent/works/missing"));
    }

    void demonstrationLinkAndPdf()
    {
        f->startDemo();
        // The slash and the colon in the id could not stand in a file name; further down the
        // exported name keeps only b1x. Six page texts are given, and the PDF is expected to have
        // seven pages.
        f->addBook(QStringLiteral("b/1:x"), QStringLiteral("月亮船"),
                   {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                    QStringLiteral("五"), QStringLiteral("六")},
                   true);
        auto *page = open(QStringLiteral("b/1:x"));
        QVERIFY(page->hideName());
        QVERIFY(page->hideNameToggle()->props().value);
        // The author line belongs to the shown name, so it stays away while the name is hidden,
        // which is the default.
        QVERIFY(!page->authorText()->isVisible());
        QVERIFY(!page->exportLine()->isVisible());

        press(page->createButton());
        f->settle();
        QVERIFY(f->sawToast(QStringLiteral("演示模式不能生成分享链接")));
        QVERIFY(!page->linkBusy());
        QVERIFY(!page->sharesCaption()->isVisible());
        // The refusal is decided on the device: no request may have gone out.
        QVERIFY(f->server().requests().isEmpty());

        press(page->pdfButton());
        // The export ends some time after the tap, so the toast is waited for; the path, the
        // clipboard and the line are read only after it.
        QTRY_VERIFY(f->sawToast(QStringLiteral("已导出 7 页可打印 PDF，路径已复制")));
        page->ensureBuilt();
        // With no path this becomes an empty string, so the comparisons below fail instead of
        // reading an unset value.
        const QString path = page->lastExportPath().value_or(QString());
        QCOMPARE(clipboardText(), path);
        QCOMPARE(page->exportPathText()->text(), path);
        QCOMPARE(page->exportLine()->text(), QStringLiteral("已保存 可打印绘本 PDF（共 7 页）："));
        QVERIFY(page->exportLine()->isVisible());
        // Saved means whole on disk, in the documents folder (it outlives
        // the run), private; the name holds only the id's letters and digits.
        const QFileInfo file(path);
        QCOMPARE(file.fileName(), QStringLiteral("vellowen_book_b1x.pdf"));
        QCOMPARE(file.absolutePath(), QDir(f->platform()->dirs().documentsDirectory()).absolutePath());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The end marker is the last thing in a PDF, so a file cut short while being written would
        // not pass.
        QVERIFY(written.readAll().endsWith("%%EOF\n"));
        // Read and write for the owner, nothing for group and others.
        QCOMPARE(fileMode(path), 0600);
        QVERIFY(!page->pdfBusy());
        QCOMPARE(page->pdfButton()->props().label, QStringLiteral("导出可打印 PDF"));
    }

    void posterWithItsPreview()
    {
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一"), QStringLiteral("二")}, true);
        auto *page = open(QStringLiteral("b1"));
        // Turns the hiding off, so this poster is made with the name shown, unlike the export in
        // the test before.
        page->hideNameToggle()->props().onChanged(false);
        press(page->posterButton());
        QTRY_VERIFY(f->sawToast(QStringLiteral("长图海报已生成，文件路径已复制")));
        // Moves past the opening animation, with 50 ms to spare, before the dialog is measured and
        // its picture compared.
        f->advance(ModalDialog::kEnterMs + 50);
        ModalDialog *dialog = f->host()->findChild<ModalDialog *>();
        QVERIFY(dialog);
        auto *picture = dialog->findChild<QLabel *>(QStringLiteral("posterPicture"));
        QVERIFY(picture);
        // Measured in device-independent units, so the expected 320 does not change with the
        // screen's pixel ratio.
        QCOMPARE(picture->pixmap().deviceIndependentSize().width(), 320.0);
        QVERIFY(picture->pixmap().deviceIndependentSize().height() > 440);  // it scrolls
        // Busy while the preview is open: a second tap does nothing.
        page->ensureBuilt();
        QVERIFY(page->posterBusy());
        QCOMPARE(page->posterButton()->props().label, QStringLiteral("生成中…"));
        // The empty callback is what makes a second tap do nothing; the changed label alone would
        // not stop it.
        QVERIFY(!page->posterButton()->props().onTap);
        QVERIFY_COMPOSED(page, "share.poster_preview");

        const QString path = page->lastExportPath().value_or(QString());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("vellowen_poster_b1.png"));
        QCOMPARE(fileMode(path), 0600);
        QCOMPARE(clipboardText(), path);
        QCOMPARE(page->exportLine()->text(), QStringLiteral("已保存 长图海报 PNG："));
        QVERIFY(!QImage(path).isNull());

        // The dialog's buttons are told apart by label only; the pointer stays null, and the check
        // after the loop fails, if none says 关闭.
        AdultButton *close = nullptr;
        for (AdultButton *button : dialog->findChildren<AdultButton *>()) {
            if (button->props().label == QStringLiteral("关闭"))
                close = button;
        }
        QVERIFY(close);
        press(close);
        f->advance(ModalDialog::kExitMs + 50);
        // The button is released only once the dialog has closed, and that reaches the page later,
        // so it is waited for.
        QTRY_VERIFY(!page->posterBusy());
        page->ensureBuilt();
        QCOMPARE(page->posterButton()->props().label, QStringLiteral("生成长图海报"));
    }

    void exportFailureKeepsTheLastPath()
    {
        f->startDemo();
        f->addBook(QStringLiteral("b1"), QStringLiteral("月亮船"), {QStringLiteral("一")}, true);
        auto *page = open(QStringLiteral("b1"));
        press(page->pdfButton());
        QTRY_VERIFY(page->lastExportPath().has_value());
        // A copy of the text, so the failed exports below cannot change what it is compared with.
        const QString before = *page->lastExportPath();

        // The folder cannot be written: a file stands in its place.
        const QString folder = f->platform()->dirs().documentsDirectory();
        // Removing the folder also removes the PDF just written, so afterwards the page remembers
        // a path whose file is gone; only the path is checked here.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        // Opening for writing creates the file. With a plain file under the folder's name, neither
        // the folder nor anything inside it can be created, whatever the user's rights.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        press(page->pdfButton());
        QTRY_VERIFY(f->sawToast(QStringLiteral("导出 PDF 失败")));
        press(page->posterButton());
        QTRY_VERIFY(f->sawToast(QStringLiteral("生成长图海报失败")));
        // Both failures must leave the path of the last success in place, neither clearing it nor
        // putting a new one there.
        QCOMPARE(page->lastExportPath(), std::optional<QString>(before));
        QTRY_VERIFY(!page->posterBusy());
        QVERIFY(!page->pdfBusy());
    }

    void linksListedCopiedAndRevoked()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 2, QStringLiteral("月亮船"));
        // Four entries are stored: s1 and s3 with https and http addresses, one with nothing but
        // an id, and s2 with a javascript address. The first and the third of these kinds of fault
        // must not cost the good ones, so two remain.
        f->controls()->shares.insert(
            QStringLiteral("b1"),
            QJsonArray{shareRecord(QStringLiteral("s1"), QStringLiteral("https://share.example.com/s/s1"), true,
                                   QStringLiteral("2026-03-09T17:00:00Z")),
                       QJsonObject{{QStringLiteral("id"), QStringLiteral("broken")}},
                       shareRecord(QStringLiteral("s2"), QStringLiteral("javascript:alert(1)"), false,
                                   QStringLiteral("2026-03-09T08:00:00Z")),
                       shareRecord(QStringLiteral("s3"), QStringLiteral("http://share.example.com/s/s3"), false,
                                   QStringLiteral("2026-03-20T08:00:00Z"))});
        // The shares are in place before the page opens, because it asks for the list by itself.
        f->startSignedIn();
        auto *page = open(QStringLiteral("b1"));

        // The unreadable entry and the one that is no web link are left out; the others stay.
        QTRY_COMPARE(page->shares().size(), 2);
        page->ensureBuilt();
        QCOMPARE(page->sharesCaption()->text(), QStringLiteral("当前有效的分享链接（2）"));
        // 17:00 UTC on the 9th is the 10th in Shanghai.
        QCOMPARE(listedLines(page), (QStringList{QStringLiteral("有效期至 3月10日 · 已匿名"),
                                                 QStringLiteral("有效期至 3月20日 · 含昵称")}));
        QCOMPARE(lineButtons(page, QStringLiteral("复制")).size(), 2);
        QVERIFY(lineButtons(page, QStringLiteral("收回")).first()->props().warning);
        QVERIFY_COMPOSED(page, "share.links");

        // Name shown: the author line appears and the next link carries the name.
        page->hideNameToggle()->props().onChanged(false);
        page->ensureBuilt();
        QVERIFY(page->authorText()->isVisible());
        QCOMPARE(page->authorText()->text(), QStringLiteral("作者：小米"));
        // Counted beforehand, so the checks below can say exactly how many listings the create and
        // the revoke cause, whatever happened earlier.
        const int lists = int(f->server().requestsTo("GET", QStringLiteral("/books/b1/shares")).size());
        press(page->createButton());
        QTRY_VERIFY(f->sawToast(QStringLiteral("链接已复制")));
        const auto posts = f->server().requestsTo("POST", QStringLiteral("/books/b1/shares"));
        QCOMPARE(posts.size(), 1);
        // The choice has to reach the server as a real false; leaving the field out would not
        // pass.
        QCOMPARE(posts.first().json().toObject().value(QLatin1String("hideName")), QJsonValue(false));
        QVERIFY(page->lastLink().has_value());
        QCOMPARE(clipboardText(), *page->lastLink());
        QTRY_COMPARE(page->shares().size(), 3);  // listed again
        // Creating a link costs exactly one more listing, which is how the new link comes to be
        // the third entry.
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/books/b1/shares")).size(), lists + 1);
        page->ensureBuilt();
        QVERIFY(page->linkText()->isVisible());
        QCOMPARE(page->linkText()->text(), *page->lastLink());
        QVERIFY(!page->linkBusy());

        // Copy a listed link.
        lineButtons(page, QStringLiteral("复制")).last()->props().onTap();
        // The last copy button belongs to the last share, so the lines must stand in the same
        // order as the list.
        QCOMPARE(clipboardText(), page->shares().last().url);
        QVERIFY(f->sawToast(QStringLiteral("已复制链接")));

        // Revoke removes that line only, without listing again.
        lineButtons(page, QStringLiteral("收回")).first()->props().onTap();
        QTRY_VERIFY(f->sawToast(QStringLiteral("分享链接已收回")));
        QCOMPARE(f->server().requestsTo("DELETE", QStringLiteral("/shares/s1")).size(), 1);
        QCOMPARE(page->shares().size(), 2);
        // The first line was s1, so its button sends the delete for s1 and s3 moves up to first
        // place; the link made above stays second.
        QCOMPARE(page->shares().first().id, QStringLiteral("s3"));
        QCOMPARE(f->server().requestsTo("GET", QStringLiteral("/books/b1/shares")).size(), lists + 1);
    }

    void linkThatIsNoWebAddressIsRefused()
    {
        f->books()->addFinished(ParentAreaFixture::kChild, QStringLiteral("b1"), 1, QStringLiteral("月亮船"));
        f->startSignedIn();
        // Replaces a single answer to the POST with a record whose address is a local file, so
        // only the address can be the reason for the refusal.
        f->server().once("POST", QStringLiteral("/books/b1/shares"),
                         FakeReply::json(shareRecord(QStringLiteral("s9"), QStringLiteral("file:///etc/passwd"), true,
                                                     QStringLiteral("2026-03-09T08:00:00Z"))));
        // The clipboard is shared by the whole process. A known text is put there first, so that
        // the check below shows the refused address was not copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto *page = open(QStringLiteral("b1"));
        press(page->createButton());
        QTRY_VERIFY(f->sawToast(QStringLiteral("分享链接生成失败，请稍后再试")));
        QCOMPARE(clipboardText(), QStringLiteral("before"));
        QVERIFY(!page->lastLink());
        // A failure must free the button as well, or the link could not be tried again.
        QTRY_VERIFY(!page->linkBusy());
    }
};

PELLORIA_TEST(TestShareScreen)

}  // namespace tst_share_screen

#include "tst_share_screen.moc"
