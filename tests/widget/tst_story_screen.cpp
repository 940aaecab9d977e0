/*
 * Checks the live story page at two levels. The texts and the plan for the dock are worked out
 * from a session controller alone, so those tests put the controller into a phase and read the
 * result without a window. The other tests place a StoryView over the same kind of scripted
 * session, set a phase and let the view rebuild itself from the controller's change signal. In
 * both, the fixture's draft is filled first, then the controller is made, then the host if there
 * is one, and the phase is set last.
 */
#include "keyboard_walk.h"
#include "render_probe.h"
#include "story_session_fixture.h"
#include "window_composition.h"

#include "screens/story/idea_card.h"
#include "screens/story/story_dock_actions.h"
#include "screens/story/story_labels.h"
#include "screens/story/story_seed_choices.h"
#include "screens/story/story_sheet.h"
#include "screens/story/story_sheet_parts.h"
#include "screens/story/story_view.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/keyboard_navigation.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"
#include "widgets/story_caption.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_dock_status.h"
#include "widgets/story_illustration.h"
#include "widgets/story_prompt_line.h"
#include "widgets/story_stage.h"
#include "widgets/text_block.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tst_story_screen {

namespace {

// A window holding the live story body over a scripted session.
struct ViewHost
{
    // Needs a fixture whose makeController has been called, as it takes the controller out of it.
    // The fixture has to outlive the host, so tests declare it first. The new widgets belong to
    // the window.
    explicit ViewHost(StorySessionFixture &fixture, QSize size = {1280, 800})
    {
        window.resize(size);
        MediaScope::attach(&window)->setSize(QSizeF(size));
        // Attached before the view is made, so that its first build can already reach the app
        // state.
        RootScope::attach(&window)->setAppState(fixture.app.get());
        binding = new AnimationController(&window, 940);
        view = new StoryView(
            {.controller = fixture.controller.get(), .bindingMotion = binding, .onBack = [this] { ++backs; }}, &window);
        view->setGeometry(window.rect());
        // This link is what the tests rely on: they change the session and never tell the view.
        // With the view as receiver, Qt drops the connection when the view goes.
        QObject::connect(fixture.controller.get(), &StorySessionController::changed, view, &StoryView::refresh);
        window.show();
        settle();
    }
    // A build can post events that call for another build, for instance when a new panel is laid
    // out. Three rounds let such a chain run out; a widget read earlier may still be the one of
    // the previous phase.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view->ensureBuilt();
        }
    }
    // Null when the main area shows a picture, the drawing wait or the binding instead of a sheet.
    // Ask again after a change of phase, as the main area may have been replaced.
    StorySheet *sheet() const { return qobject_cast<StorySheet *>(view->mainArea()); }

    QWidget window;
    AnimationController *binding;
    StoryView *view;
    // Counts the calls of onBack, so a test can tell one press from two.
    int backs = 0;
};

}  // namespace

class TestStoryScreen : public QObject
{
    Q_OBJECT
private slots:
    // The switch is static, and the tests for the microphone coach and the idea cards leave it on.
    // Without this the tests after them would run without motion.
    void init() { MediaScope::setPlatformReduceMotion(false); }

    // ------------------------------------------------------------ labels

    void mmssFormat_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        // Seconds are cut off, not rounded: 59.99 s is still 00:59. Minutes do not roll over into
        // hours, so 6000000 ms read 100:00.
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("7.9 s") << 7900 << "00:07";
        QTest::newRow("59.99 s") << 59990 << "00:59";
        QTest::newRow("60 s") << 60000 << "01:00";
        QTest::newRow("75 s") << 75000 << "01:15";
        QTest::newRow("100 min") << 6000000 << "100:00";
    }
    void mmssFormat()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(mmss(std::chrono::milliseconds(ms)), text);
    }

    void stageLabels_data()
    {
        // The number of pages matters as well as the phase: ready has one label at the start and
        // another with seven pages told.
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("label");
        QTest::newRow("ready") << StoryPhase::ready << 0 << "你来讲，我来画";
        QTest::newRow("ready before the wrap page") << StoryPhase::ready << 7 << "故事快讲完了";
        QTest::newRow("ideas") << StoryPhase::ideas << 0 << "选个点子";
        QTest::newRow("listening") << StoryPhase::listening << 0 << "在听";
        QTest::newRow("transcribing") << StoryPhase::transcribing << 0 << "在想";
        QTest::newRow("drawing") << StoryPhase::drawing << 0 << "在画";
        QTest::newRow("failed") << StoryPhase::failed << 0 << "这句话已保存";
        QTest::newRow("network") << StoryPhase::network << 0 << "等待联网";
        QTest::newRow("permission") << StoryPhase::permission << 0 << "麦克风未开启";
        QTest::newRow("completing") << StoryPhase::completing << 4 << "正在做绘本";
    }
    void stageLabels()
    {
        QFETCH(StoryPhase, phase);
        QFETCH(int, pages);
        QFETCH(QString, label);
        StorySessionFixture f;
        f.addPages(pages);
        StorySessionController &c = f.makeController();
        // The prompt passed here is none of the expected labels, so a label that merely repeated
        // the prompt would fail.
        c.set(phase, QStringLiteral("问题"));
        QCOMPARE(stageLabel(c), label);
    }

    void redrawLabelCountsWhatIsLeft_data()
    {
        QTest::addColumn<int>("redraws");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("label");
        // Two redraws are allowed for a page and the label counts down from there: 2 - 0 = 2, then
        // 2 - 1 = 1.
        QTest::newRow("fresh page") << 0 << 0 << "再画一张 · 还有 2 次";
        QTest::newRow("redrawn once") << 1 << 0 << "再画一张 · 还有 1 次";
        // A page taken over from the source book of a new ending.
        QTest::newRow("taken over") << 0 << 2 << "再画一张 · 还有 0 次";
    }
    void redrawLabelCountsWhatIsLeft()
    {
        QFETCH(int, redraws);
        QFETCH(int, prefix);
        QFETCH(QString, label);
        StorySessionFixture f;
        f.addPages(2);
        if (prefix > 0) {
            StoryFork fork;
            // A prefix of two covers both pages of the draft, the last one included. Nothing is
            // left for it although it was never redrawn.
            fork.prefixPages = prefix;
            f.draft->fork = fork;
        }
        // Index 1 is the last of the two pages, the one that becomes current below.
        f.draft->pages[1].redraw = redraws;
        StorySessionController &c = f.makeController();
        c.set(StoryPhase::revealed, QStringLiteral("画好了"));
        // The current page is the last one: reveal it through review and back.
        c.openReview();
        // Opening the review needs the revealed phase and more than one page, which is why the
        // phase is set first and two pages were added.
        c.closeReview();
        c.set(StoryPhase::redrawPrompt, QStringLiteral("你想把哪里画得不一样？"));
        QCOMPARE(stageLabel(c), label);
    }

    // ------------------------------------------------------------ the dock

    void dockPlanPerPhase_data()
    {
        // Each row holds what the dock offers in a phase: the label of the main button, whether it
        // can be pressed, and the labels of the smaller buttons in their order.
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<bool>("younger");
        QTest::addColumn<QString>("main");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("secondary");
        const QStringList none;
        QTest::newRow("ready") << StoryPhase::ready << false << "开始说话" << true << none;
        QTest::newRow("ideas, older") << StoryPhase::ideas << false << "我自己说" << true << none;
        QTest::newRow("ideas, younger") << StoryPhase::ideas << true << "开始说话" << true << none;
        QTest::newRow("listening") << StoryPhase::listening << false << "说完了" << true << none;
        QTest::newRow("transcribing") << StoryPhase::transcribing << false << "正在识别" << false << none;
        QTest::newRow("retry, older") << StoryPhase::retry << false << "再说一次" << true << QStringList{"看看点子"};
        // The younger group finds the ideas on the panel itself, so the dock does not offer them a
        // second time.
        QTest::newRow("retry, younger: ideas on the panel") << StoryPhase::retry << true << "再说一次" << true << none;
        QTest::newRow("confirming") << StoryPhase::confirming << false << "对" << true << QStringList{"重说"};
        QTest::newRow("drawing") << StoryPhase::drawing << false << "正在画" << false << none;
        QTest::newRow("failed") << StoryPhase::failed << false << "再画一次" << true << none;
        // Here the draft keeps no unfinished sentence. With one the main button reads differently,
        // which networkLabelFollowsTheKeptStep checks.
        QTest::newRow("network, nothing pending")
            << StoryPhase::network << false << "接着讲" << true << QStringList{"回首页"};
        QTest::newRow("safe") << StoryPhase::safe << false << "说个新点子" << true << QStringList{"看看点子"};
        QTest::newRow("permission") << StoryPhase::permission << false << "请家长帮忙" << true << QStringList{"回首页"};
        QTest::newRow("review") << StoryPhase::review << false << "回到这一页" << true << none;
        QTest::newRow("naming") << StoryPhase::naming << false << "我自己说书名" << true << none;
        QTest::newRow("namingVoice") << StoryPhase::namingVoice << false << "说完了" << true << none;
        QTest::newRow("completing") << StoryPhase::completing << false << "正在做绘本" << false << none;
    }
    void dockPlanPerPhase()
    {
        QFETCH(StoryPhase, phase);
        QFETCH(bool, younger);
        QFETCH(QString, main);
        QFETCH(bool, enabled);
        QFETCH(QStringList, secondary);
        StorySessionFixture f(younger ? AgeBucket::younger : AgeBucket::older);
        f.coachDone();
        StorySessionController &c = f.makeController();
        c.set(phase, QStringLiteral("问题"));
        // The plan is plain data made from the session, so the dock's choice can be checked
        // without a single widget.
        const auto plan = StoryDockActions::planFor(&c, false, false, nullptr);
        QCOMPARE(plan.mainLabel, main);
        // A button is disabled by leaving its action empty; there is no flag beside it that could
        // disagree.
        QCOMPARE(bool(plan.mainAction), enabled);
        QStringList labels;
        for (const auto &entry : plan.secondary)
            labels << entry.label;
        QCOMPARE(labels, secondary);
        // Only the spoken title has a way back to the list of titles.
        QCOMPARE(plan.namingBack, phase == StoryPhase::namingVoice);
    }

    void revealedDockOffersWhatThePageAllows()
    {
        StorySessionFixture f(AgeBucket::older);
        f.coachDone();
        f.addPages(1);
        StorySessionController &c = f.makeController();
        c.previewResume();
        c.set(StoryPhase::revealed, QStringLiteral("画好了"));
        c.openReview();  // not possible with one page
        // The refused review leaves the phase untouched, so the plan below is still the one of a
        // revealed page.
        QCOMPARE(c.phase(), StoryPhase::revealed);
        auto plan = StoryDockActions::planFor(&c, false, false, nullptr);
        QCOMPARE(plan.mainLabel, QStringLiteral("讲下一页"));
        QVERIFY(!plan.review);

        // The page is added while the controller is already running. The same call now offers the
        // review, as the plan is worked out from the draft each time and nothing is kept between
        // calls.
        f.addPages(1);
        plan = StoryDockActions::planFor(&c, false, false, nullptr);
        QVERIFY(plan.review);

        // A page taken over from the source of a new ending is never redrawn.
        StoryFork fork;
        // Larger than the two pages there are, so whichever page is current counts as taken over.
        fork.prefixPages = 5;
        f.draft->fork = fork;
        plan = StoryDockActions::planFor(&c, false, false, nullptr);
        for (const auto &entry : plan.secondary)
            QVERIFY(entry.label != QStringLiteral("再画一张"));
    }

    void redrawPromptByAge()
    {
        // The older group is asked what to change and may also skip that, hence one smaller
        // button. The younger group redraws at once with the main button and gets no second
        // choice.
        for (const bool younger : {true, false}) {
            StorySessionFixture f(younger ? AgeBucket::younger : AgeBucket::older);
            f.addPages(1);
            StorySessionController &c = f.makeController();
            c.set(StoryPhase::revealed, QString());
            c.openReview();
            c.closeReview();  // the last page becomes the current page
            c.set(StoryPhase::redrawPrompt, QString());
            const auto plan = StoryDockActions::planFor(&c, false, false, nullptr);
            QCOMPARE(plan.mainLabel, younger ? QStringLiteral("直接重画") : QStringLiteral("说说怎么改"));
            QCOMPARE(plan.secondary.size(), younger ? 0 : 1);
        }
    }

    void heldMainButtonAndStoppedEditing()
    {
        StorySessionFixture f;
        f.coachDone();
        StorySessionController &c = f.makeController();
        c.set(StoryPhase::permission, QString());
        // Shows that the main button works in this phase first, so that its loss below can come
        // only from the changed draft.
        QVERIFY(StoryDockActions::planFor(&c, false, false, nullptr).mainAction);
        // A draft moved on elsewhere takes no edits: nothing is offered that
        // the session would refuse.
        f.draft->draftSyncRevision = -1;
        // The phase is the same as before; the revision alone empties the plan, main action
        // included.
        const auto plan = StoryDockActions::planFor(&c, false, false, nullptr);
        QVERIFY(!plan.mainAction);
        QVERIFY(plan.secondary.isEmpty());
        QVERIFY(!plan.naming);
    }

    void namingButtonOnlyWhenTheStoryMayFinish()
    {
        StorySessionFixture f;
        f.coachDone();
        // Four pages are enough for the story to be named. The wait for speech then hides the
        // button again with the page count unchanged, so both conditions are needed.
        f.addPages(4);
        StorySessionController &c = f.makeController();
        c.set(StoryPhase::ready, QString());
        QVERIFY(showNamingAction(c));
        QVERIFY(StoryDockActions::planFor(&c, false, false, nullptr).naming);
        c.set(StoryPhase::listening, QString());
        QVERIFY(!showNamingAction(c));
    }

    void networkLabelFollowsTheKeptStep()
    {
        StorySessionFixture f;
        StorySessionController &c = f.makeController();
        // The sentence that was heard but not yet drawn. It turns the offer from going on with the
        // story into drawing again.
        f.draft->pending = QStringLiteral("小熊去散步。");
        c.set(StoryPhase::network, QString());
        QCOMPARE(StoryDockActions::planFor(&c, false, false, nullptr).mainLabel, QStringLiteral("再画一次"));
        // The label comes from the sentence kept in the draft, not from a retry the controller
        // holds; the draft alone is enough to decide it.
        QVERIFY(!c.hasRetryAction());
    }

    void micCoachPulsesOncePerActivation()
    {
        QWidget window;
        window.resize(400, 200);
        // Made without a parent, because it is handed to the coach as its child.
        auto *button = new KidButton({.label = QStringLiteral("开始说话"), .onTap = [] {}});
        auto *coach = new MicCoach({.active = false, .child = button}, &window);
        window.show();
        // The coach starts inactive, so the change to active below is what sets off the pulse and
        // not its creation.
        QVERIFY(!coach->pulsed());
        coach->setProps({.active = true, .child = button});
        coach->ensureBuilt();
        QVERIFY(coach->pulsed());
        QVERIFY(coach->pulse()->isAnimating());
        // The hint goes on the button itself, where a screen reader meets it, and is taken off
        // again when the coach ends.
        QCOMPARE(button->accessibleDescription(), MicCoach::kHint);
        coach->setProps({.active = true, .child = button});
        coach->setProps({.active = false, .child = button});
        coach->ensureBuilt();
        // Turning inactive clears the mark, so that a later activation pulses anew.
        QVERIFY(!coach->pulsed());
        QVERIFY(button->accessibleDescription().isEmpty());
        MediaScope::setPlatformReduceMotion(true);
        coach->setProps({.active = true, .child = button});
        QVERIFY(coach->pulsed());
        // Under reduce motion the activation is still recorded, but the button does not grow.
        QCOMPARE(coach->swell(), 0.0);
    }

    void confirmLineCountsWholeSeconds_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("text");
        // Seconds are rounded up, so a count never reads 0 while time is left: 3200 ms give 4. The
        // result is held between 0 and 9, so -500 ms give 0 and 30000 ms give 9.
        QTest::newRow("4 s") << 4000 << "说「对」就画，说「不对」就重说 · 4 秒后开始画";
        QTest::newRow("3.2 s") << 3200 << "说「对」就画，说「不对」就重说 · 4 秒后开始画";
        QTest::newRow("past") << -500 << "说「对」就画，说「不对」就重说 · 0 秒后开始画";
        QTest::newRow("never above 9") << 30000 << "说「对」就画，说「不对」就重说 · 9 秒后开始画";
        QTest::newRow("no deadline") << INT_MIN << "可以直接说「对」或「不对」";
    }
    void confirmLineCountsWholeSeconds()
    {
        QFETCH(int, left);
        QFETCH(QString, text);
        // The data column is a plain int and cannot be empty, so INT_MIN stands for no deadline
        // and becomes nullopt here.
        QCOMPARE(ConfirmListen::textFor(left == INT_MIN ? std::nullopt : std::optional<qint64>(left)), text);
    }

    // ------------------------------------------------------------ the body

    void viewPerPhase_data()
    {
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<int>("pages");
        // Passed as int, which Qt Test can store and print without the enum being registered as a
        // metatype.
        QTest::addColumn<int>("main");  // StoryView::MainKind
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("pageLabel");
        const int sheet = int(StoryView::MainKind::sheet);
        const int page = int(StoryView::MainKind::page);
        const int drawing = int(StoryView::MainKind::drawing);
        const int binding = int(StoryView::MainKind::binding);
        // The page label names the page being told, one more than those in the draft. Revealed and
        // review name the page on show instead: with two pages ready gives 3, revealed 2 and
        // review 1.
        QTest::newRow("ready, fresh: seeds") << StoryPhase::ready << 0 << sheet << "seeds"
                                             << "第 1 页";
        QTest::newRow("ready, later: last picture") << StoryPhase::ready << 2 << page << ""
                                                    << "第 3 页";
        QTest::newRow("ideas") << StoryPhase::ideas << 1 << sheet << "ideas"
                               << "第 2 页";
        QTest::newRow("listening") << StoryPhase::listening << 1 << sheet << "listening"
                                   << "第 2 页";
        QTest::newRow("transcribing") << StoryPhase::transcribing << 1 << sheet << "transcribing"
                                      << "第 2 页";
        QTest::newRow("retry") << StoryPhase::retry << 1 << sheet << "guide"
                               << "第 2 页";
        QTest::newRow("confirming") << StoryPhase::confirming << 1 << sheet << "confirming"
                                    << "第 2 页";
        QTest::newRow("drawing") << StoryPhase::drawing << 1 << drawing << ""
                                 << "第 2 页";
        QTest::newRow("failed") << StoryPhase::failed << 1 << sheet << "failed"
                                << "第 2 页";
        QTest::newRow("network") << StoryPhase::network << 1 << sheet << "failed"
                                 << "第 2 页";
        QTest::newRow("safe") << StoryPhase::safe << 1 << sheet << "guide"
                              << "第 2 页";
        QTest::newRow("permission") << StoryPhase::permission << 1 << sheet << "guide"
                                    << "第 2 页";
        QTest::newRow("revealed: the page on show") << StoryPhase::revealed << 2 << page << ""
                                                    << "第 2 页";
        QTest::newRow("review") << StoryPhase::review << 2 << page << ""
                                << "第 1 页";
        QTest::newRow("naming") << StoryPhase::naming << 4 << sheet << "titles"
                                << "第 5 页";
        QTest::newRow("completing") << StoryPhase::completing << 4 << binding << ""
                                    << "第 5 页";
    }
    void viewPerPhase()
    {
        QFETCH(StoryPhase, phase);
        QFETCH(int, pages);
        QFETCH(int, main);
        QFETCH(QString, content);
        QFETCH(QString, pageLabel);
        StorySessionFixture f(AgeBucket::older);
        f.coachDone();
        f.addPages(pages);
        // The naming phase shows titles that come from the backend, so the scripted one needs some
        // before the phase is set.
        f.backend.titleList = {QStringLiteral("月亮船"), QStringLiteral("小熊的夜晚")};
        StorySessionController &c = f.makeController();
        ViewHost host(f);
        // Set after the view is up, so the row tests the step from one phase into another and not
        // merely a first build.
        c.set(phase, QStringLiteral("接下来发生了什么？"));
        host.settle();
        QCOMPARE(int(host.view->mainKind()), main);
        // Rows whose main area is not a sheet leave the content empty; sheet() would be null for
        // them.
        if (!content.isEmpty()) {
            QVERIFY(host.sheet());
            QCOMPARE(host.sheet()->contentKind(), content);
        }
        QCOMPARE(host.view->pageLabel(), pageLabel);
        // Every phase has a back button and a main button in the dock.
        QVERIFY(host.view->backButton()->isVisible());
        QVERIFY(host.view->actions()->mainButton()->isVisible());
        QVERIFY(Semantics::find(&host.window, QStringLiteral("返回，自动保存草稿")));
        // The prompt line says the guide's line on tablets.
        QVERIFY(host.view->promptLine()->isVisible());
        QCOMPARE(host.view->promptLine()->props().text, QStringLiteral("接下来发生了什么？"));
        // Calls the handler directly, which tests the wiring to onBack by itself; the key press at
        // the end adds the second count.
        host.view->backButton()->props().onTap();
        QCOMPARE(host.backs, 1);

        // The whole window as the child sees it, and the same by keyboard:
        // every control shows, Tab reaches each, Escape is the back button.
        // Let the buttons' faces settle (they ease into their enabled look).
        f.clock->advance(400);
        host.settle();
        // The 400 ms must not have moved the session on, or the picture below would be stored
        // under the name of another phase.
        QCOMPARE(c.phase(), phase);
        // The dock grows with what it holds: nothing of it is scrolled away.
        auto *dockScroll = host.view->stage()->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(dockScroll);
        // A scroll bar would mean that the dock was given less height than its buttons need.
        QVERIFY(!dockScroll->verticalScrollBar()->isVisible());
        QString name = QString::fromUtf8(QTest::currentDataTag());
        // Row names are written for people and hold commas and colons. Each run of such characters
        // becomes one hyphen: "ready, fresh: seeds" gives ready-fresh-seeds.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.phase.") + name);
        QVERIFY_KEYBOARD(&host.window);
        QTest::keyClick(&host.window, Qt::Key_Escape);
        QCOMPARE(host.backs, 2);
    }

    // The prompt line is a short pill in a wide row: the keyboard's ring goes
    // round the pill, not across the caption above and the row's empty ends.
    void theKeyboardRingHugsThePromptLine()
    {
        StorySessionFixture f(AgeBucket::older);
        f.coachDone();
        f.addPages(1);
        StorySessionController &c = f.makeController();
        ViewHost host(f);
        c.set(StoryPhase::revealed, QStringLiteral("画好了！"));
        host.settle();
        StoryPromptLine *line = host.view->promptLine();
        // Walks there by Tab instead of setting the focus, because the ring belongs to keyboard
        // use. The limit of 20 keeps a line that cannot be reached from hanging the test; the
        // comparison below then fails.
        for (int i = 0; i < 20 && QApplication::focusWidget() != line; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &host.window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), line);
        QWidget *ring = KeyboardNavigation::focusRing(&host.window);
        QVERIFY(ring);
        const QRect around = ring->geometry();
        // Row and words are mapped into the window, so they can be compared with the ring's
        // geometry.
        const QRect row(line->mapTo(&host.window, QPoint()), line->size());
        auto *text = line->findChild<TextBlock *>();
        QVERIFY(text);
        const QRect words(text->mapTo(&host.window, QPoint()), text->size());
        QVERIFY2(around.contains(words), "the ring goes round the words");
        // Containing the words is not enough, as a ring round the whole row does that too. Less
        // than half the row's width tells the two apart.
        QVERIFY2(around.width() < row.width() / 2,
                 qPrintable(QStringLiteral("ring %1 wide, row %2").arg(around.width()).arg(row.width())));
        // A new line of another length moves the ring with it.
        c.set(StoryPhase::revealed, QStringLiteral("画好了！这张画你喜欢吗？要不要再听一遍我讲的故事？"));
        host.settle();
        QVERIFY(KeyboardNavigation::focusRing(&host.window));
        // The ring is looked up anew, not read through the earlier pointer, since the longer line
        // may have brought a new one.
        const QRect wider = KeyboardNavigation::focusRing(&host.window)->geometry();
        QVERIFY(wider.width() > around.width());
        QVERIFY(wider.contains(QRect(text->mapTo(&host.window, QPoint()), text->size())));
    }

    void listeningPanelShowsLevelsTimeAndSilence()
    {
        StorySessionFixture f;
        f.coachDone();
        StorySessionController &c = f.makeController();
        ViewHost host(f);
        c.set(StoryPhase::listening, QString());
        // Feeds the recorder a few loud samples, so the panel is built with sound coming in.
        for (int i = 0; i < 5; ++i)
            f.recorder.level(0.8);
        host.settle();
        StorySheet *sheet = host.sheet();
        QVERIFY(sheet && sheet->waveBars());
        QCOMPARE(sheet->headline()->text(), QStringLiteral("在听"));
        // The clock has not been advanced, so no time has passed and there has been no silence to
        // hint at.
        QCOMPARE(sheet->elapsed()->text(), QStringLiteral("00:00"));
        QCOMPARE(sheet->silenceHint()->opacityNow(), 0.0);
        // Guards against bars that keep a small fixed size: they have to take up more than 70
        // percent of the sheet.
        QVERIFY(sheet->waveBars()->width() > 0.7 * sheet->width());
    }

    void seedCardsForEachAge()
    {
        for (const bool younger : {true, false}) {
            StorySessionFixture f(younger ? AgeBucket::younger : AgeBucket::older);
            f.coachDone();
            StorySessionController &c = f.makeController();
            ViewHost host(f);
            c.set(StoryPhase::ready, QString());
            host.settle();
            StorySeedChoices *seeds = host.sheet()->seedChoices();
            QVERIFY(seeds);
            // The younger group sees two cards and turns through the others with a button. The
            // older group sees all five at once and needs no button.
            QCOMPARE(seeds->cards().size(), younger ? 2 : 5);
            QCOMPARE(seeds->rotateButton()->isVisible(), younger);
            if (younger) {
                // Remembered before the turn. The second card has to come first afterwards, which
                // shows that the choice moves on by one card and not by a whole pair.
                const QString second = seeds->cards()[1]->props().seed.name();
                seeds->rotateButton()->props().onTap();
                host.settle();
                QCOMPARE(seeds->cards()[0]->props().seed.name(), second);
            } else {
                // Three in the first row, two in the second.
                QCOMPARE(seeds->cards()[0]->y(), seeds->cards()[2]->y());
                QVERIFY(seeds->cards()[3]->y() > seeds->cards()[0]->y());
            }
        }
    }

    void ideaCardsLiftTheOneBeingRead()
    {
        StorySessionFixture f(AgeBucket::younger);
        f.coachDone();
        f.addPages(1);
        StorySessionController &c = f.makeController();
        ViewHost host(f);
        c.set(StoryPhase::ideas, QString());
        host.settle();
        StoryChoices *choices = host.sheet()->choices();
        QVERIFY(choices);
        // The younger group gets the large cards with pictures; the headline below asks for a tap
        // on one.
        QVERIFY(choices->props().large);
        QVERIFY(choices->cards().size() >= 2);
        QCOMPARE(choices->headline()->text(), QStringLiteral("点一张图"));
        // Reading aloud: set as the session does while it reads the cards.
        auto props = choices->props();
        // The card is picked by its text and not by its index, so the text has to match an item
        // exactly.
        props.highlighted = props.items.first().text;
        choices->setProps(props);
        choices->ensureBuilt();
        // Switched on before the values are read. The card is then at its final lift without the
        // clock being advanced, and the others neither tilt nor move.
        MediaScope::setPlatformReduceMotion(true);
        QCOMPARE(choices->cards()[0]->lift(), 1.0);
        QCOMPARE(choices->cards()[1]->opacityNow(), 0.55);
        QCOMPARE(choices->cards()[1]->rotationNow(), 0.0);
    }

    void emptyIdeasInviteTheMicrophone()
    {
        StorySessionFixture f(AgeBucket::older);
        f.coachDone();
        f.addPages(1);
        // Clears the ideas kept with the page, but the controller may still have cards from
        // elsewhere. The test therefore asks the controller and expects the panel that fits: the
        // invitation without cards, the cards otherwise.
        f.draft->pages[0].nextIdeas.clear();
        StorySessionController &c = f.makeController();
        ViewHost host(f);
        c.set(StoryPhase::ideas, QString());
        host.settle();
        if (c.ideaCards().isEmpty())
            QCOMPARE(host.sheet()->contentKind(), QStringLiteral("noideas"));
        else
            QCOMPARE(host.sheet()->contentKind(), QStringLiteral("ideas"));
    }

    void keptTitleAfterAFailedCompletion()
    {
        StorySessionFixture f;
        f.addPages(4);
        // A title already chosen but not yet bound into a book. With it the naming phase offers to
        // try again instead of showing the list of titles, so the child need not choose twice.
        f.draft->pendingTitle = QStringLiteral("月亮船");
        StorySessionController &c = f.makeController();
        ViewHost host(f);
        c.set(StoryPhase::naming, QString());
        host.settle();
        QCOMPARE(host.sheet()->contentKind(), QStringLiteral("kept"));
        QCOMPARE(host.sheet()->headline()->text(), QStringLiteral("书名还在"));
        QCOMPARE(host.view->actions()->mainButton()->props().label, QStringLiteral("再试一次"));
    }

    void phoneRevealLeavesRoomToTheCaption()
    {
        StorySessionFixture f;
        f.coachDone();
        f.addPages(1);
        StorySessionController &c = f.makeController();
        // On a narrow upright screen the caption needs the height, so the prompt line gives way;
        // the view itself stays the same as on a tablet.
        ViewHost host(f, {390, 844});
        c.set(StoryPhase::revealed, QStringLiteral("画好了！"));
        host.settle();
        QVERIFY(host.view->caption()->isVisible());
        QVERIFY(!host.view->promptLine()->isVisible());
        // The replay moves into the menu.
        StoryDockMenu *menu = host.view->actions()->menu();
        QVERIFY(menu);
        // With the prompt line hidden, the menu has to offer the replay, and it comes last, after
        // the actions for the page.
        QCOMPARE(menu->props().items.last().label, QStringLiteral("重听灯灯的话"));
    }
};

PELLORIA_TEST(TestStoryScreen)

}  // namespace tst_story_screen

#include "tst_story_screen.moc"
