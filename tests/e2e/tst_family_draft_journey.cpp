// Two devices of one family go on with the same draft on the fake backend:
// the laptop loses its connection while a sentence is heard there and is put
// away, and meanwhile the child on the tablet tells a page that is drawn. Back,
// the laptop's checkpoint is behind the server's: it shows the conflict, and
// the child keeps what was said there as a copy. Both the page and the
// sentence are still there afterwards, on the server and on both shelves.
// Each device's window is saved at every step.
#include "fake_book_server.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "fake_family_controls.h"
#include "journey.h"
#include "scripted_story_ports.h"
#include "task_outcome.h"

#include "app/vellowen_app.h"
#include "data/app_state.h"
#include "test_runner.h"
#include "ui/media_scope.h"

#include <QJsonArray>
#include <QTest>

namespace tst_family_draft_journey {

namespace {

const QString kFamilyChild = QStringLiteral("c1");
const QString kFamilyDraft = QStringLiteral("d1");
const QString kTabletPage = QStringLiteral("小熊在树洞里找到了蜂蜜。");
const QString kLaptopSentence = QStringLiteral("小兔子跳过了小河。");

// The draft's records on the server whose pages or checkpoint hold text.
QStringList serverTexts(const FakeFamilyBackend &family)
{
    QStringList texts;
    for (const QJsonValue &entry : family.books.value(kFamilyChild)) {
        const QJsonObject book = entry.toObject();
        for (const QJsonValue &page : book.value(QLatin1String("pages")).toArray())
            texts << page.toObject().value(QLatin1String("text")).toString();
        const QJsonObject resume = book.value(QLatin1String("draftResume")).toObject();
        if (resume.contains(QLatin1String("pendingText")))
            texts << resume.value(QLatin1String("pendingText")).toString();
    }
    return texts;
}

}  // namespace

class TestFamilyDraftJourney : public QObject
{
    Q_OBJECT

private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void twoDevicesOneDraftNothingLost()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        FakeFamilyBackend family;
        FakeFamilyControls controls(family);
        FakeBookServer books(family);
        family.addChild(kFamilyChild, QStringLiteral("小米"), QStringLiteral("older"), QStringLiteral("🐼"));
        books.addDraft(kFamilyChild, kFamilyDraft, 1, 0);

        // Both devices signed in to the family earlier.
        JourneyDevice tablet(family.baseUrl());
        QVERIFY(runTask(tablet.state->loginWithCode(family.phone, family.smsCode)).ok());
        JourneyDevice laptop(family.baseUrl());
        QVERIFY(runTask(laptop.state->loginWithCode(family.phone, family.smsCode)).ok());
        QVERIFY(controls.waitForAuthenticated(2));
        for (JourneyDevice *device : {&tablet, &laptop}) {
            device->state->markMicCoachDone();
            device->backend->titleList = {QStringLiteral("小熊和小兔")};
        }
        tablet.backend->transcripts = {Transcript(kTabletPage, 0.95)};
        laptop.backend->transcripts = {Transcript(kLaptopSentence, 0.95)};

        tablet.open(QStringLiteral("/child/shelf"));
        laptop.open(QStringLiteral("/child/shelf"), QSize(1440, 900));
        Journey t(QStringLiteral("family-tablet"), clock, [&] { return tablet.root.get(); });
        Journey l(QStringLiteral("family-laptop"), clock, [&] { return laptop.root.get(); });
        t.advance(800);
        JOURNEY_STEP(t, "shelf");
        JOURNEY_STEP(l, "shelf");

        // ---- both open the draft from their shelves, the laptop once the
        // tablet's opening checkpoint is written (two devices writing the
        // same checkpoint in the same instant is not this journey's story)
        JOURNEY_CHECK(t, t.click(QStringLiteral("接着编")));
        JOURNEY_CHECK(t, t.until([&] { return tablet.path() == QStringLiteral("/story/") + kFamilyDraft; }));
        JOURNEY_CHECK(t, t.control(QStringLiteral("开始说话"), 20000));
        JOURNEY_CHECK(t, t.until([&] {
            const BookPtr opened = tablet.state->bookById(kFamilyDraft);
            return opened && !tablet.state->isSyncingDraft(kFamilyDraft) && !opened->draftSyncDirty;
        }));
        JOURNEY_CHECK(l, l.click(QStringLiteral("接着编")));
        JOURNEY_CHECK(l, l.until([&] { return laptop.path() == QStringLiteral("/story/") + kFamilyDraft; }));
        JOURNEY_CHECK(t, t.control(QStringLiteral("开始说话"), 20000));
        JOURNEY_CHECK(l, l.control(QStringLiteral("开始说话"), 20000));
        JOURNEY_STEP(t, "draft open");
        JOURNEY_STEP(l, "draft open");

        // ---- the laptop's connection drops for a while; a sentence is heard there
        const QString laptopResume = QStringLiteral("/drafts/") + kFamilyDraft + QStringLiteral("/resume");
        family.server().setErrorForPath(laptopResume, 503);
        JOURNEY_CHECK(l, l.click(QStringLiteral("开始说话")));
        l.advance(1200);
        JOURNEY_STEP(l, "listening");
        JOURNEY_CHECK(l, l.click(QStringLiteral("说完了")));
        JOURNEY_CHECK(l, l.control(QStringLiteral("对"), 10000));
        JOURNEY_STEP(l, "sentence heard, offline");
        // Its checkpoint's write was refused, not merely sent.
        JOURNEY_CHECK(l, l.until([&] { return !laptop.state->isSyncingDraft(kFamilyDraft); }));
        JOURNEY_CHECK(l, laptop.state->bookById(kFamilyDraft)->draftSyncDirty);
        // The laptop is put away, still offline: it tries again only once it
        // is back, whatever time the tablet takes.
        laptop.root->showMinimized();
        family.server().clearErrorForPath(laptopResume);

        // ---- meanwhile on the tablet a page is told and drawn; the story service keeps it
        JOURNEY_CHECK(t, t.click(QStringLiteral("开始说话")));
        t.advance(1200);
        JOURNEY_STEP(t, "listening");
        JOURNEY_CHECK(t, t.click(QStringLiteral("说完了")));
        JOURNEY_CHECK(t, t.control(QStringLiteral("对"), 10000));
        JOURNEY_STEP(t, "page heard");
        JOURNEY_CHECK(t, t.click(QStringLiteral("对")));
        JOURNEY_CHECK(t, t.until([&] { return tablet.backend->drawingsWaiting() == 1; }));
        t.advance(1000);
        JOURNEY_STEP(t, "drawing");
        tablet.backend->answerDrawing(
            ScriptedStoryBackend::donePage(kFamilyDraft + QStringLiteral("-p2"), kTabletPage));
        books.addPage(kFamilyDraft, kTabletPage);
        JOURNEY_CHECK(t, t.control(QStringLiteral("讲下一页"), 20000));
        JOURNEY_CHECK(t, t.until([&] { return !tablet.state->bookById(kFamilyDraft)->draftSyncDirty; }));
        t.advance(1500);
        JOURNEY_STEP(t, "page drawn");

        // ---- the laptop is back: its sentence is behind the server's
        // progress, and the conflict offers to keep it
        laptop.root->showNormal();
        JOURNEY_CHECK(l, l.control(QStringLiteral("保留我刚才编的"), 20000));
        l.advance(400);
        JOURNEY_STEP(l, "conflict");

        // ---- the laptop keeps its sentence as a copy
        JOURNEY_CHECK(l, l.click(QStringLiteral("保留我刚才编的")));
        JOURNEY_CHECK(l, l.until([&] { return laptop.path() == QStringLiteral("/child/shelf"); }));
        l.advance(800);
        JOURNEY_STEP(l, "copy on the shelf");

        // Nothing lost: the page and the sentence are on the server, the copy
        // on both shelves.
        JOURNEY_CHECK(l, serverTexts(family).contains(kTabletPage));
        JOURNEY_CHECK(l, serverTexts(family).contains(kLaptopSentence));
        QString copyId;
        for (const BookPtr &book : laptop.state->books()) {
            if (book->id != kFamilyDraft && book->pending == kLaptopSentence)
                copyId = book->id;
        }
        JOURNEY_CHECK(l, !copyId.isEmpty());
        JOURNEY_CHECK(l,
                      laptop.state->bookById(kFamilyDraft) && laptop.state->bookById(kFamilyDraft)->pages.size() == 2);

        JOURNEY_CHECK(t, t.click(QStringLiteral("返回，自动保存草稿")));
        JOURNEY_CHECK(t, t.until([&] { return tablet.path() == QStringLiteral("/child/shelf"); }));
        controls.pushEvent({{QStringLiteral("type"), QStringLiteral("books")},
                            {QStringLiteral("childId"), kFamilyChild},
                            {QStringLiteral("origin"), laptop.state->deviceId()}});
        JOURNEY_CHECK(t, t.until([&] { return tablet.state->bookById(copyId) != nullptr; }));
        t.advance(800);
        JOURNEY_STEP(t, "both drafts on the shelf");
        JOURNEY_CHECK(t, tablet.state->bookById(kFamilyDraft)->pages.size() == 2);
    }
};

PELLORIA_TEST(TestFamilyDraftJourney)

}  // namespace tst_family_draft_journey

#include "tst_family_draft_journey.moc"
