// The story controller's core: the guide's mood, the page limits, and the
// one transition operation with the draft step it persists.
#include "story/story_controller.h"
#include "story/story_narration.h"

#include "story_session_fixture.h"
#include "test_runner.h"

#include <QSignalSpy>
#include <QTest>

// Checks the story controller by arranging a draft in the fixture, building the controller from it
// and driving it mostly through set(phase, prompt). Derived values such as mood, page limits and
// page number are read from the controller, while the effects of set() are also read from the
// draft, the application state and the recorded changes. Functions ending in _data supply rows,
// and the function of the same name without the suffix runs once per row. The metatype declaration
// lets an optional draft step serve as a column type there.
Q_DECLARE_METATYPE(std::optional<DraftStep>)

namespace tst_story_controller {

class TestStoryController : public QObject
{
    Q_OBJECT

private slots:
    void moodFollowsPhase_data()
    {
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<Mood>("mood");
        QTest::newRow("ready") << StoryPhase::ready << Mood::ask;
        QTest::newRow("review") << StoryPhase::review << Mood::ask;
        QTest::newRow("listening") << StoryPhase::listening << Mood::listen;
        QTest::newRow("namingVoice") << StoryPhase::namingVoice << Mood::listen;
        QTest::newRow("moderating") << StoryPhase::moderating << Mood::think;
        QTest::newRow("completing") << StoryPhase::completing << Mood::think;
        QTest::newRow("permission") << StoryPhase::permission << Mood::retry;
        QTest::newRow("network") << StoryPhase::network << Mood::retry;
        QTest::newRow("revealed") << StoryPhase::revealed << Mood::surprise;
        QTest::newRow("naming") << StoryPhase::naming << Mood::cheer;
    }

    void moodFollowsPhase()
    {
        QFETCH(StoryPhase, phase);
        QFETCH(Mood, mood);
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(phase, QString());
        QCOMPARE(c.mood(), mood);
    }

    // A normal book can finish from 4 pages and has its wrap page next at 7; a mini book can
    // finish at 2 and has the wrap page next already at 1. A plain book of 4 pages is finishable
    // but not ready to name, while with an ending fork of 3 the fourth page makes both true.
    void pageLimits_data()
    {
        QTest::addColumn<bool>("mini");
        QTest::addColumn<int>("forkPrefix");  // -1: no fork; else an ending fork
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("canFinish");
        QTest::addColumn<bool>("readyToName");
        QTest::addColumn<bool>("wrapNext");
        QTest::newRow("normal, 3 pages") << false << -1 << 3 << false << false << false;
        QTest::newRow("normal, 4 pages") << false << -1 << 4 << true << false << false;
        QTest::newRow("normal, 7 pages") << false << -1 << 7 << true << false << true;
        QTest::newRow("mini, 1 page") << true << -1 << 1 << false << false << true;
        QTest::newRow("mini, 2 pages") << true << -1 << 2 << true << true << true;
        QTest::newRow("ending fork of 3, 3 pages") << false << 3 << 3 << false << false << false;
        QTest::newRow("ending fork of 3, 4 pages") << false << 3 << 4 << true << true << false;
    }

    void pageLimits()
    {
        QFETCH(bool, mini);
        QFETCH(int, forkPrefix);
        QFETCH(int, pages);
        StorySessionFixture f(AgeBucket::older, mini);
        if (forkPrefix >= 0)
            f.draft->fork = StoryFork{QStringLiteral("b1"), QStringLiteral("月亮船"), QString(), ForkMode::ending,
                                      forkPrefix};
        f.addPages(pages);
        auto &c = f.makeController();
        QTEST(c.canFinish(), "canFinish");
        QTEST(c.readyToName(), "readyToName");
        QTEST(c.isWrapPageNext(), "wrapNext");
    }

    // A fork prefix of 3 covers indexes 0 to 2. Index 2 is therefore the last page taken over and
    // is refused, while index 3 is the first new page.
    void takenOverPagesCannotBeRedrawn()
    {
        StorySessionFixture f;
        f.draft->fork = StoryFork{QStringLiteral("b1"), QStringLiteral("月亮船"), QString(), ForkMode::ending, 3};
        f.addPages(4);
        auto &c = f.makeController();
        QVERIFY(!c.mayRedraw(f.draft->pages.at(2)));
        QVERIFY(c.mayRedraw(f.draft->pages.at(3)));
        // The fork and the redraw count are separate conditions: the same page that was allowed
        // above is refused once its count is 2.
        f.draft->pages[3].redraw = 2;
        QVERIFY(!c.mayRedraw(f.draft->pages.at(3)));
    }

    // With 2 pages in the draft the number is 3 while the next page is still to come, but 2 in
    // revealed and redrawPrompt, where the last page is on show.
    void pageNumberCountsThePageOnShow()
    {
        StorySessionFixture f;
        f.addPages(2);
        auto &c = f.makeController();
        QCOMPARE(c.pageNumber(), 3);
        c.set(StoryPhase::revealed, QString());
        QCOMPARE(c.pageNumber(), 2);
        c.set(StoryPhase::redrawPrompt, QString());
        QCOMPARE(c.pageNumber(), 2);
    }

    // An empty step in a row means that set() leaves the stored step as it was, as confirming and
    // network do. Names need not match: redrawPrompt is stored as DraftStep::redraw.
    void setWritesTheDraftStep_data()
    {
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<std::optional<DraftStep>>("step");
        QTest::newRow("ready") << StoryPhase::ready << std::optional(DraftStep::ready);
        QTest::newRow("ideas") << StoryPhase::ideas << std::optional(DraftStep::ideas);
        QTest::newRow("drawing") << StoryPhase::drawing << std::optional(DraftStep::drawing);
        QTest::newRow("revealed") << StoryPhase::revealed << std::optional(DraftStep::revealed);
        QTest::newRow("redrawPrompt") << StoryPhase::redrawPrompt << std::optional(DraftStep::redraw);
        QTest::newRow("review") << StoryPhase::review << std::optional(DraftStep::review);
        QTest::newRow("naming") << StoryPhase::naming << std::optional(DraftStep::naming);
        QTest::newRow("safe") << StoryPhase::safe << std::optional(DraftStep::safe);
        QTest::newRow("confirming keeps it") << StoryPhase::confirming << std::optional<DraftStep>();
        QTest::newRow("network keeps it") << StoryPhase::network << std::optional<DraftStep>();
    }

    void setWritesTheDraftStep()
    {
        QFETCH(StoryPhase, phase);
        QFETCH(std::optional<DraftStep>, step);
        StorySessionFixture f;
        auto &c = f.makeController();
        // Start from no step at all: a step equal to the row's would not be persisted again, and
        // one left over would hide that nothing was written.
        f.draft->draftStep.reset();
        // Moves the clock past the draft's earlier stamp; without this a new stamp could equal the
        // old one and go unnoticed.
        f.clock->advance(1000);
        const QDateTime before = f.draft->updated;
        QSignalSpy appChanges(f.app.get(), &AppState::notified);
        c.set(phase, QStringLiteral("行"));
        QCOMPARE(f.draft->draftStep, step);
        // Persisting stamps the draft and notifies the application state.
        QCOMPARE(f.draft->updated != before, step.has_value());
        QCOMPARE(appChanges.isEmpty(), !step.has_value());
        QCOMPARE(c.phase(), phase);
        QCOMPARE(c.prompt(), QStringLiteral("行"));
        QCOMPARE(f.changes->size(), 1);
    }

    // The second set() brings a new prompt but the same phase. The stored step is already ideas,
    // so the application state hears nothing.
    void sameStepIsNotPersistedAgain()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::ideas, QString());
        QSignalSpy appChanges(f.app.get(), &AppState::notified);
        c.set(StoryPhase::ideas, QStringLiteral("再来"));
        QVERIFY(appChanges.isEmpty());
    }

    void setClearsHintAndRestoredReveal()
    {
        StorySessionFixture f;
        f.addPages(1);
        f.draft->draftStep = DraftStep::revealed;
        auto &c = f.makeController();
        c.begin(true);
        QVERIFY(c.revealRestored());
        c.replayPrompt();
        // Passing the current prompt back changes only the phase; after the replay that follows,
        // now in listening, a hint is present.
        c.set(StoryPhase::listening, c.prompt());
        c.replayPrompt();
        // The hint must exist before the last set(), or its absence afterwards would prove
        // nothing.
        QVERIFY(c.hint().has_value());
        c.set(StoryPhase::ready, QStringLiteral("问题"));
        QVERIFY(!c.hint().has_value());
        QVERIFY(!c.revealRestored());
    }

    // The run is allowed in moderating and drawing, so moving between these two keeps it. Failed
    // is not among them, and set() ends the run at once, with no clock tick needed.
    void enteringAQuietPhaseStopsFillers()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.set(StoryPhase::drawing, QString());
        c.narration().startFillers({}, StoryNarration::kDrawLoop, {StoryPhase::moderating, StoryPhase::drawing});
        c.set(StoryPhase::moderating, QString());
        QVERIFY(c.narration().hasFillers());
        c.set(StoryPhase::failed, QString());
        QVERIFY(!c.narration().hasFillers());
    }

    // The revision changes beneath a live controller and no other call follows, so the answer has
    // to come from the draft as it is now.
    void editingStopsWithAMovedOnDraft()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        QVERIFY(!c.editingStopped());
        f.draft->draftSyncRevision = -1;
        QVERIFY(c.editingStopped());
    }

    // Calls after dispose() are allowed but record no change. The single narrator stop is counted
    // over the whole sequence, so a late call must not stop it again.
    void neverNotifiesAfterDispose()
    {
        StorySessionFixture f;
        auto &c = f.makeController();
        c.dispose();
        c.set(StoryPhase::ideas, QString());
        c.replayPrompt();
        QVERIFY(f.changes->isEmpty());
        QCOMPARE(f.narrator.stops, 1);
    }

    void seedOffsetFollowsTheTheme_data()
    {
        QTest::addColumn<StoryTheme>("theme");
        QTest::addColumn<int>("offset");
        QTest::newRow("bedtime") << StoryTheme::bedtime << 0;
        QTest::newRow("fireflies") << StoryTheme::fireflies << 1;
        QTest::newRow("clouds") << StoryTheme::clouds << 2;
        QTest::newRow("hangar") << StoryTheme::hangar << 0;
    }

    void seedOffsetFollowsTheTheme()
    {
        QFETCH(StoryTheme, theme);
        StorySessionFixture f;
        // Finishes the theme change before the controller is built, so the starting offset is
        // taken with the new theme in place.
        runTask(f.app->setStoryTheme(theme));
        QTEST(f.makeController().seedOffset(), "offset");
    }
};

PELLORIA_TEST(TestStoryController)

}  // namespace tst_story_controller

#include "tst_story_controller.moc"
