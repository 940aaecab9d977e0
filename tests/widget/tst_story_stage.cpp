/*
 * Exercises the picture-book widgets in three ways: static helpers are called with plain numbers,
 * laid-out widgets have their geometry compared, and rendered images have pixels sampled. A
 * typical test builds a Host window, places one widget in it, forces its build and then reads the
 * result. Animations are stepped by advancing a fake clock that is renewed around each test, so a
 * test chooses the exact moment it looks at. The geometry tests mix QRectF, whose right edge is x
 * plus width, with QRect, whose right edge is one pixel less, which explains several of the small
 * offsets.
 */
#include "fake_clock.h"
#include "render_probe.h"
#include "task_outcome.h"
#include "themed_app_state.h"

#include "test_runner.h"
#include "theme/tokens.h"
#include "ui/animation_controller.h"
#include "ui/bottom_sheet.h"
#include "ui/hero.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "widgets/ai_label.h"
#include "widgets/art_image.h"
#include "widgets/book_cover_turn.h"
#include "widgets/chip2.h"
#include "widgets/kid_button.h"
#include "widgets/round_button.h"
#include "widgets/story_actions.h"
#include "widgets/story_book_cover.h"
#include "widgets/story_illustration.h"
#include "widgets/story_stage.h"

#include <QPainter>
#include <QTest>

namespace tst_story_stage {

namespace {

// A dock button stand-in: a red box that paints blue `reach` px above and
// below itself, as a ledge or a glowing ring does.
class StageReachBox : public Widget
{
public:
    // The size is fixed, so the layout cannot stretch the box and the pixel positions worked out
    // from it stay predictable.
    explicit StageReachBox(int reach)
        : m_reach(reach)
    {
        setFixedSize(120, 40);
        requestBuild();
    }

protected:
    // Reports the extra rows above and below as overflow, matching what paint() draws outside
    // rect(). Both use m_reach, so they must change together.
    void build() override { setOverflow(QMargins(0, m_reach, 0, m_reach)); }
    void paint(QPainter &p) override
    {
        // Blue goes down first over the enlarged rectangle and red then covers the box itself,
        // which leaves blue only in the strips outside. With a reach of 9 the blue spans rows -9
        // to 48 of a 40 pixel high box.
        p.fillRect(rect().adjusted(0, -m_reach, 0, m_reach), Qt::blue);
        p.fillRect(rect(), Qt::red);
    }

private:
    // Pixels painted beyond the top and bottom edges; the width is not extended.
    int m_reach;
};

// A shown top-level window with a MediaScope attached, 1024 by 768 unless a test asks for another
// size. Declare it before whatever is built on its window: locals are destroyed in reverse order,
// so the window then outlives objects such as ThemedAppState that hold a pointer to it.
struct Host
{
    explicit Host(QSize size = {1024, 768})
    {
        // The window and the scope get the same size before show(), so widgets added later find
        // the two in agreement.
        window.resize(size);
        scope = MediaScope::attach(&window);
        scope->setSize(QSizeF(size));
        window.show();
    }
    QWidget window;
    // Kept so that a test can change the environment, as the reduced motion test does. Host does
    // not delete it.
    MediaScope *scope;
};

}  // namespace

// Qt Test calls the private slots in turn, and a slot ending in _data fills the table for the slot
// of the same name without that ending. Q_OBJECT in a .cpp file is why the generated .moc is
// included at the end, after the class is complete.
class TestStoryStage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeClock> m_clock;

private slots:
    // Runs before each test function and again for each data row, so no row inherits time already
    // advanced by another. cleanup() drops the clock after each run.
    void init() { m_clock = std::make_unique<FakeClock>(); }
    void cleanup() { m_clock.reset(); }

    void coverMetrics_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("radius");
        // Upper limit of the title size. For the 100 wide row the formula seen in the other rows
        // would give (100 - 2 * 7) / (4 + 0.5), about 19.1, so the ceiling of 18 is the expected
        // size.
        QTest::addColumn<qreal>("ceiling");
        QTest::addColumn<qreal>("titleSize");
        QTest::addColumn<qreal>("author");
        // Two characters count as four; the ceiling caps them.
        QTest::newRow("100 wide, short") << 100.0 << QStringLiteral("小熊") << 7.0 << 11.0 << 18.0 << 18.0 << 10.0;
        // Twenty characters count as nine: (300 - 32) / 9.5.
        QTest::newRow("300 wide, long") << 300.0 << QStringLiteral("一二三四五六七八九十一二三四五六七八九十") << 16.0
                                        << 22.0 << 40.0 << 268.0 / 9.5 << 17.0;
        // An emoji of several code points is one character.
        QTest::newRow("graphemes") << 200.0 << QStringLiteral("👨‍👩‍👧小熊的家园") << 14.0 << 16.0
                                   << 28.0 << 172.0 / 6.5 << 14.8;
    }
    void coverMetrics()
    {
        QFETCH(qreal, width);
        QFETCH(QString, title);
        QFETCH(qreal, inset);
        QFETCH(qreal, radius);
        QFETCH(qreal, ceiling);
        QFETCH(qreal, titleSize);
        QFETCH(qreal, author);
        // The title size divides the width left between the two insets by the counted characters
        // plus a half. In the graphemes row that is 200 - 28 = 172 over 6.5: one emoji and five
        // Chinese characters make six. Counting code points instead would give a larger divisor
        // and a smaller title.
        const StoryBookCover::Metrics m = StoryBookCover::metricsFor(width, title);
        QVERIFY(qFuzzyCompare(m.inset, inset));
        QVERIFY(qFuzzyCompare(m.radius, radius));
        QVERIFY(qFuzzyCompare(m.titleCeiling, ceiling));
        // Prints the computed size on failure, since it is the value here that depends on both the
        // width and the title.
        QVERIFY2(qFuzzyCompare(m.titleSize, titleSize), qPrintable(QString::number(m.titleSize)));
        QVERIFY(qFuzzyCompare(m.authorSize, author));
    }

    void coverLabelAndTag()
    {
        QCOMPARE(StoryBookCover::heroTag(QStringLiteral("b7")), QStringLiteral("story-book-cover-b7"));
        QCOMPARE(StoryBookCover::semanticLabel({.title = QStringLiteral("月亮船"), .author = QStringLiteral("小米")}),
                 QStringLiteral("月亮船，作者：小米，内容由 AI 生成"));
        Host host;
        auto *cover = new StoryBookCover({.title = QStringLiteral("月亮船"),
                                          .coverUrl = QStringLiteral("night-wash"),
                                          .author = QStringLiteral("小米")},
                                         &host.window);
        // The height comes from the widget itself, so the check of 300 below tests the cover's
        // proportion: 216 / 0.72 = 300.
        cover->setGeometry(20, 20, 216, cover->heightForWidth(216));
        cover->show();
        cover->ensureBuilt();
        QCOMPARE(cover->height(), 300);
        // The frame's base shows the bedtime colours; the border is ink.
        const QImage img = RenderProbe::grab(&host.window);
        // Samples the middle of the top edge, one pixel down: the cover starts at (20, 20) and is
        // 216 wide, so x is 20 + 108. The tolerance of 40 leaves room for blending at the edge.
        QVERIFY(RenderProbe::sameColor(RenderProbe::pixel(img, 20 + 108, 21), T::kInk, 40));
    }

    void coverTurn_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("back");
        QTest::newRow("start") << 0.0 << false;
        QTest::newRow("before the quarter turn") << 0.45 << false;
        QTest::newRow("past the quarter turn") << 0.6 << true;
        QTest::newRow("end") << 1.0 << true;
    }
    void coverTurn()
    {
        QFETCH(double, t);
        QFETCH(bool, back);
        // Only this check uses the row's values; the ones below have fixed inputs and simply
        // repeat for each row. The rows bracket the switch to the back between 0.45 and 0.6
        // without fixing the exact point.
        QCOMPARE(BookCoverTurn::backShownAt(t), back);
        const qreal quarter = M_PI / 2;
        // The cover stops short of lying flat, at 0.93 of a half turn.
        QVERIFY(BookCoverTurn::angleAt(1.0) < M_PI);
        QVERIFY(qFuzzyCompare(BookCoverTurn::angleAt(1.0), 0.93 * M_PI));
        QCOMPARE(BookCoverTurn::layerOpacityAt(1.0), 0.0);
        QCOMPARE(BookCoverTurn::layerOpacityAt(0.0), 1.0);
        // The scene fades between 0.12 and 0.84. Their midpoint is 0.48, where the opacity must be
        // one half.
        QCOMPARE(BookCoverTurn::sceneOpacityAt(0.12), 1.0);
        QCOMPARE(BookCoverTurn::sceneOpacityAt(0.84), 0.0);
        QVERIFY(qFuzzyCompare(BookCoverTurn::sceneOpacityAt(0.48), 0.5));
        Q_UNUSED(quarter);
    }

    void coverBoxFollowsTheArea()
    {
        // Wide but short: limited by the height, never wider than 310.
        const QRectF wide = BookCoverTurn::coverBox(QSizeF(2000, 400));
        // The height limit is 0.79 of the area, 316 for an area 400 high, and the width follows as
        // 0.72 of that, about 227.5. This stays under the cap of 310, so the height decides.
        QVERIFY(qFuzzyCompare(wide.width(), 0.72 * 0.79 * 400));
        QVERIFY(qFuzzyCompare(wide.height(), wide.width() / 0.72));
        // Here both the height rule, about 1138, and the width rule, 1240, exceed the cap.
        QCOMPARE(BookCoverTurn::coverBox(QSizeF(2000, 2000)).width(), 310.0);
        // In a narrow area the width rule wins: 0.62 * 300 = 186.
        QVERIFY(qFuzzyCompare(BookCoverTurn::coverBox(QSizeF(300, 2000)).width(), 0.62 * 300));
        // The spine stays put while the cover turns.
        const QRectF box = BookCoverTurn::coverBox(QSizeF(1024, 768));
        const QTransform turn = BookCoverTurn::transformAt(0.5, box);
        const QPointF spine(box.left(), box.center().y());
        // The spine is the left edge of the box. Its middle point has to map onto itself, or the
        // cover would drift sideways while turning.
        QVERIFY((turn.map(spine) - spine).manhattanLength() < 0.01);
        QVERIFY(turn.map(box.topRight()).x() < box.right());
    }

    void coverTurnRuns()
    {
        Host host;
        // The test keeps the controller and drives it itself; the turn widget only receives a
        // pointer to it and follows its value.
        auto *animation = new AnimationController(&host.window, 1200);
        auto *turn = new BookCoverTurn({.animation = animation,
                                        .hingeKey = QStringLiteral("reader-cover-hinge"),
                                        .heroId = QStringLiteral("b1"),
                                        .title = QStringLiteral("月亮船"),
                                        .coverUrl = QStringLiteral("night-wash"),
                                        .author = QStringLiteral("小米")},
                                       &host.window);
        turn->setGeometry(host.window.rect());
        turn->show();
        turn->ensureBuilt();
        // The turn covers the whole window, so it must let mouse events through to what lies
        // beneath.
        QVERIFY(turn->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The cover inside the turn carries the same tag that StoryBookCover::heroTag() gives for
        // this id, as a hero flight has to match the two by tag.
        QCOMPARE(Hero::tagOf(turn->cover()), QStringLiteral("story-book-cover-b1"));
        QVERIFY(turn->findChild<QWidget *>(QStringLiteral("reader-cover-hinge")));
        QVERIFY(turn->cover()->isVisible());
        const QRectF box = BookCoverTurn::coverBox(host.window.size());
        QCOMPARE(turn->cover()->geometry(), box.toRect());

        animation->forward();
        // 720 of 1200 ms is 0.6, the value the coverTurn table lists as past the quarter turn, so
        // the front cover must be hidden by now.
        m_clock->advance(720);
        QVERIFY(!turn->cover()->isVisible());
        // Past the quarter turn: the back (cream to tan) shows somewhere in the cover's box.
        // The warm back lies left of the spine, across the cover's middle row.
        const QImage half = RenderProbe::grab(&host.window);
        const int row = int(box.center().y());
        int warm = 0;
        for (int x = 0; x < half.width(); ++x) {
            const QColor c = RenderProbe::pixel(half, x, row);
            // Warm means fairly bright red that clearly exceeds blue, which matches cream to tan.
            if (c.red() > 0x90 && c.red() - c.blue() > 50) {
                ++warm;
                // Two pixels of slack allow for rounding and smoothing at the spine.
                QVERIFY2(x <= box.left() + 2, qPrintable(QStringLiteral("warm pixel at %1").arg(x)));
            }
        }
        // Without a minimum count the loop would also pass if no back were drawn at all.
        QVERIFY(warm > 10);
        // 720 + 480 completes the 1200 ms, so the value has to be exactly at its end.
        m_clock->advance(480);
        QCOMPARE(turn->value(), 1.0);
    }

    void stagePlacesDockBelowThePicture()
    {
        Host host;
        ThemedAppState app(&host.window);
        app.setTheme(StoryTheme::hangar);
        auto *picture = new QWidget;
        auto *dockContent = new QWidget;
        dockContent->setFixedHeight(100);
        auto *stage = new StoryStage({.stage = picture, .dock = dockContent}, &host.window);
        stage->setGeometry(host.window.rect());
        stage->show();
        stage->ensureBuilt();
        const QRectF dock = stage->dockRect();
        // The content's 100 pixels plus 10 of padding on either side and 2 more make 122, well
        // under the cap tested further down.
        QCOMPARE(dock.height(), 100 + 10 + 10 + 2.0);
        QCOMPARE(picture->geometry(), QRect(0, 0, 1024, int(dock.top())));
        const QImage img = RenderProbe::grab(&host.window);
        // checkPixel() returns a message that is empty on a match. Comparing it with an empty
        // string puts the details of a mismatch into the test output.
        QCOMPARE(RenderProbe::checkPixel(img, QPoint(500, int(dock.top())),
                                         T::withAlpha(StoryTheme::hangar.accent(), 95).toRgb(), 255),
                 QString());
        QVERIFY(
            RenderProbe::sameColor(RenderProbe::pixel(img, 5, int(dock.bottom()) - 1), StoryTheme::hangar.base(), 4));

        // A tall dock is capped at 0.36 of the stage and scrolls.
        dockContent->setFixedHeight(600);
        // The same two widgets are passed again after the height change, and the build is forced
        // so that dockRect() is up to date when read. The content with its extra 22 pixels would
        // need 622, while the cap is 0.36 * 768 = 276.48.
        stage->setProps({.stage = picture, .dock = dockContent});
        stage->ensureBuilt();
        QVERIFY(qFuzzyCompare(stage->dockRect().height(), 0.36 * 768));
    }

    // What the dock's content paints past its box within the dock's margins
    // shows: the panel's margins are not a cut.
    void dockContentPaintsPastItsBox_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("reach");
        QTest::newRow("tablet") << QSize(1024, 768) << 9;
        QTest::newRow("phone") << QSize(390, 844) << 7;
    }
    void dockContentPaintsPastItsBox()
    {
        QFETCH(QSize, size);
        QFETCH(int, reach);
        Host host(size);
        ThemedAppState app(&host.window);
        auto *box = new StageReachBox(reach);
        auto *stage = new StoryStage({.stage = new QWidget, .dock = box}, &host.window);
        stage->setGeometry(host.window.rect());
        stage->show();
        stage->ensureBuilt();
        QCoreApplication::processEvents();
        const QImage img = RenderProbe::grab(&host.window);
        // Translates the box into window coordinates, because the image is a grab of the whole
        // window. It is read only after the build and the event processing, when the layout has
        // placed the box.
        const QRect boxRect(box->mapTo(&host.window, QPoint()), box->size());
        QVERIFY(stage->dockRect().contains(boxRect));
        const int x = boxRect.center().x();
        QCOMPARE(RenderProbe::checkPixel(img, QPoint(x, boxRect.center().y()), Qt::red), QString());
        // Checks the outermost blue rows, the first ones a clip would remove. For a box on rows
        // 100 to 139 with a reach of 9, blue covers 91 to 99 and 140 to 148, and the samples fall
        // on 91 and 148. QRect::bottom() is already the last row inside, so adding the reach needs
        // no correction.
        QCOMPARE(RenderProbe::checkPixel(img, QPoint(x, boxRect.top() - reach), Qt::blue), QString());
        QCOMPARE(RenderProbe::checkPixel(img, QPoint(x, boxRect.bottom() + reach), Qt::blue), QString());
    }

    void illustrationZoomsOncePerPicture()
    {
        Host host;
        auto *picture = new StoryIllustration({.url = QStringLiteral("night-wash"), .motion = true}, &host.window);
        picture->setGeometry(host.window.rect());
        picture->show();
        QCoreApplication::processEvents();
        QVERIFY(picture->zoom());
        QVERIFY(picture->zoom()->isAnimating());
        // After 700 ms the zoom has reached its full scale of 1.045.
        m_clock->advance(700);
        QVERIFY(qFuzzyCompare(picture->pictureScale(), 1.045));
        // The picture is named for assistive technologies; its blurred copy is not.
        QStringList labels;
        for (ArtImage *art : picture->findChildren<ArtImage *>())
            labels << art->props().semanticLabel.value_or(QString());
        // Sorting makes the comparison independent of the order in which the children are found;
        // the empty label sorts first.
        labels.sort();
        QCOMPARE(labels, (QStringList{QString(), QStringLiteral("绘本插画")}));
        // A different url starts the zoom over: the scale drops back to about 1 and needs another
        // 700 ms to reach 1.045.
        picture->setProps({.url = QStringLiteral("nook"), .motion = true});
        QVERIFY(picture->pictureScale() < 1.001);
        m_clock->advance(700);
        QVERIFY(qFuzzyCompare(picture->pictureScale(), 1.045));
        // Switching motion off resets it.
        picture->setProps({.url = QStringLiteral("nook"), .motion = false});
        // No clock advance comes before these checks, so the reset has to be immediate rather than
        // animated.
        QCOMPARE(picture->pictureScale(), 1.0);
        QCOMPARE(picture->zoom()->value(), 0.0);
        QVERIFY(!picture->framed());
        QCOMPARE(picture->pictureRect(), QRectF(host.window.rect()));
    }

    void illustrationFramedOnPhones()
    {
        Host host({390, 500});
        // Set before the picture exists. Reduced motion must win over the motion = true in the
        // props, which is why the scale stays at 1.
        host.scope->setReduceMotion(true);
        auto *picture = new StoryIllustration({.url = QStringLiteral("night-wash"), .motion = true}, &host.window);
        picture->setGeometry(host.window.rect());
        picture->show();
        picture->ensureBuilt();
        QCoreApplication::processEvents();
        QVERIFY(picture->framed());
        QCOMPARE(picture->pictureScale(), 1.0);
        const QRectF frame = picture->pictureRect();
        // The frame leaves 24 of the 390 pixels free and keeps a 4:3 shape: 366 * 0.75 = 274.5,
        // with one pixel allowed for rounding.
        QCOMPARE(frame.width(), 366.0);
        QVERIFY(std::abs(frame.height() - 366 * 0.75) <= 1);
    }

    void captionHighlightsCodePoints()
    {
        // The count goes in as code points and comes out as UTF-16 units, ready for indexing a
        // QString. A count beyond the end is limited to the text, so 10 on a two character string
        // gives 2.
        QCOMPARE(StoryCaption::highlightLength(QStringLiteral("小熊"), 0), 0);
        QCOMPARE(StoryCaption::highlightLength(QStringLiteral("小熊"), 10), 2);
        // 😀 is two UTF-16 units but one code point.
        QCOMPARE(StoryCaption::highlightLength(QStringLiteral("😀好"), 1), 2);
        // A family emoji is split by code point.
        QCOMPARE(StoryCaption::highlightLength(QStringLiteral("👨‍👩"), 2), 3);

        Host host;
        // Half of the eight characters are highlighted. At a text size of 22 the caption needs
        // roughly 176 pixels, so it fits on one line and the left to right comparison below is
        // meaningful.
        auto *caption = new StoryCaption({.text = QStringLiteral("小熊在月亮上睡觉"), .highlighted = 4}, &host.window);
        caption->setGeometry(0, 0, 1024, caption->heightForWidth(1024));
        caption->show();
        caption->ensureBuilt();
        QCOMPARE(caption->textSize(), 22.0);
        QVERIFY(caption->height() <= 3.15 * 22 + 1);
        QCOMPARE(Semantics::of(caption)->label, QStringLiteral("小熊在月亮上睡觉"));
        const QImage img = caption->renderPainted();
        // The alpha limit drops the smoothed glyph edges. The two text colours differ by over 100
        // in blue, so the tolerances cannot confuse them.
        const QRect lit = RenderProbe::boundsWhere(img, [](const QColor &c) {
            return c.alpha() > 200 && RenderProbe::sameColor(c, QColor(0xFF, 0xD8, 0x6B), 12);
        });
        const QRect plain = RenderProbe::boundsWhere(img, [](const QColor &c) {
            return c.alpha() > 200 && RenderProbe::sameColor(c, QColor(0xFF, 0xF1, 0xD8), 6);
        });
        QVERIFY(!lit.isEmpty());
        QVERIFY(!plain.isEmpty());
        // Comparing both edges shows that the highlight sits at the start of the text and that
        // plain text follows it.
        QVERIFY(lit.right() < plain.right());
        QVERIFY(lit.left() < plain.left());
    }

    void dockStatus()
    {
        Host host;
        auto *status = new StoryDockStatus({}, &host.window);
        status->show();
        status->ensureBuilt();
        // With neither a page label nor the AI mark the status takes no space, so a dock need not
        // reserve any for it.
        QCOMPARE(status->sizeHint(), QSize(0, 0));
        status->setProps({.pageLabel = QStringLiteral("第 2 页"), .showAi = true});
        status->ensureBuilt();
        // isVisibleTo() asks about visibility relative to the status widget, so the result does
        // not depend on whether the surrounding window is on screen.
        QVERIFY(status->chip()->isVisibleTo(status));
        QVERIFY(status->aiLabel()->isVisibleTo(status));
        QCOMPARE(status->chip()->props().text, QStringLiteral("第 2 页"));
        QCOMPARE(status->aiLabel()->props().text, QStringLiteral("AI 生成"));

        Host phone({390, 844});
        auto *small = new StoryDockStatus({.pageLabel = QStringLiteral("2/5"), .showAi = true}, &phone.window);
        small->show();
        small->ensureBuilt();
        QVERIFY(small->compact());
        // On a phone the page chip is dropped even though a label was given, yet the widget still
        // claims some height.
        QVERIFY(!small->chip()->isVisibleTo(small));
        QVERIFY(small->sizeHint().height() > 0);
    }

    void dockArrangement()
    {
        Host host;
        auto *back = new RoundButton({.icon = KI::back, .label = QStringLiteral("返回"), .size = 48});
        auto *content = new QWidget;
        content->setFixedHeight(60);
        auto *actions = new QWidget;
        actions->setFixedSize(120, 48);
        auto *status = new QWidget;
        status->setFixedSize(50, 40);
        auto *dock = new StoryDock({.back = back, .content = content, .actions = actions, .status = status},
                                   &host.window);
        dock->setGeometry(0, 0, 800, dock->heightForWidth(800));
        dock->show();
        dock->ensureBuilt();
        // Content starts 6 pixels after the back button, the same gap that separates the other
        // parts of the row.
        QCOMPARE(content->x(), back->sizeHint().width() + 6);
        QCOMPARE(status->geometry().right(), 799);
        // QRect::right() is the last pixel inside, hence the extra 1 for a gap of 6. With the dock
        // 800 wide, status covers 750 to 799, actions 624 to 743, and content ends at 617.
        QCOMPARE(actions->geometry().right(), status->x() - 6 - 1);
        QCOMPARE(content->geometry().right(), actions->x() - 6 - 1);

        dock->setProps({.back = back, .content = content, .actions = actions, .status = status, .stackActions = true});
        // Stacking changes the height needed, so it is asked for again after setProps(). Actions
        // move to their own row 4 pixels below the content: 60 + 4 + 48 = 112.
        dock->resize(800, dock->heightForWidth(800));
        dock->ensureBuilt();
        QCOMPARE(actions->y(), 60 + 4);
        QCOMPARE(dock->height(), 60 + 4 + 48);
    }

    void menuSheetRunsTheChosenActionAfterClosing()
    {
        // Two columns need both enough items and enough width: three items stay in one column even
        // at 600, and four switch exactly at 460.
        QVERIFY(!StoryDockMenuSheet::twoColumns(600, 3));
        QVERIFY(!StoryDockMenuSheet::twoColumns(459, 4));
        QVERIFY(StoryDockMenuSheet::twoColumns(460, 4));

        Host host;
        QStringList ran;
        auto *menu =
            new StoryDockMenu({.items = {{QStringLiteral("重画这一页"), [&] { ran << QStringLiteral("redraw"); }},
                                         {QStringLiteral("换个结局"), [&] { ran << QStringLiteral("ending"); }}}},
                              &host.window);
        menu->setGeometry(10, 10, 48, 48);
        menu->show();
        QCOMPARE(menu->button()->props().label, QStringLiteral("更多操作"));
        QCOMPARE(menu->button()->toolTip(), QStringLiteral("更多操作"));

        RunningTask running(menu->openSheet());
        // Lets the opening animation pass before the sheet's contents are looked up.
        m_clock->advance(300);
        const auto sheets = OverlayHost::of(&host.window)->entriesOf<BottomSheet>();
        QCOMPARE(sheets.size(), 1);
        auto *content = sheets.first()->findChild<StoryDockMenuSheet *>();
        QVERIFY(content);
        QCoreApplication::processEvents();
        QCOMPARE(content->buttons().size(), 2);
        // Index 1 is the second item, the one that records "ending". Choosing it shows that the
        // button is matched to its own action rather than to the first in the list. The cast is
        // unchecked and relies on the sheet building KidButton objects.
        auto *first = static_cast<KidButton *>(content->buttons().at(1));
        QCOMPARE(first->props().kind, KidButtonKind::quiet);
        QCOMPARE(static_cast<KidButton *>(content->buttons().at(0))->props().kind, KidButtonKind::cream);
        QVERIFY(Semantics::activate(first));
        // Nothing runs while the sheet is still leaving.
        QVERIFY(ran.isEmpty());
        m_clock->advance(300);
        // The action has to have run by the time the task from openSheet() finishes, which happens
        // only after the leaving animation has been advanced.
        QVERIFY(running.wait(1000));
        QCOMPARE(ran, QStringList{QStringLiteral("ending")});

        // Closing with the close button runs nothing.
        RunningTask again(menu->openSheet());
        m_clock->advance(300);
        QCoreApplication::processEvents();
        // Opens a second sheet from the same menu and takes the last entry, the most recently
        // added one.
        auto *sheet = OverlayHost::of(&host.window)->entriesOf<BottomSheet>().last();
        auto *close = sheet->findChild<StoryDockMenuSheet *>()->closeButton();
        QCOMPARE(Semantics::of(close)->label, QStringLiteral("关闭更多操作"));
        QVERIFY(Semantics::activate(close));
        m_clock->advance(300);
        QVERIFY(again.wait(1000));
        // The count is still 1 from the first round, so closing ended the task without running an
        // action.
        QCOMPARE(ran.size(), 1);
    }
};

PELLORIA_TEST(TestStoryStage)

}  // namespace tst_story_stage

#include "tst_story_stage.moc"
