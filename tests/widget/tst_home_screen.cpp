// The child home screen in demonstration mode: its variants and what each
// offers, the limit latch, one operation at a time, the child picker, the
// theme picker with its art styles, the recent books and the shortcuts, each
// state composed in the whole window.
#include "screens/child/home_screen.h"

#include "app_fixture.h"
#include "screen_window.h"
#include "screens/child/home_parts.h"
#include "screens/child/theme_picker.h"
#include "story/services.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "ui/frame_ticker.h"
#include "ui/kid_toast.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"
#include "widgets/guide_bubble.h"
#include "widgets/kid_button.h"
#include "widgets/kid_modal.h"
#include "widgets/mascot.h"
#include "widgets/round_button.h"
#include "window_composition.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tst_home_screen {

namespace {

// Gives queued work several rounds, so that a tap whose handler runs as a task can finish and the
// rebuild it asks for can follow. Animations need more than this: they move only when a test
// advances the fixture's clock.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

using Facts = HomeScreen::VariantFacts;

}  // namespace

// prepare() signs in a demonstration family, a test then arranges books, usage or children
// directly on the state, and show() builds the home screen from that. Changes made after show()
// reach the widgets only after rebuilt() or settle(), and dialogs open and close only as the clock
// is advanced.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_app;
    // Borrowed from m_app and valid only as long as it is; cleanup() sets it back to null.
    AppState *m_state = nullptr;
    // Built on the state and lent to the window, so it stands between the two in both the order of
    // creation and the order of destruction.
    std::unique_ptr<Services> m_services;
    std::unique_ptr<ScreenWindow> m_window;
    QString m_childId;

    // The demonstration family signed in with one child, 小米, at home.
    void prepare(QSize size = QSize(1280, 810), ReleaseConfig config = ReleaseConfig::defaults())
    {
        m_app = std::make_unique<AppFixture>(AppFixture::Options{.demonstration = true, .config = std::move(config)});
        // Everything below works through this pointer, so it has to be set before the sign-in, the
        // child and the services.
        m_state = m_app->state.get();
        QVERIFY(m_app->load());
        QVERIFY(runTask(m_state->login(QStringLiteral("13800000000"))).ok());
        // The id is kept because books and usage are filed under a child, and tests that add a
        // second child still need to name the first.
        m_childId = m_state->addChild(QStringLiteral("小米"), AgeBucket::younger, QStringLiteral("🐰")).id;
        m_services = std::make_unique<Services>(m_state);
        m_window = std::make_unique<ScreenWindow>(m_state,
                                                  ScreenWindow::Options{.initial = QStringLiteral("/child/home"),
                                                                        .size = size,
                                                                        .services = m_services.get()});
    }

    HomeScreen *show() { return m_window->show(new HomeScreen(m_window->host())); }

    // Puts a book straight into the state without going through a story. An empty child means the
    // one from prepare(); minutesAgo sets how long ago it was last changed, so 30 gives a time
    // 1800 s back.
    BookPtr addBook(const QString &title, BookLifecycle life, int minutesAgo, const QString &child = {})
    {
        auto book = std::make_shared<Book>();
        book->id = m_state->newId(QStringLiteral("book"));
        book->child = child.isEmpty() ? m_childId : child;
        book->title = title;
        book->life = life;
        // Uses the application's Clock and not the system time, so the age stays right in tests
        // that move the clock by hand.
        book->updated = Clock::instance().now().addSecs(-60 * minutesAgo);
        book->created = book->updated;
        m_state->books().append(book);
        // Appending to the list tells nobody by itself, so the state's listeners are notified by
        // hand.
        m_state->changed();
        return book;
    }

    QStringList kidToasts() const { return m_window->kidToasts(); }

    // Lets pending changes reach the screen and then forces the rebuild, so that the plan and the
    // widgets read next belong to the current state.
    void rebuilt(HomeScreen *home)
    {
        settle();
        home->ensureBuilt();
    }

private slots:
    void cleanup()
    {
        // The reverse of the order in prepare(): the window uses the services and the state, and
        // the services use the state.
        m_window.reset();
        m_services.reset();
        m_app.reset();
        m_state = nullptr;
    }

    void variants_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<HomeVariant>("variant");
        const Facts base;
        // One set of facts is changed from row to row, and only an assignment from base starts
        // afresh. The rows from "a draft" to "portrait phone, stories on" therefore pile up, and
        // each shows which fact wins over those before it.
        Facts f;
        QTest::newRow("nothing yet") << base << HomeVariant::empty;
        f = base, f.hasBooks = true;
        QTest::newRow("books") << f << HomeVariant::normal;
        f = base, f.hasBooks = true, f.hasDraft = true;
        QTest::newRow("a draft") << f << HomeVariant::draft;
        f.limitNotice = true;
        QTest::newRow("near the limit, with a draft") << f << HomeVariant::limit;
        f.online = false;
        QTest::newRow("offline beats the limit") << f << HomeVariant::offline;
        // Offline, the limit and a draft are all still set here, so this row shows that turning
        // the phone goes before every one of them.
        f.layout = DeviceLayout::phone, f.portraitStoryEnabled = false;
        QTest::newRow("portrait phone, stories off") << f << HomeVariant::rotate;
        // With stories allowed in portrait the same facts fall back to the next in rank, which is
        // offline.
        f.portraitStoryEnabled = true;
        QTest::newRow("portrait phone, stories on") << f << HomeVariant::offline;
        // Back to no facts but these two: a tablet held upright is not asked to turn, even with
        // portrait stories off.
        f = base, f.layout = DeviceLayout::tabletPortrait, f.portraitStoryEnabled = false;
        QTest::newRow("tablet portrait, stories off") << f << HomeVariant::empty;
    }
    void variants()
    {
        QFETCH(Facts, facts);
        QFETCH(HomeVariant, variant);
        // Compared by their texts, so that a failing row prints the two variants in words.
        QCOMPARE(homeVariantText(HomeScreen::variantFor(facts)), homeVariantText(variant));
    }

    // Seconds are rounded up to minutes and then held between 1 and 5. 250 s is a little over 4
    // minutes and gives 5, 121 s gives 3, 400 s would give 7 but is held at 5, and 0 s still reads
    // as 1.
    void limitMinutes_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("minutes");
        QTest::newRow("250 s") << 250 << 5;
        QTest::newRow("30 s") << 30 << 1;
        QTest::newRow("400 s") << 400 << 5;
        QTest::newRow("0 s") << 0 << 1;
        QTest::newRow("121 s") << 121 << 3;
    }
    void limitMinutes()
    {
        QFETCH(int, seconds);
        QFETCH(int, minutes);
        QCOMPARE(HomeScreen::limitMinutes(seconds), minutes);
    }

    void plans_data()
    {
        QTest::addColumn<int>("setup");  // 0 empty, 1 books, 2 draft, 3 limit with draft, 4 limit without
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("secondary");
        QTest::newRow("empty") << 0 << "选一张图，或说一句话，我们一起做本小绘本。"
                               << "做两页小绘本"
                               << "讲个新故事";
        QTest::newRow("normal") << 1 << "今天想讲什么故事？"
                                << "讲个新故事"
                                << "做两页小绘本";
        QTest::newRow("draft") << 2 << "上次的故事还没讲完，要接着讲吗？"
                               << "接着讲"
                               << "讲个新故事";
        QTest::newRow("limit with draft") << 3 << "今天还可以讲 5 分钟。"
                                          << "接着讲"
                                          << "讲个新故事";
        // No second button is offered here: a new story is already the main action and there is no
        // draft to go on with. The empty text stands for a plan without a secondary action.
        QTest::newRow("limit without draft") << 4 << "今天还可以讲 5 分钟。"
                                             << "讲个新故事"
                                             << "";
    }
    void plans()
    {
        QFETCH(int, setup);
        QFETCH(QString, bubble);
        QFETCH(QString, main);
        QFETCH(QString, secondary);
        prepare();
        // Setups 1 to 4 all have a finished book; the draft is added for 2 and 3 only, which is
        // the one difference between the two limit rows.
        if (setup >= 1)
            addBook(QStringLiteral("月亮船"), BookLifecycle::finished, 30);
        if (setup == 2 || setup == 3)
            addBook(QStringLiteral("草稿"), BookLifecycle::draft, 5);
        // The limit variant is handed in directly, since it depends on a notice that this test
        // does not raise. The other setups work their variant out from the books in the state.
        const HomeVariant variant = setup >= 3 ? HomeVariant::limit
                                               : HomeScreen::variantFor(*m_state, DeviceLayout::tablet, false);
        // The limit is kept in minutes and the usage in seconds, hence the factor 60. 250 s left
        // rounds up to the 5 minutes named in the bubble.
        if (setup >= 3)  // 250 s left today
            m_state->usageOf(m_childId).sec = m_state->settings().limit * 60 - 250;
        const HomePlan plan = HomeScreen::planFor(*m_state, variant);
        QCOMPARE(plan.bubble, bubble);
        QCOMPARE(plan.main.label, main);
        QCOMPARE(plan.secondary ? plan.secondary->label : QString(), secondary);
        // The mic icon goes with the actions that tell a story aloud; of the main labels here,
        // only the two-page picture book goes without it. The comparison covers both directions.
        QCOMPARE(plan.main.icon == KI::mic, main != QStringLiteral("做两页小绘本"));
    }

    // The sizes cover tablet, small window and phone, upright and lying, because the check below
    // that everything fits depends on the height. The landscape phone, 390 high, leaves the least
    // room.
    void composedVariants_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("books");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty, tablet") << QSize(1280, 810) << 0 << false << "home.empty.tablet";
        QTest::newRow("normal, small window") << QSize(960, 640) << 2 << false << "home.normal.960";
        QTest::newRow("draft, tablet") << QSize(1280, 810) << 3 << true << "home.draft.tablet";
        QTest::newRow("draft, portrait tablet") << QSize(800, 1100) << 1 << true << "home.draft.portrait";
        QTest::newRow("normal, phone") << QSize(390, 844) << 3 << false << "home.normal.phone";
        QTest::newRow("draft, phone landscape") << QSize(844, 390) << 2 << true << "home.draft.phone-landscape";
    }
    void composedVariants()
    {
        QFETCH(QSize, size);
        QFETCH(int, books);
        QFETCH(bool, draft);
        QFETCH(QString, name);
        prepare(size);
        // Finished books are an hour old or more and the draft only 3 minutes, so the draft is
        // also the newest book.
        for (int i = 0; i < books; ++i)
            addBook(QStringLiteral("第 %1 本书").arg(i + 1), BookLifecycle::finished, 60 + i);
        if (draft)
            addBook(QStringLiteral("没讲完的"), BookLifecycle::draft, 3);
        HomeScreen *home = show();
        QCOMPARE(home->plan().variant, draft ? HomeVariant::draft : books ? HomeVariant::normal : HomeVariant::empty);
        // The panel shows at most three books and the draft counts as one of them: three finished
        // books and a draft make four, of which three are shown.
        QCOMPARE(home->recentPanel()->shownBooks().size(), std::min(books + int(draft), 3));
        if (draft)  // drafts first
            QCOMPARE(home->recentPanel()->shownBooks().first()->life, BookLifecycle::draft);
        // The glow and the mic icon must come and go together, whichever action the main button
        // holds in this row.
        QVERIFY(home->mainButton()->props().glow == (home->mainButton()->props().icon == KI::mic));
        QVERIFY_COMPOSED(m_window->host(), name);

        // Nothing scrolls: the guide block gives way, and the shortcut row
        // stands whole in the window, the buttons' ledges too.
        QVERIFY_IN_REACH(m_window->host(), (QList<QWidget *>{home->parentButton(), home->mainButton(),
                                                             home->shelfButton(), home->collectionButton()}));
        KidButton *shelf = home->shelfButton();
        // The button's position is mapped to the window, because its own geometry is relative to
        // its parent and says nothing about the window's edge.
        const QRect inWindow(shelf->mapTo(m_window->host()->window(), QPoint()), shelf->size());
        // The ledge is drawn below the button's rectangle, so its depth is added. QRect::bottom()
        // is the last row inside the rectangle, which is why the sum must be smaller than the
        // height and may not equal it: in a window 390 high it may reach 389.
        QVERIFY(inWindow.bottom() + shelf->metrics().depth < size.height());
    }

    void rotateVariantOnAPortraitPhone()
    {
        // merge() changes this one setting and leaves the other defaults, so the phone's upright
        // shape and the switched-off stories are what lead to this variant.
        prepare(QSize(390, 844),
                ReleaseConfig::defaults().merge(QJsonObject{{QStringLiteral("portraitStoryEnabled"), false}}));
        addBook(QStringLiteral("月亮船"), BookLifecycle::finished, 30);
        addBook(QStringLiteral("草稿"), BookLifecycle::draft, 5);
        HomeScreen *home = show();
        QCOMPARE(home->plan().variant, HomeVariant::rotate);
        // There is a draft, but it cannot be continued while the phone is upright, so the main
        // action is reading a finished book instead.
        QCOMPARE(home->mainButton()->props().label, QStringLiteral("先读一本书"));
        QVERIFY(home->rotatePill()->isVisible());
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("home.rotate.phone"));
        home->mainButton()->props().onTap();
        // Only the end is compared, because the book's id is made while the test runs.
        QVERIFY(m_window->router()->currentLocation().toString().endsWith(QStringLiteral("/read?from=home")));
    }

    void limitNoticeIsLatchedForTheVisit()
    {
        prepare();
        addBook(QStringLiteral("草稿"), BookLifecycle::draft, 5);
        const QString second = m_state->addChild(QStringLiteral("豆豆"), AgeBucket::older, QStringLiteral("🦊")).id;
        // Starts one second above the wanted 250 s. The notice is to come from time being counted,
        // so the last second is left to the clock and not written into the usage.
        m_state->usageOf(m_childId).sec = m_state->settings().limit * 60 - 251;
        // Time is counted for a child only in the child area, so this has to come before the clock
        // is moved.
        m_state->setInChildArea(true);
        m_app->clock->advance(1000);  // one counted second: 250 s left
        // The notice has to be up before the screen is shown, since the screen takes it over for
        // the visit and the state gives it up soon after.
        QVERIFY(m_state->limitNotice());
        HomeScreen *home = show();
        QCOMPARE(home->plan().variant, HomeVariant::limit);
        QCOMPARE(home->bubble()->props().text, QStringLiteral("今天还可以讲 5 分钟。"));
        QCOMPARE(home->mainButton()->props().label, QStringLiteral("接着讲"));
        QCOMPARE(home->secondaryButton()->props().label, QStringLiteral("讲个新故事"));
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("home.limit"));
        settle();
        QVERIFY(!m_state->limitNotice());  // consumed after the frame
        // The other child has used no time and the state's notice is gone, so nothing in the state
        // calls for the limit variant any more. Only what the screen kept for itself can still
        // give it.
        m_state->switchChild(second);
        rebuilt(home);
        QCOMPARE(home->plan().variant, HomeVariant::limit);  // still latched
        QVERIFY(home->limitNoticeLatched());
    }

    void mainActionRunsOnce()
    {
        prepare();
        addBook(QStringLiteral("月亮船"), BookLifecycle::finished, 30);
        HomeScreen *home = show();
        // The handler is copied, so that the second call goes to the very same one even if the
        // first led to a rebuild of the button. That is how two quick taps would meet the screen.
        const auto tap = home->mainButton()->props().onTap;
        tap();
        tap();
        settle();
        // One new draft, opened without a "from".
        QCOMPARE(m_state->myBooks().size(), 2);
        const BookPtr draft = m_state->currentDraft();
        QVERIFY(draft);
        QCOMPARE(m_window->router()->currentLocation().toString(), QStringLiteral("/story/") + draft->id);
    }

    void resumedDraftOpensFromHome()
    {
        prepare();
        const BookPtr draft = addBook(QStringLiteral("草稿"), BookLifecycle::draft, 5);
        HomeScreen *home = show();
        QCOMPARE(home->mainButton()->props().label, QStringLiteral("接着讲"));
        home->mainButton()->props().onTap();
        settle();
        // A draft that is taken up again carries "from=home", unlike a new one, which the test
        // before this opens without it.
        QCOMPARE(m_window->router()->currentLocation().toString(),
                 QStringLiteral("/story/") + draft->id + QStringLiteral("?from=home"));
    }

    void limitReachedSendsToRest()
    {
        prepare();
        addBook(QStringLiteral("月亮船"), BookLifecycle::finished, 30);
        // The usage equals the whole limit, so nothing is left for today.
        m_state->usageOf(m_childId).sec = m_state->settings().limit * 60;
        HomeScreen *home = show();
        home->mainButton()->props().onTap();
        settle();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/rest"));
        // Still one book: the limit is looked at before a draft is created, so a refused start
        // leaves nothing behind.
        QCOMPARE(m_state->myBooks().size(), 1);
    }

    void childChip_data()
    {
        QTest::addColumn<int>("children");
        QTest::addColumn<bool>("tappable");
        QTest::newRow("one child") << 1 << false;
        QTest::newRow("two children") << 2 << true;
    }
    void childChip()
    {
        QFETCH(int, children);
        QFETCH(bool, tappable);
        prepare();
        if (children > 1)
            m_state->addChild(QStringLiteral("豆豆"), AgeBucket::older, QStringLiteral("🦊"));
        HomeScreen *home = show();
        // The chevron, the spoken name and the tap must agree. With one child there is nothing to
        // choose, so the name leaves out the offer to switch.
        QCOMPARE(home->childChoice()->showsChevron(), tappable);
        QCOMPARE(home->childChoice()->accessibleName(),
                 tappable ? QStringLiteral("当前孩子 小米，切换孩子") : QStringLiteral("当前孩子 小米"));
        QCOMPARE(home->childChoice()->isTappable(), tappable);
        // Called for the single child as well, where it must do nothing: the picker may open only
        // when there is someone to switch to.
        home->childChoice()->activate();
        QCOMPARE(home->pickerOpen(), tappable);
    }

    void childPickerSwitchesTheChild()
    {
        prepare();
        const QString second = m_state->addChild(QStringLiteral("豆豆"), AgeBucket::older, QStringLiteral("🦊")).id;
        HomeScreen *home = show();
        home->childChoice()->activate();
        // Runs the entry animation to its end; the extra frame makes sure that a tick falls after
        // the full duration.
        m_app->clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        settle();
        QVERIFY(home->pickerOpen());
        QVERIFY(home->picker()->isVisible());
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("home.child-picker"));
        KidButton *other = nullptr;
        // The button is looked up by the child's name and not by its place, so the order of the
        // children in the picker does not matter here.
        for (KidButton *b : home->picker()->findChildren<KidButton *>())
            if (b->props().label == QStringLiteral("豆豆"))
                other = b;
        QVERIFY(other);
        other->props().onTap();
        // The picker counts as open until its exit animation has run, so the clock has to move
        // before that is checked.
        m_app->clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        settle();
        QVERIFY(!home->pickerOpen());
        QCOMPARE(m_state->activeChild()->id, second);
        QCOMPARE(home->childChoice()->accessibleName(), QStringLiteral("当前孩子 豆豆，切换孩子"));
    }

    void listenShortcutOnlyWithABackend()
    {
        prepare();
        // Listening is allowed in the settings, so the missing backend alone is what hides the
        // button.
        m_state->settings().listen.enabled = true;
        HomeScreen *home = show();
        QVERIFY(!home->listenButton()->isVisible());  // demonstration mode
        QVERIFY(home->shelfButton()->isVisible());
        home->collectionButton()->props().onTap();
        QCOMPARE(m_window->router()->currentPath(), QStringLiteral("/child/collection"));
    }

    void parentEntryGoesToTheGate()
    {
        prepare();
        HomeScreen *home = show();
        QCOMPARE(home->parentButton()->props().label, QStringLiteral("家长入口"));
        home->parentButton()->props().onTap();
        QCOMPARE(m_window->router()->currentLocation().toString(), QStringLiteral("/gate?destination=parent"));
    }

    void themePickerCardChangesThemeAndStyle()
    {
        prepare();
        HomeScreen *home = show();
        QCOMPARE(home->themeButton()->accessibleName(),
                 QStringLiteral("换伙伴和主题，当前灯灯，") + StoryTheme::bedtime.title());
        // The task ends only when the picker closes, so it is started here and kept running while
        // the test works the dialog. Waiting for it at once would never end, as the clock moves
        // only further down.
        RunningTask running(home->chooseTheme());
        m_app->clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        settle();
        auto *picker = m_window->host()->findChild<ThemePicker *>();
        QVERIFY(picker);
        QCOMPARE(picker->cards().size(), 4);
        QVERIFY(picker->cards().first()->props().selected);
        // Choosing an art style marks the chip and leaves the picker open; choosing a theme card
        // is what closes it. The style therefore has to be picked first to have both in one visit.
        picker->chips().at(2)->activate();  // papercut
        settle();
        QVERIFY(picker->chips().at(2)->props().selected);
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("home.theme-picker"));
        picker->cards().at(2)->activate();  // clouds
        m_app->clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        // Both choices are stored by the time the task has ended, so the state is read only after
        // this wait.
        QVERIFY(running.wait());
        QCOMPARE(m_state->storyTheme(), StoryTheme::clouds);
        QCOMPARE(m_state->artStyle(), ArtStyle::papercut);
        rebuilt(home);
        QCOMPARE(home->mascot()->theme(), StoryTheme::clouds);
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("home.clouds"));
    }

    void themePickerCloseKeepsTheThemeButStoresTheStyle()
    {
        prepare(QSize(700, 900));
        HomeScreen *home = show();
        RunningTask running(home->chooseTheme());
        m_app->clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        settle();
        auto *picker = m_window->host()->findChild<ThemePicker *>();
        QVERIFY(picker);
        // The style is picked and the dialog then left by its close button. That counts as
        // finishing without a new theme: the style is stored and the theme stays.
        picker->chips().at(3)->activate();  // pastel
        picker->closeButton()->props().onTap();
        m_app->clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        QVERIFY(running.wait());
        QCOMPARE(m_state->storyTheme(), StoryTheme::bedtime);
        QCOMPARE(m_state->artStyle(), ArtStyle::pastel);
    }

    void themePickerDismissedOrChildSwitchedChangesNothing()
    {
        prepare();
        const QString second = m_state->addChild(QStringLiteral("豆豆"), AgeBucket::older, QStringLiteral("🦊")).id;
        HomeScreen *home = show();
        RunningTask running(home->chooseTheme());
        m_app->clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        settle();
        auto *picker = m_window->host()->findChild<ThemePicker *>();
        // The child changes while the picker is open, so the card tapped next was chosen for
        // someone who is no longer active. The choice must not end up with the new child.
        m_state->switchChild(second);
        picker->cards().at(1)->activate();
        m_app->clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        QVERIFY(running.wait());
        QCOMPARE(m_state->storyTheme(), StoryTheme::bedtime);

        // The second half opens the picker anew for a plain dismissal. The first task has ended by
        // now, so the screen takes the new request.
        RunningTask again(home->chooseTheme());
        m_app->clock->advance(ModalDialog::kEnterMs + FrameTicker::kFrameMs);
        // The key goes to the last dialog in the overlay, the one just opened. Unlike the close
        // button, Escape leaves without storing anything.
        QTest::keyClick(OverlayHost::of(m_window->host())->entriesOf<ModalDialog>().last(), Qt::Key_Escape);
        m_app->clock->advance(ModalDialog::kExitMs + FrameTicker::kFrameMs);
        QVERIFY(again.wait());
        QCOMPARE(m_state->storyTheme(), StoryTheme::bedtime);
        QCOMPARE(m_state->artStyle(), ArtStyle::watercolor);
    }

    void conflictFeedbackOffersBothCopies()
    {
        prepare();
        const BookPtr draft = addBook(QStringLiteral("草稿"), BookLifecycle::draft, 5);
        // Marks the draft as having unsaved changes with no valid revision behind them. The two
        // calls that follow record the conflict and raise the feedback, and both must come before
        // show() for the screen to open with it.
        draft->draftSyncRevision = -1;
        draft->draftSyncDirty = true;
        m_state->rememberDraftConflict(draft);
        m_state->showDraftSaved(draft);
        HomeScreen *home = show();
        // Held as a copy, so the checks below compare the screen with the feedback as it was when
        // the screen had been built.
        const std::optional<DraftSaveFeedback> feedback = m_state->draftSaveFeedback();
        QVERIFY(feedback);
        QCOMPARE(home->bubble()->props().text, feedback->message);
        // The labels are tied to what the state reports: the main button offers the latest
        // progress for a conflict, and the second button offers the child's own copy only while
        // that copy is remembered.
        if (feedback->isConflict)
            QCOMPARE(home->mainButton()->props().label, QStringLiteral("打开最新进度"));
        if (m_state->hasDraftConflict(feedback->bookId)) {
            QCOMPARE(home->secondaryButton()->props().label, QStringLiteral("保留我刚才编的"));
            QCOMPARE(home->secondaryButton()->props().kind, KidButtonKind::cream);
        }
        QVERIFY_COMPOSED(m_window->host(), QStringLiteral("home.save-feedback"));
    }
};

PELLORIA_TEST(TestHomeScreen)

}  // namespace tst_home_screen

#include "tst_home_screen.moc"
