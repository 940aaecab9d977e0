/*
 * Checks the closing part of a story: the curtain that uncovers a new picture, the wait while it
 * is drawn, the book that shuts, and the celebration page. A PartHost supplies the window, its
 * scopes and the app state; a test hangs one part in it, shows it, moves the fake clock by hand
 * and then reads values or has the picture checked. Time stands still between two advances, so a
 * value belongs to a known moment. Shapes and texts that come from static functions need no
 * window. The reduce-motion switch is shared by the tests and reset before each one.
 */
#include "fake_clock.h"
#include "keyboard_walk.h"
#include "render_probe.h"
#include "themed_app_state.h"
#include "window_composition.h"

#include "app/router.h"

#include "screens/story/art_sheet.h"
#include "screens/story/binding_scene.h"
#include "screens/story/drawing_wait_stage.h"
#include "screens/story/finish_screen.h"
#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/hero.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_button.h"
#include "widgets/mascot.h"
#include "widgets/story_book_cover.h"
#include "widgets/text_block.h"

#include <QTest>

namespace tst_story_finish {

namespace {

// The order of the members matters: the state is built on the window, so the window comes first.
// Destruction runs the other way, router, state, window, and the window takes its child parts with
// it. A part in the window is therefore still there when router and state go.
struct PartHost
{
    // The size decides which layout a part picks, so tests that want a phone or a tablet pass it
    // here.
    explicit PartHost(QSize size = {1024, 640})
        : state(&window)
    {
        window.resize(size);
        // The scope gets the size by hand and before any part is built, so a part already finds
        // the final size in its first build.
        MediaScope::attach(&window)->setSize(QSizeF(size));
    }
    // Expects a part that already is a child of the window, as it does not reparent. The part
    // fills the window before that is shown, and the pending events run before the build is
    // forced, so a caller can read child widgets right after this returns.
    void show(QWidget *part)
    {
        part->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        // A plain QWidget has no build step to force; the cast gives null for it and the part is
        // just shown.
        if (auto *w = qobject_cast<Widget *>(part))
            w->ensureBuilt();
    }
    // Gives the window a router that knows where the finish screen leads.
    Router &route()
    {
        // Built on the first call and handed out again on later ones, so a test keeps one history
        // of locations. Call it before making a screen that navigates, so that the screen finds
        // the navigator in its scope.
        if (!router) {
            Router::Config config;
            for (const char *path :
                 {"/story/:id", "/books/:id/done", "/books/:id/read", "/child/home", "/child/shelf"}) {
                const QString name = QString::fromLatin1(path);
                // The routes carry no page builder: a test reads just the path the router ends on,
                // and the screen under test stays in the window while the location changes. The
                // name is captured by value, because the closure outlives this turn of the loop.
                config.routes.append(
                    {name, [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; }});
            }
            config.initialLocation = QStringLiteral("/books/b/done");
            router = std::make_unique<Router>(config);
            router->start();
            RootScope::attach(&window)->setNavigator(router.get());
        }
        return *router;
    }
    QWidget window;
    ThemedAppState state;
    std::unique_ptr<Router> router;
};

// Takes the short way to a finished book: a draft is made and completed at once with a fixed
// title, without telling any page. The returned book's id is what the finish screen is given to
// look it up.
BookPtr finishedBook(ThemedAppState &state, bool mini = false)
{
    BookPtr book = state.state().createDraft(mini);
    state.state().completeBook(book, QStringLiteral("月亮船"));
    return book;
}

}  // namespace

class TestStoryFinish : public QObject
{
    Q_OBJECT
private:
    // Made anew for each test and each data row, so time advanced in one never reaches the next.
    std::unique_ptr<FakeClock> m_clock;

private slots:
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        // The switch is static and outlives a test. Several tests here turn it on and leave it on;
        // without this reset the next one would find its animations already at their end.
        MediaScope::setPlatformReduceMotion(false);
    }
    // Runs after the test function has returned, so the test's PartHost and its animations are
    // gone before the clock they ran on.
    void cleanup() { m_clock.reset(); }

    // ------------------------------------------------------------ curtain

    void curtainShapes_data()
    {
        // The theme is an index into StoryTheme::values(). Both points lie in a box of 100 by 100
        // with y growing downwards: one that is still hidden at the given progress and one already
        // uncovered.
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("p");
        QTest::addColumn<QPointF>("covered");
        QTest::addColumn<QPointF>("open");
        // Bedtime and hangar: the lower edge rises.
        QTest::newRow("bedtime half") << 0 << 0.5 << QPointF(50, 20) << QPointF(50, 80);
        // With the lower edge half way up, y = 20 is still behind the curtain and y = 80 is free.
        QTest::newRow("hangar half") << 3 << 0.5 << QPointF(50, 20) << QPointF(50, 80);
        // Fireflies: an oval from the lower left; the upper right clears last.
        QTest::newRow("fireflies") << 1 << 0.5 << QPointF(98, 2) << QPointF(5, 95);
        // Clouds: a scalloped edge sweeping to the right.
        QTest::newRow("clouds") << 2 << 0.5 << QPointF(95, 50) << QPointF(5, 50);
    }
    void curtainShapes()
    {
        QFETCH(int, theme);
        QFETCH(double, p);
        QFETCH(QPointF, covered);
        QFETCH(QPointF, open);
        const RevealCurtain curtain{.progress = p, .theme = StoryTheme::values().at(theme)};
        // The clip is the area the curtain still hides, not the area it has opened, which is why
        // the covered point must lie inside it.
        const QPainterPath clip = curtain.getClip(QSizeF(100, 100));
        QVERIFY(clip.contains(covered));
        QVERIFY(!clip.contains(open));
        // Fully covered at 0, nothing at 1.
        const RevealCurtain closed{.progress = 0, .theme = curtain.theme};
        const RevealCurtain done{.progress = 1, .theme = curtain.theme};
        QVERIFY(closed.getClip(QSizeF(100, 100)).contains(QPointF(50, 50)));
        // At the end the path has to be empty, not merely thin: a sliver left over would stay on
        // the finished picture.
        QVERIFY(done.getClip(QSizeF(100, 100)).isEmpty());
    }

    void cloudScallopDepth()
    {
        // At p where the edge sits at x = w/2 for b = 12 (w 100) the bump reaches 12 to the left.
        const RevealCurtain narrow{.progress = 62.0 / 124.0, .theme = StoryTheme::clouds};
        // With a depth of 12 the edge is at (100 + 2 * 12) * 62 / 124 - 12 = 50. The bump bulges
        // left from there to 38, so x = 45 is still covered and x = 37 is not.
        const QPainterPath small = narrow.getClip(QSizeF(100, 100));
        QVERIFY(small.contains(QPointF(50 - 5, 100.0 / 8)));
        QVERIFY(!small.contains(QPointF(50 - 13, 100.0 / 8)));
        const RevealCurtain wide{.progress = 0.5, .theme = StoryTheme::clouds};
        const QPainterPath big = wide.getClip(QSizeF(400, 100));
        // The same formula with a depth of 34: (400 + 68) * 0.5 - 34 = 200. A point 14 to the left
        // is covered, which a depth fixed at 12 would not reach, and one 35 to the left is just
        // past the bump. The depth thus grows with the width.
        const qreal x = (400 + 68) * 0.5 - 34;
        QVERIFY(big.contains(QPointF(x - 14, 100.0 / 8)));
        QVERIFY(!big.contains(QPointF(x - 35, 100.0 / 8)));
    }

    void reclipOnlyOnChange()
    {
        const RevealCurtain a{.progress = 0.3, .theme = StoryTheme::bedtime};
        QVERIFY(!a.shouldReclip(a));
        QVERIFY(a.shouldReclip({.progress = 0.4, .theme = StoryTheme::bedtime}));
        QVERIFY(a.shouldReclip({.progress = 0.3, .theme = StoryTheme::clouds}));
        // NaN compares unequal to everything, but is neither smaller nor greater. A check written
        // with < or > would take it for unchanged and keep a stale clip.
        QVERIFY(a.shouldReclip({.progress = std::nan(""), .theme = StoryTheme::bedtime}));
    }

    void revealPlaysOncePerNumber()
    {
        PartHost host;
        // The parent owns the sheet, here as in the other tests that use a bare new, so nothing is
        // deleted by hand.
        auto *sheet = new ArtSheet({.imageUrl = QStringLiteral("forest"), .revealNumber = 1}, &host.window);
        host.show(sheet);
        QVERIFY(sheet->curtainShown());
        QCOMPARE(sheet->curtain()->durationMs(), 480);
        m_clock->advance(200);
        // Same number and same picture, as an ordinary rebuild of the page would pass them. At 200
        // of 480 ms the curtain is under way; a restart would have thrown its value back to 0.
        sheet->setProps({.imageUrl = QStringLiteral("forest"), .revealNumber = 1});
        QVERIFY(sheet->curtain()->value() > 0.3);  // not restarted
        // Makes 600 ms in all, past the 480 the curtain lasts.
        m_clock->advance(400);
        QVERIFY(!sheet->curtainShown());
        sheet->setProps({.imageUrl = QStringLiteral("forest"), .revealNumber = 1});
        QVERIFY(!sheet->curtainShown());
        // A negative number removes a running curtain; the same number later does not replay.
        sheet->setProps({.imageUrl = QStringLiteral("forest"), .revealNumber = 2});
        // A new number starts a curtain even though the picture is the same: the number triggers
        // the reveal, not the address.
        QVERIFY(sheet->curtainShown());
        sheet->setProps({.imageUrl = QStringLiteral("forest"), .revealNumber = -1});
        QVERIFY(!sheet->curtainShown());
        // Number 2 counts as played from the moment it started, although its curtain was cut
        // short.
        sheet->setProps({.imageUrl = QStringLiteral("forest"), .revealNumber = 2});
        QVERIFY(!sheet->curtainShown());
    }

    void reduceMotionRecordsTheReveal()
    {
        // Set before the sheet exists, as a curtain would otherwise start with the first build.
        MediaScope::setPlatformReduceMotion(true);
        PartHost host;
        auto *sheet = new ArtSheet({.imageUrl = QStringLiteral("forest"), .revealNumber = 3}, &host.window);
        host.show(sheet);
        QVERIFY(!sheet->curtainShown());
        // The number is noted although nothing was played. That is what keeps the curtain away
        // when motion comes back and the same number is passed again.
        QCOMPARE(sheet->lastReveal(), 3);
        MediaScope::setPlatformReduceMotion(false);
        sheet->setProps({.imageUrl = QStringLiteral("forest"), .revealNumber = 3});
        QVERIFY(!sheet->curtainShown());
    }

    void curtainPerThemeMidReveal_data()
    {
        QTest::addColumn<int>("theme");
        for (const StoryTheme &theme : StoryTheme::values())
            QTest::newRow(qPrintable(theme.name())) << theme.index();
    }
    void curtainPerThemeMidReveal()
    {
        QFETCH(int, theme);
        PartHost host;
        // The theme is set before the sheet is made, so the first curtain already takes its shape
        // and duration from it.
        host.state.setTheme(StoryTheme::values().at(theme));
        auto *sheet = new ArtSheet({.imageUrl = QStringLiteral("forest"), .revealNumber = 1}, &host.window);
        host.show(sheet);
        QCOMPARE(sheet->curtain()->durationMs(), RevealCurtain::durationFor(StoryTheme::values().at(theme)));
        // The moment must lie inside the curtain's run for each theme; a duration cut to 120 ms or
        // less would fail the check that the curtain is still shown.
        m_clock->advance(120);
        QCoreApplication::processEvents();
        QVERIFY(sheet->curtainShown());
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.curtain.") + StoryTheme::values().at(theme).name());
        // Taken at the sheet's real size, this shows that the picture checked above still had a
        // part hidden.
        const QPainterPath clip = sheet->curtainNow().getClip(QSizeF(sheet->size()));
        QVERIFY(!clip.isEmpty());
    }

    // ------------------------------------------------------------ drawing wait

    void drawingHeadlines()
    {
        // The arguments are slow, then redraw. When both hold, slow wins: that the wait is long
        // matters more to the child than why it began.
        QCOMPARE(DrawingWaitStage::headlineFor(true, true), DrawingWaitStage::kSlowHeadline);
        QCOMPARE(DrawingWaitStage::headlineFor(false, true), DrawingWaitStage::kRedrawHeadline);
        QCOMPARE(DrawingWaitStage::headlineFor(false, false), DrawingWaitStage::kHeadline);
        // Zero gives an invitation to tap instead of a count of nothing.
        QCOMPARE(DrawingWaitStage::counterFor(0), QStringLiteral("点点旁边的星星，帮画笔加魔法"));
        QCOMPARE(DrawingWaitStage::counterFor(3), QStringLiteral("已收集 3 颗画笔魔法星"));
    }

    void drawingNoteIsTrimmed()
    {
        PartHost host;
        auto *stage = new DrawingWaitStage({.note = QStringLiteral("  小熊去散步。 ")}, &host.window);
        host.show(stage);
        // The spaces at both ends go before the quotation marks are added, so the marks sit tight
        // around the words.
        QCOMPARE(stage->noteText()->text(), QStringLiteral("「小熊去散步。」"));
        QVERIFY(stage->noteText()->parentWidget()->isVisible());
        // A note of spaces is empty once trimmed. The frame around it has to go too, or an empty
        // box would remain, so the test looks at the parent and not at the text.
        stage->setProps({.note = QStringLiteral("   ")});
        stage->ensureBuilt();
        QVERIFY(!stage->noteText()->parentWidget()->isVisible());
    }

    void starsLightAndFeedTheGlow()
    {
        // Without motion the stars do not drift, and the scale and opacity read below come from
        // the tap alone.
        MediaScope::setPlatformReduceMotion(true);
        PartHost host;
        auto *stage = new DrawingWaitStage({}, &host.window);
        host.show(stage);
        QCOMPARE(stage->stars().size(), 5);
        // Goes through the accessibility action rather than tapStar, which proves that a screen
        // reader can press a star as well.
        QVERIFY(Semantics::activate(stage->stars()[2]));
        QCOMPARE(stage->tappedStars(), 1);
        QVERIFY(stage->litStars().contains(2));
        m_clock->advance(200);
        QVERIFY(qAbs(stage->stars()[2]->scaleNow() - 1.45) < 0.01);
        QVERIFY(qAbs(stage->stars()[2]->opacityNow() - 0.35) < 0.01);
        QCOMPARE(stage->counter()->text(), QStringLiteral("已收集 1 颗画笔魔法星"));
        // Now 800 ms after the tap, the star's light is out again. The count of tapped stars is
        // separate from the lit ones and does not fall with them.
        m_clock->advance(600);
        QVERIFY(!stage->litStars().contains(2));
        // Twelve more taps, going round the five stars, make thirteen with the first. The glow
        // then stands at exactly 1.0, a full opacity.
        for (int i = 0; i < 12; ++i)
            stage->tapStar(i % 5);
        QCOMPARE(stage->glowOpacity(), 1.0);
        // Nothing moves under reduce motion.
        QVERIFY(!stage->loop()->isAnimating());
    }

    void phoneLandscapeHasNoStars()
    {
        PartHost host({800, 400});
        auto *stage = new DrawingWaitStage({}, &host.window);
        host.show(stage);
        // The stars stay in the list and are merely hidden, so code that indexes them works in
        // this layout too.
        for (auto *star : stage->stars())
            QVERIFY(!star->isVisible());
        QVERIFY(!stage->counter()->isVisible());
        // The glow of a stage on which nothing has been tapped.
        QCOMPARE(stage->glowOpacity(), 0.28);
    }

    void drawingWaitComposed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<bool>("redraw");
        QTest::addColumn<int>("tapped");
        QTest::newRow("tablet") << QSize(1280, 640) << false << false << 0;
        QTest::newRow("tablet-redraw-stars") << QSize(1280, 640) << false << true << 3;
        QTest::newRow("tablet-slow") << QSize(1280, 640) << true << false << 0;
        QTest::newRow("phone-landscape") << QSize(800, 330) << false << false << 0;
        QTest::newRow("phone") << QSize(390, 560) << false << true << 2;
    }
    void drawingWaitComposed()
    {
        QFETCH(QSize, size);
        QFETCH(bool, slow);
        QFETCH(bool, redraw);
        QFETCH(int, tapped);
        PartHost host(size);
        auto *stage = new DrawingWaitStage({.note = QStringLiteral("小熊坐着月亮船去找星星。"),
                                            .slow = slow,
                                            .redraw = redraw,
                                            .backgroundUrl = QStringLiteral("forest")},
                                           &host.window);
        host.show(stage);
        // Taps different stars from the first on, so a row may ask for at most five.
        for (int i = 0; i < tapped; ++i)
            stage->tapStar(i);
        m_clock->advance(300);
        QCoreApplication::processEvents();
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.drawing.") + QString::fromLatin1(QTest::currentDataTag()));
        // The stars are what a child can press while waiting: the keyboard reaches each.
        QVERIFY_KEYBOARD(&host.window);
    }

    // ------------------------------------------------------------ binding

    void bindingGeometry_data()
    {
        // The areas go from roomy to far too small; the tiny one, 120 by 90, leaves hardly any
        // space for book and guide side by side.
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("tablet") << QSizeF(1024, 560) << true;
        QTest::newRow("short") << QSizeF(1024, 200) << true;
        QTest::newRow("phone") << QSizeF(390, 520) << false;
        QTest::newRow("tiny") << QSizeF(120, 90) << false;
    }
    void bindingGeometry()
    {
        QFETCH(QSizeF, area);
        QFETCH(bool, landscape);
        const BindingScene::Geometry g = BindingScene::geometryFor(area, landscape);
        QVERIFY(g.book.width() <= 310);
        // A book at the full width of 310 is about 430.6 high. The ratio holds however much the
        // book shrinks, or the cover picture would be distorted.
        QVERIFY(qFuzzyCompare(g.book.height(), g.book.width() / 0.72));
        // The guide stands at the book's edge and is the first to leave the area when space runs
        // out. The 0.01 allows for rounding in the division.
        QVERIFY(g.guide.right() <= area.width() + 0.01);
        QVERIFY(g.guide.bottom() <= area.height() + 0.01);
        QVERIFY(qAbs(g.book.center().x() - area.width() / 2) < 0.01);
    }

    void hingeTurnsAtNinetyDegrees()
    {
        // Progress runs against the angle: 0 is the open cover at 0.94 of a half turn, about 169
        // degrees, and 1 is the shut cover at 0. The front can be seen at the shut end and not at
        // the open one.
        QVERIFY(!BindingScene::frontShown(BindingScene::hingeAngle(0)));
        QVERIFY(BindingScene::frontShown(BindingScene::hingeAngle(1)));
        QCOMPARE(BindingScene::hingeAngle(1), 0.0);
        QVERIFY(qAbs(BindingScene::hingeAngle(0) - 0.94 * M_PI) < 1e-9);
    }

    void bindingClosesAndStaysClosed()
    {
        PartHost host;
        // The scene is driven from outside: it borrows this controller, which belongs to the
        // window, and follows its value. The story page shares one controller with its scene in
        // the same way.
        auto *motion = new AnimationController(&host.window, 940);
        auto *scene = new BindingScene({.motion = motion,
                                        .title = QStringLiteral("月亮船"),
                                        .coverAsset = QStringLiteral("forest"),
                                        .nickname = QStringLiteral("小米")},
                                       &host.window);
        host.show(scene);
        // Closing is already true before the motion starts, since the value is still below 1. The
        // finished cover must stay hidden until then, or it would show beside the turning one.
        QVERIFY(scene->closing());
        QVERIFY(!scene->cover()->isVisible());
        motion->forward(0.0);
        // Half of the 940 ms; with the 600 below the clock reaches 1070, past the end.
        m_clock->advance(470);
        QVERIFY(scene->closing());
        m_clock->advance(600);
        QVERIFY(!scene->closing());
        QVERIFY(scene->cover()->isVisible());
        QCOMPARE(scene->cover()->props().title, QStringLiteral("月亮船"));
        MediaScope::setPlatformReduceMotion(true);
        // Sent back to 0, the scene would count as closing again. Under reduce motion it goes
        // straight to the shut book whatever the value is.
        motion->setValue(0);
        QVERIFY(!scene->closing());
    }

    void bindingComposed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("at");
        QTest::newRow("open") << QSize(1280, 560) << 0.0;
        QTest::newRow("closing") << QSize(1280, 560) << 0.35;
        QTest::newRow("past-the-hinge") << QSize(1280, 560) << 0.7;
        QTest::newRow("closed") << QSize(1280, 560) << 1.0;
        QTest::newRow("phone-closing") << QSize(390, 600) << 0.5;
    }
    void bindingComposed()
    {
        QFETCH(QSize, size);
        QFETCH(double, at);
        PartHost host(size);
        auto *motion = new AnimationController(&host.window, 940);
        auto *scene = new BindingScene({.motion = motion,
                                        .title = QStringLiteral("月亮船"),
                                        .coverAsset = QStringLiteral("forest"),
                                        .nickname = QStringLiteral("小米")},
                                       &host.window);
        host.show(scene);
        // The value is set directly instead of running the clock, so each picture shows one exact
        // position of the cover.
        motion->setValue(at);
        QCoreApplication::processEvents();
        scene->ensureBuilt();
        QCOMPARE(scene->closing(), at < 1.0);
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.binding.") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // ------------------------------------------------------------ finish screen

    void finishLayoutsComposed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sticker");
        QTest::addColumn<bool>("mini");
        QTest::newRow("tablet") << QSize(1280, 800) << true << false;
        QTest::newRow("tablet-no-sticker") << QSize(1280, 800) << false << false;
        QTest::newRow("tablet-portrait") << QSize(800, 1180) << true << false;
        QTest::newRow("phone-landscape") << QSize(844, 390) << true << true;
        QTest::newRow("phone") << QSize(390, 844) << true << false;
    }
    void finishLayoutsComposed()
    {
        QFETCH(QSize, size);
        QFETCH(bool, sticker);
        QFETCH(bool, mini);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        PartHost host(size);
        // Comes before the screen is made, so the buttons have a navigator when they are pressed
        // below.
        Router &router = host.route();
        const BookPtr book = finishedBook(host.state, mini);
        QList<Collectible> stickers;
        if (sticker)
            stickers << Collectible::byId(QStringLiteral("moon"));
        auto *screen = new FinishScreen({.bookId = book->id, .collectibles = stickers}, &host.window);
        host.show(screen);
        // Mid-celebration: the cover rising through the burst, the sticker not in yet.
        m_clock->advance(300);
        QCoreApplication::processEvents();
        // At 300 of 900 ms the burst has to be strictly between its ends; at either end it draws
        // no stars and the picture would miss them.
        QVERIFY(screen->burstProgress() > 0 && screen->burstProgress() < 1);
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.finish.") + tag + QStringLiteral(".burst"));
        // Brings the clock to 1000 ms, beyond the 900 of the celebration.
        m_clock->advance(700);
        QCoreApplication::processEvents();
        QCOMPARE(screen->celebration()->value(), 1.0);
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.finish.") + tag);

        // By keyboard: every control in reading order, Enter acts, Escape goes home.
        QVERIFY_KEYBOARD(&host.window);
        screen->shelfButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen->shelfButton(), Qt::Key_Return);
        // The same button leads a mini book to the shelf and a full one home.
        QCOMPARE(router.currentPath(), mini ? QStringLiteral("/child/shelf") : QStringLiteral("/child/home"));
        // Goes back first, so that the next path can come only from the next key press.
        router.go(QStringLiteral("/books/b/done"));
        screen->listenButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen->listenButton(), Qt::Key_Space);
        // The path carries the id of the book given to the screen, not the b of the location the
        // router stands on.
        QCOMPARE(router.currentPath(), QStringLiteral("/books/%1/read").arg(book->id));
        router.go(QStringLiteral("/books/b/done"));
        QTest::keyClick(&host.window, Qt::Key_Escape);
        QCOMPARE(router.currentPath(), QStringLiteral("/child/home"));
    }

    void finishCoverFliesInAndKeepsItsRise()
    {
        PartHost host;
        const BookPtr book = finishedBook(host.state);
        auto *stack = new PageStack(&host.window);
        host.show(stack);
        // The page before shows the same book's cover (a shelf tile, a reader cover).
        auto *before = new QWidget;
        auto *tile = new StoryBookCover({.title = QStringLiteral("月亮船"), .coverUrl = QStringLiteral("forest")},
                                        before);
        // Gives the flight a place to start from, well away from where the finish screen puts its
        // cover.
        tile->setGeometry(40, 60, 144, 200);
        // The two covers are paired by this tag, made from the book's id. With different tags
        // nothing would fly.
        Hero::setTag(tile, StoryBookCover::heroTag(book->id));
        stack->push(before);
        auto *screen = new FinishScreen({.bookId = book->id}, stack);
        stack->replaceAll(screen);
        screen->ensureBuilt();
        QCOMPARE(Hero::find(screen, StoryBookCover::heroTag(book->id)), screen->cover());
        const QList<HeroFlight *> flights = OverlayHost::of(stack)->entriesOf<HeroFlight>();
        // One flight for the one shared tag; a second would draw the cover twice on its way.
        QCOMPARE(flights.size(), 1);
        m_clock->advance(110);
        QCoreApplication::processEvents();
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.finish.cover-flight"));
        m_clock->advance(FinishScreen::kCelebrationMs);
        QCoreApplication::processEvents();
        // Landed: the flight is gone, the cover shows in full where it rose to.
        QVERIFY(OverlayHost::of(stack)->entriesOf<HeroFlight>().isEmpty());
        QVERIFY(screen->cover()->isVisible());
        // An effect left on the cover, such as one that hid it during the flight, would keep it
        // from showing in full.
        QCOMPARE(screen->cover()->graphicsEffect(), nullptr);
        QCOMPARE(screen->coverProgress(), 1.0);
        QVERIFY_COMPOSED(&host.window, QStringLiteral("story.finish.cover-landed"));

        // Under reduce motion nothing flies.
        MediaScope::setPlatformReduceMotion(true);
        // The page for the same book replaces its like, so the tags do match. That no flight
        // starts is thus due to the setting and not to a missing partner.
        auto *again = new FinishScreen({.bookId = book->id}, stack);
        stack->replaceAll(again);
        QVERIFY(OverlayHost::of(stack)->entriesOf<HeroFlight>().isEmpty());
    }

    void finishShowsTheFirstStickerOnly_data()
    {
        QTest::addColumn<QStringList>("awarded");
        QTest::addColumn<bool>("mini");
        QTest::newRow("none, from home") << QStringList() << false;
        QTest::newRow("one") << QStringList{QStringLiteral("moon")} << false;
        QTest::newRow("several, mini") << QStringList{QStringLiteral("leaf"), QStringLiteral("mini")} << true;
    }
    void finishShowsTheFirstStickerOnly()
    {
        QFETCH(QStringList, awarded);
        QFETCH(bool, mini);
        PartHost host;
        BookPtr book = host.state.state().createDraft(mini);
        host.state.state().completeBook(book, QStringLiteral("月亮船"));
        // Keeps the order in which the stickers were awarded, which decides the one on show: leaf
        // and mini give leaf.
        QList<Collectible> stickers;
        for (const QString &id : awarded)
            stickers.append(Collectible::byId(id));
        auto *screen = new FinishScreen({.bookId = book->id, .collectibles = stickers}, &host.window);
        host.show(screen);
        QVERIFY(screen->bookFound());
        QCOMPARE(screen->sticker() != nullptr, !awarded.isEmpty());
        if (!awarded.isEmpty())
            QCOMPARE(screen->sticker()->accessibleName(),
                     QStringLiteral("获得") + Collectible::byId(awarded.first()).name);
        QCOMPARE(screen->listenButton()->props().label,
                 mini ? QStringLiteral("听我的故事") : QStringLiteral("听完整故事"));
        QCOMPARE(screen->shelfButton()->props().label, mini ? QStringLiteral("去书架") : QStringLiteral("放进书架"));
        // The child's name comes from the state of the host; the test sets none itself.
        QCOMPARE(screen->line(), QStringLiteral("小米，你把故事讲成一本书啦！"));
        // The celebration runs 900 ms; a tap on an empty place completes it.
        m_clock->advance(100);
        // Makes sure that the tap below has something to cut short; at 100 of 900 ms the value is
        // far from 1.
        QVERIFY(screen->celebration()->isAnimating());
        QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(5, screen->height() / 2));
        QCOMPARE(screen->celebration()->value(), 1.0);
        QCOMPARE(screen->coverProgress(), 1.0);
    }

    void finishUnderReduceMotionStartsAtTheEnd()
    {
        // Has to come before the screen, whose celebration starts when it is built. The clock is
        // never advanced here, so the values of 1.0 cannot come from time passing.
        MediaScope::setPlatformReduceMotion(true);
        PartHost host;
        BookPtr book = host.state.state().createDraft(false);
        host.state.state().completeBook(book, QStringLiteral("月亮船"));
        auto *screen = new FinishScreen({.bookId = book->id}, &host.window);
        host.show(screen);
        QCoreApplication::processEvents();
        QCOMPARE(screen->celebration()->value(), 1.0);
        QCOMPARE(screen->burstProgress(), 1.0);
    }

    void finishForAMissingBookHasNoControls()
    {
        PartHost host;
        auto *screen = new FinishScreen({.bookId = QStringLiteral("gone")}, &host.window);
        host.show(screen);
        QVERIFY(!screen->bookFound());
        // The controls are not made at all rather than hidden, so callers have to expect null
        // here.
        QVERIFY(!screen->listenButton());
        QVERIFY(!screen->cover());
    }

    void starBurstGeometry()
    {
        QVERIFY(FinishScreen::StarBurst::starsAt(0, QSizeF(100, 100)).isEmpty());
        QVERIFY(FinishScreen::StarBurst::starsAt(1, QSizeF(100, 100)).isEmpty());
        // At a tenth of the way the first star has gone 0.35 + 0.65 * 0.1 = 0.415 of its path.
        // With 200 as the longest side that is 200 * 0.62 * 0.415 = 51.46, so it stands at about x
        // = 151.46, measured from the centre at 100.
        const auto stars = FinishScreen::StarBurst::starsAt(0.1, QSizeF(200, 100));
        QCOMPARE(stars.size(), 8);
        QVERIFY(qFuzzyCompare(stars[0].opacity, 0.5));
        QCOMPARE(stars[0].radius, 11 * (1 - 0.03));
        QVERIFY(stars[1].cream && !stars[0].cream);
        // The first star flies right, 0.62 of the longest side scaled by the progress.
        QVERIFY(qFuzzyCompare(stars[0].centre.x() - 100, 200 * 0.62 * (0.35 + 0.065)));
    }
};

PELLORIA_TEST(TestStoryFinish)

}  // namespace tst_story_finish

#include "tst_story_finish.moc"
