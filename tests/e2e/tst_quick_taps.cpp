// A young child taps one spot many times over. In the whole application in
// demonstration mode, quick double and triple taps with the mouse (on the
// window, where a real click lands) and repeated Enter, across the changes
// a tap sets off: home to the story openings, the guide's "结束录音" turning
// into "去讲故事", the shelf to the reader, a finished book's cover on the
// shelf to its choice sheet, the finish screen to home. The
// first tap acts; the rest, arriving while the page or the button is still
// changing, reach nothing. On a busy machine the taps made while the next
// page is built wait in the queue and are handled late: they reach nothing
// either. A parent's taps are deliberate: a PIN typed as the gate opens and a
// choice in a sheet of the parent area act at once.
#include "demo_window.h"
#include "shelf_books.h"

#include "screens/child/reader_screen.h"
#include "screens/child/shelf_parts.h"
#include "screens/child/shelf_screen.h"
#include "screens/gate/gate_screen.h"
#include "screens/onboarding/intro_screen.h"
#include "screens/story/story_screen.h"
#include "story/reader_controller.h"
#include "story/story_controller.h"
#include "test_runner.h"
#include "ui/input_settle.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/semantics.h"
#include "widgets/book_cover.h"
#include "widgets/kid_button.h"
#include "widgets/pin_key_p.h"
#include "widgets/pin_pad.h"
#include "window_composition.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace tst_quick_taps {

namespace {

const QString kQuickTapBook = QStringLiteral("quick-book");

// The enabled control under a point of the window, if any: what a tap there
// presses.
QWidget *quickTapControlAt(QWidget *window, QPoint at)
{
    for (QWidget *w = window->childAt(at); w; w = w->parentWidget()) {
        const Semantics::Props *node = Semantics::of(w);
        if (node && node->enabled && node->onTap)
            return w;
    }
    return nullptr;
}

QString quickTapLabel(const QWidget *control)
{
    const Semantics::Props *node = control ? Semantics::of(control) : nullptr;
    return node ? node->label : QStringLiteral("<nothing>");
}

// Whether a mouse press reached any widget of a window: what the window's
// controls were given, after every application filter. (Enter is taken by
// the keyboard's own application filter: its presses are judged by what
// they did.)
class QuickTapDelivery final : public QObject
{
public:
    // Watches every widget the window holds now.
    void watch(QWidget *window)
    {
        window->installEventFilter(this);
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(this);
        m_reached = false;
    }
    [[nodiscard]] bool reached() const { return m_reached; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_reached = true;
        return false;
    }

private:
    bool m_reached = false;
};

// A tap the window system took at `stamp` and that waits in the queue until
// the application gets to it.
void quickTapQueue(QWindow *window, QPoint at, ulong stamp)
{
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const bool press = type == QEvent::MouseButtonPress;
        auto *event = new QMouseEvent(type, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                      press ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton),
                                      Qt::NoModifier);
        event->setTimestamp(press ? stamp : stamp + 40);
        QCoreApplication::postEvent(window, event);
    }
}

}  // namespace

class TestQuickTaps : public QObject
{
    Q_OBJECT
public:
    enum class QuickTapWay { mouse, enter };
    Q_ENUM(QuickTapWay)
    enum class QuickTapChange { homeToOpenings, guideStopToGo, shelfToReader, shelfCoverToSheet, finishToHome };
    Q_ENUM(QuickTapChange)
    enum class SlowPageTap { finishShelve, quietNewStory, readerNext };
    Q_ENUM(SlowPageTap)

private:
    // Opens the window where the change starts; what finds the control that
    // sets it off.
    static std::function<QWidget *()> openAt(DemoWindow &app, QuickTapChange change)
    {
        const QString child = app.state->activeChild()->id;
        const auto labelled = [&app](const QString &label) {
            return [&app, label] { return Semantics::find(app.root.get(), label); };
        };
        switch (change) {
        case QuickTapChange::homeToOpenings:
            app.open(QStringLiteral("/child/home"));
            return labelled(QStringLiteral("讲个新故事"));
        case QuickTapChange::guideStopToGo:
            app.open(QStringLiteral("/onboarding/intro"));
            if (!app.press(QStringLiteral("试着说一句")))
                return {};
            app.advanceUntil([] { return false; }, 1500);  // the child speaks
            return labelled(QStringLiteral("结束录音"));
        case QuickTapChange::shelfToReader:
        case QuickTapChange::shelfCoverToSheet:
            app.state->books() << shelfBook(kQuickTapBook, child, BookLifecycle::finished, 3, 30);
            app.open(QStringLiteral("/child/shelf"));
            if (change == QuickTapChange::shelfToReader)
                return labelled(QStringLiteral("读一读"));
            return [&app]() -> QWidget * {
                auto *shelf = app.screen<ShelfScreen>();
                ShelfTile *tile = shelf ? shelf->tileFor(kQuickTapBook) : nullptr;
                return tile ? tile->cover() : nullptr;
            };
        case QuickTapChange::finishToHome:
            app.state->books() << shelfBook(kQuickTapBook, child, BookLifecycle::finished, 3, 30);
            app.open(QStringLiteral("/books/") + kQuickTapBook + QStringLiteral("/done"));
            return labelled(QStringLiteral("放进书架"));
        }
        return {};
    }

    [[nodiscard]] static QList<ModalDialog *> dialogsOf(DemoWindow &app)
    {
        return OverlayHost::of(app.root.get())->entriesOf<ModalDialog>();
    }

    // One tap at a point of the window, or one Enter, as the window system
    // delivers them; whether a tap reached a widget.
    static bool press(DemoWindow &app, QuickTapDelivery &delivery, QuickTapWay way, QPoint at)
    {
        delivery.watch(app.root.get());
        QWindow *window = app.root->windowHandle();
        if (way == QuickTapWay::mouse)
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::keyClick(window, Qt::Key_Return);
        app.settle();
        return delivery.reached();
    }

private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    void onlyTheFirstOfQuickTapsActs_data()
    {
        QTest::addColumn<QuickTapChange>("change");
        QTest::addColumn<QuickTapWay>("way");
        // The time between one tap and the next.
        QTest::addColumn<QList<int>>("gapsMs");
        const QList<std::pair<const char *, QuickTapChange>> changes{
            {"home to the story openings", QuickTapChange::homeToOpenings},
            {"guide stop to go", QuickTapChange::guideStopToGo},
            {"shelf to reader", QuickTapChange::shelfToReader},
            {"shelf cover to its choice sheet", QuickTapChange::shelfCoverToSheet},
            {"finish to home", QuickTapChange::finishToHome},
        };
        for (const auto &[name, change] : changes) {
            const QByteArray n(name);
            QTest::newRow(n + ", double tap") << change << QuickTapWay::mouse << QList<int>{120};
            QTest::newRow(n + ", triple tap") << change << QuickTapWay::mouse << QList<int>{150, 150};
            QTest::newRow(n + ", quick triple tap") << change << QuickTapWay::mouse << QList<int>{80, 100};
            QTest::newRow(n + ", six taps") << change << QuickTapWay::mouse << QList<int>{120, 120, 120, 120, 120};
            // Home acts only while it is the current page (a second Enter on
            // its "讲个新故事" does nothing), and the story page leaves the
            // focus nowhere; the choice sheet takes the focus itself and
            // presses nothing with it: there is no Enter to carry over.
            if (change == QuickTapChange::homeToOpenings || change == QuickTapChange::shelfCoverToSheet)
                continue;
            QTest::newRow(n + ", enter twice") << change << QuickTapWay::enter << QList<int>{120};
            QTest::newRow(n + ", enter three times") << change << QuickTapWay::enter << QList<int>{150, 150};
        }
    }

    void onlyTheFirstOfQuickTapsActs()
    {
        QFETCH(QuickTapChange, change);
        QFETCH(QuickTapWay, way);
        QFETCH(QList<int>, gapsMs);
        DemoWindow app(QStringLiteral("2580"));
        const std::function<QWidget *()> find = openAt(app, change);
        QVERIFY(find);
        const QString start = app.path();
        const qsizetype booksBefore = app.state->books().size();

        // The child finds the control (once the window stands still) and
        // taps its middle again and again.
        QWidget *control = nullptr;
        QVERIFY(app.advanceUntil([&] {
            control = find();
            return control && !InputSettle::isHeld(control);
        }));
        const QPoint at = control->mapTo(app.root.get(), control->rect().center());
        QCOMPARE(quickTapControlAt(app.root.get(), at), control);
        if (way == QuickTapWay::enter)
            control->setFocus(Qt::TabFocusReason);

        QuickTapDelivery delivery;
        QSignalSpy navigated(app.root->router(), &Router::navigated);
        QList<bool> reached{press(app, delivery, way, at)};
        for (const int gap : gapsMs) {
            app.clock.advance(gap);
            app.settle();
            reached << press(app, delivery, way, at);
        }
        app.advanceUntil([] { return false; }, 1500);
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QStringLiteral(", "), QStringLiteral("."))
                                .replace(u' ', u'-');
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("quicktaps.") + tag);

        if (way == QuickTapWay::mouse) {
            QList<bool> onlyFirst(reached.size(), false);
            onlyFirst.first() = true;
            QCOMPARE(reached, onlyFirst);
        }
        // Where the taps would have gone: what a tap there presses now.
        const QString where = QStringLiteral("at %1, under the finger %2")
                                  .arg(app.path(), quickTapLabel(quickTapControlAt(app.root.get(), at)));
        switch (change) {
        case QuickTapChange::homeToOpenings: {
            QVERIFY2(app.path().startsWith(QStringLiteral("/story/")), qPrintable(where));
            QCOMPARE(navigated.size(), 1);
            QCOMPARE(app.state->books().size(), booksBefore + 1);
            auto *story = app.screen<StoryScreen>();
            QVERIFY(story);
            QVERIFY2(!story->controller()->draft()->storySeedId, qPrintable(where));
            QVERIFY(story->controller()->showStorySeeds());
            break;
        }
        case QuickTapChange::guideStopToGo: {
            QVERIFY2(app.path() == start, qPrintable(where));
            QCOMPARE(navigated.size(), 0);
            auto *intro = app.screen<IntroScreen>();
            QVERIFY(intro);
            QCOMPARE(intro->step(), IntroScreen::Step::reply);
            QCOMPARE(intro->actionButton()->props().label, QStringLiteral("去讲故事"));
            break;
        }
        case QuickTapChange::shelfToReader:
            QVERIFY2(app.path() == QStringLiteral("/books/") + kQuickTapBook + QStringLiteral("/read"),
                     qPrintable(where));
            QCOMPARE(navigated.size(), 1);
            break;
        case QuickTapChange::shelfCoverToSheet:
            // The sheet stays open, neither dismissed nor pressed: no sequel.
            QVERIFY2(app.path() == start, qPrintable(where));
            QCOMPARE(navigated.size(), 0);
            QCOMPARE(app.state->books().size(), booksBefore);
            QCOMPARE(dialogsOf(app).size(), 1);
            QVERIFY(!dialogsOf(app).first()->isClosing());
            break;
        case QuickTapChange::finishToHome:
            QVERIFY2(app.path() == QStringLiteral("/child/home"), qPrintable(where));
            QCOMPARE(navigated.size(), 1);
            QCOMPARE(app.state->books().size(), booksBefore);
            break;
        }
    }

    // Six taps 100 ms apart, as a child makes them, on a machine so busy
    // that what the first tap sets off (the next page, the page turning)
    // takes buildMs before anything else is handled: the other five wait in
    // the queue meanwhile, and reach nothing once they are handled.
    void tapsQueuedWhileThePageBuildsReachNothing_data()
    {
        QTest::addColumn<SlowPageTap>("place");
        QTest::addColumn<int>("buildMs");
        const QList<std::pair<const char *, SlowPageTap>> places{
            {"finish 放进书架", SlowPageTap::finishShelve},
            {"quiet hours 讲个新故事", SlowPageTap::quietNewStory},
            {"reader 下一页", SlowPageTap::readerNext},
        };
        for (const auto &[name, place] : places) {
            QTest::newRow(QByteArray(name) + ", built in 0.9 s") << place << 900;
            QTest::newRow(QByteArray(name) + ", built in 2.5 s") << place << 2500;
        }
    }

    void tapsQueuedWhileThePageBuildsReachNothing()
    {
        QFETCH(SlowPageTap, place);
        QFETCH(int, buildMs);
        DemoWindow app(QStringLiteral("2580"));
        const QString child = app.state->activeChild()->id;
        QString label;
        switch (place) {
        case SlowPageTap::finishShelve:
            app.state->books() << shelfBook(kQuickTapBook, child, BookLifecycle::finished, 3, 30);
            app.open(QStringLiteral("/books/") + kQuickTapBook + QStringLiteral("/done"));
            label = QStringLiteral("放进书架");
            break;
        case SlowPageTap::quietNewStory:
            app.clock.setNow(QDateTime(app.clock.now().date(), QTime(21, 30)));
            app.open(QStringLiteral("/child/home"));
            label = QStringLiteral("讲个新故事");
            break;
        case SlowPageTap::readerNext:
            app.state->books() << shelfBook(kQuickTapBook, child, BookLifecycle::finished, 3, 30);
            app.open(QStringLiteral("/books/") + kQuickTapBook + QStringLiteral("/read"));
            label = QStringLiteral("下一页");
            break;
        }
        QWidget *control = nullptr;
        QVERIFY(app.advanceUntil([&] {
            control = Semantics::find(app.root.get(), label);
            return control
                   && quickTapControlAt(app.root.get(), control->mapTo(app.root.get(), control->rect().center()))
                   && !InputSettle::isHeld(control);
        }));
        const QPoint at = control->mapTo(app.root.get(), control->rect().center());
        QCOMPARE(quickTapControlAt(app.root.get(), at), control);
        const QString start = app.path();
        auto *reader = app.screen<ReaderScreen>();
        const int pageBefore = reader ? reader->controller()->pageIndex() : -1;

        // The first tap is handled at once; what it sets off keeps the
        // machine busy for buildMs.
        QSignalSpy navigated(app.root->router(), &Router::navigated);
        bool stalled = false;
        const auto stall = [&] {
            if (!stalled) {
                stalled = true;
                app.clock.stall(buildMs);
            }
        };
        QObject::connect(app.root->router(), &Router::navigated, &app.clock, stall);
        QWindow *window = app.root->windowHandle();
        const ulong first = ulong(QTest::lastMouseTimestamp) + 1;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        if (place == SlowPageTap::readerNext) {
            QVERIFY(reader->controller()->turningFrom());
            stall();
        }
        QVERIFY(stalled);
        QuickTapDelivery delivery;
        delivery.watch(app.root.get());
        for (int i = 1; i < 6; ++i)
            quickTapQueue(window, at, first + ulong(100 * i));
        app.settle();
        QVERIFY2(!delivery.reached(), qPrintable(QStringLiteral("a queued tap reached %1").arg(app.path())));
        app.advanceUntil([] { return false; }, 1500);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("quicktaps.slow.")
                                             + QString::fromUtf8(QTest::currentDataTag())
                                                   .replace(QStringLiteral(", "), QStringLiteral("."))
                                                   .replace(u' ', u'-'));

        const QString where = QStringLiteral("at %1, under the finger %2")
                                  .arg(app.path(), quickTapLabel(quickTapControlAt(app.root.get(), at)));
        switch (place) {
        case SlowPageTap::finishShelve:
            QVERIFY2(app.path() == QStringLiteral("/child/home"), qPrintable(where));
            QCOMPARE(navigated.size(), 1);
            break;
        case SlowPageTap::quietNewStory:
            // The rest screen's line is not started again by the taps.
            QVERIFY2(app.path() == QString(Routes::rest), qPrintable(where));
            QCOMPARE(navigated.size(), 1);
            break;
        case SlowPageTap::readerNext:
            // A run of quick taps turns one page.
            QVERIFY2(app.path() == start, qPrintable(where));
            QCOMPARE(app.screen<ReaderScreen>()->controller()->pageIndex(), pageBefore + 1);
            break;
        }
    }

    // A parent types the PIN as soon as the gate shows: three keys 200 ms
    // apart from 0.5 s after it opened all count, on the first paint of the
    // keypad as on a settled one.
    void aPinTypedAsTheGateOpensCounts_data()
    {
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("buildMs");
        QTest::newRow("from 0.5 s") << 500 << 0;
        QTest::newRow("from 0.3 s") << 300 << 0;
        QTest::newRow("from 0.5 s, a slow gate") << 500 << 700;
    }

    void aPinTypedAsTheGateOpensCounts()
    {
        QFETCH(int, firstMs);
        QFETCH(int, buildMs);
        DemoWindow app(QStringLiteral("2580"));
        app.open(QStringLiteral("/child/home"));
        QVERIFY(app.advanceUntil([&] { return !InputSettle::isHeld(app.root.get()); }));
        QObject::connect(
            app.root->router(), &Router::navigated, &app.clock, [&] { app.clock.stall(buildMs); },
            Qt::SingleShotConnection);
        app.root->router()->go(QStringLiteral("/gate?destination=parent"));
        app.settle();
        auto *gate = app.screen<GateScreen>();
        QVERIFY(gate);
        app.clock.advance(std::max(firstMs - buildMs, 0));
        app.settle();
        QWindow *window = app.root->windowHandle();
        for (const QString &digit : {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("8")}) {
            QWidget *key = gate->pad()->key(digit);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, key->mapTo(app.root.get(), key->rect().center()));
            app.settle();
            app.clock.advance(200);
            app.settle();
        }
        QCOMPARE(gate->entered(), QStringLiteral("258"));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("quicktaps.gate-pin.") + QTest::currentDataTag());
    }

    // The child picker of the parent overview: a child chosen 0.3 to 0.5 s
    // after the sheet opened is chosen.
    void aParentsChoiceInASheetActs_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::newRow("0.3 s") << 300;
        QTest::newRow("0.4 s") << 400;
        QTest::newRow("0.5 s") << 500;
    }

    void aParentsChoiceInASheetActs()
    {
        QFETCH(int, afterMs);
        DemoWindow app(QStringLiteral("2580"));
        app.state->addChild(QStringLiteral("豆豆"), AgeBucket::older, QStringLiteral("🐻"));
        const QString first = app.state->activeChild()->id;
        app.open(QStringLiteral("/gate?destination=parent"));
        for (const QString &digit :
             {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("0")})
            app.root->router()->currentScreen()->findChild<PinPad *>()->props().onDigit(digit);
        QVERIFY(app.at(QStringLiteral("/parent/overview")));
        QWidget *opener = nullptr;
        QVERIFY(app.advanceUntil([&] {
            for (QWidget *w : app.root->findChildren<QWidget *>()) {
                const Semantics::Props *node = Semantics::of(w);
                if (node && w->isVisible() && node->label.endsWith(QStringLiteral("切换或管理孩子档案")))
                    opener = w;
            }
            return opener && !InputSettle::isHeld(opener);
        }));
        QWindow *window = app.root->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          opener->mapTo(app.root.get(), opener->rect().center()));
        app.settle();
        QWidget *line = nullptr;
        for (QWidget *w : app.root->findChildren<QWidget *>()) {
            const Semantics::Props *node = Semantics::of(w);
            if (node && w->isVisible() && node->label.startsWith(QStringLiteral("豆豆")))
                line = w;
        }
        QVERIFY(line);
        app.clock.advance(afterMs);
        app.settle();
        QCOMPARE(quickTapControlAt(app.root.get(), line->mapTo(app.root.get(), line->rect().center())), line);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, line->mapTo(app.root.get(), line->rect().center()));
        QVERIFY(app.advanceUntil([&] { return app.state->activeChild()->id != first; }, 1500));
        QCOMPARE(app.state->activeChild()->nickname, QStringLiteral("豆豆"));
    }

    // The take ends by itself while the child keeps tapping "结束录音" at a
    // small child's pace: the taps land on "去讲故事" that has taken its
    // place, and do nothing. After a pause the child's tap is meant, and acts.
    void aTakeEndingUnderTheFingerSendsNobodyHome()
    {
        DemoWindow app(QStringLiteral("2580"));
        app.open(QStringLiteral("/onboarding/intro"));
        QVERIFY(app.press(QStringLiteral("试着说一句")));
        auto *intro = app.screen<IntroScreen>();
        QVERIFY(intro);
        QCOMPARE(intro->step(), IntroScreen::Step::listening);
        KidButton *button = intro->actionButton();
        const QPoint at = button->mapTo(app.root.get(), button->rect().center());
        QVERIFY(app.advanceUntil([&] { return intro->step() == IntroScreen::Step::reply; },
                                 IntroScreen::kMaxTakeMs + 500, 50));
        QCOMPARE(button->props().label, QStringLiteral("去讲故事"));
        QCOMPARE(quickTapControlAt(app.root.get(), at), button);

        QuickTapDelivery delivery;
        for (const int gapMs : {200, 330, 330}) {
            app.clock.advance(gapMs);
            app.settle();
            QVERIFY(!press(app, delivery, QuickTapWay::mouse, at));
        }
        QCOMPARE(app.path(), QStringLiteral("/onboarding/intro"));

        app.clock.advance(InputSettle::kSettleMs);
        QVERIFY(press(app, delivery, QuickTapWay::mouse, at));
        QVERIFY(app.at(QStringLiteral("/child/home")));
    }
};

PELLORIA_TEST(TestQuickTaps)

}  // namespace tst_quick_taps

#include "tst_quick_taps.moc"
