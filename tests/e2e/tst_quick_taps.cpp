// A young child taps one spot many times over. In the whole application in
// demonstration mode, quick double and triple taps with the mouse (on the
// window, where a real click lands) and repeated Enter, across the changes
// a tap sets off: home to the story openings, the guide's "结束录音" turning
// into "去讲故事", the shelf to the reader, a finished book's cover on the
// shelf to its choice sheet, the finish screen to home. The
// first tap acts; the rest, arriving while the page or the button is still
// changing, reach nothing.
#include "demo_window.h"
#include "shelf_books.h"

#include "screens/child/shelf_parts.h"
#include "screens/child/shelf_screen.h"
#include "screens/onboarding/intro_screen.h"
#include "screens/story/story_screen.h"
#include "story/story_controller.h"
#include "test_runner.h"
#include "ui/input_settle.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "widgets/book_cover.h"
#include "widgets/kid_button.h"
#include "window_composition.h"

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

}  // namespace

class TestQuickTaps : public QObject
{
    Q_OBJECT
public:
    enum class QuickTapWay { mouse, enter };
    Q_ENUM(QuickTapWay)
    enum class QuickTapChange { homeToOpenings, guideStopToGo, shelfToReader, shelfCoverToSheet, finishToHome };
    Q_ENUM(QuickTapChange)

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
