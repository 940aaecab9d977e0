/*
 * Exercises the mascot, the scene with its backdrop and ambience, the page header and the guide's
 * speech bubble. Tests place a widget in a Host window, then change props, theme, text scale or
 * reduce motion and step the fake clock to sample animations at chosen moments. Work that follows
 * the first show is queued, so tests that depend on it call settle before looking. Pure
 * calculations such as badge sizes, backdrop choices and particle paths are checked through static
 * or free functions without a window.
 */
#include "fake_clock.h"
#include "render_probe.h"
#include "themed_app_state.h"

#include "test_runner.h"
#include "ui/animation_controller.h"
#include "ui/announcer.h"
#include "ui/cross_fade.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_widgets.h"
#include "widgets/round_button.h"
#include "widgets/story_theme_motion.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTest>

namespace tst_kid_scene {

namespace {

// Counts the paints a widget receives.
struct PaintCount : QObject
{
    // Counting starts when the filter is installed, so a widget's first paints are left out if it
    // has been shown and settled before.
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on, so the widget still paints as usual while being
        // counted.
        return false;
    }
    int count = 0;
};

struct Host
{
    explicit Host(QSize size = {1024, 768})
    {
        window.resize(size);
        // The scope is kept so that a test can change text scale or reduce motion later, while
        // widgets are already mounted.
        scope = MediaScope::attach(&window);
        scope->setSize(QSizeF(size));
        window.show();
    }
    QWidget window;
    MediaScope *scope;
};

}  // namespace

class TestKidScene : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeClock> m_clock;

    // Lets the after-first-show hooks run.
    static void settle() { QCoreApplication::processEvents(); }

private slots:
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        // The announcer is one shared instance, so texts spoken in an earlier test would otherwise
        // still be in its record.
        Announcer::instance().clearRecord();
    }
    void cleanup() { m_clock.reset(); }

    void assetNames()
    {
        QCOMPARE(mascotAsset(Mood::think), QStringLiteral("assets/images/mascot-think.png"));
        QCOMPARE(art(QStringLiteral("night-wash")), QStringLiteral("assets/images/night-wash.webp"));
        QCOMPARE(sceneBgText(SceneBg::nightWash), QStringLiteral("SceneBg.nightWash"));
    }

    void moodBadges_data()
    {
        QTest::addColumn<Mood>("mood");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<KI>("icon");
        // For rows without a badge the diameter and icon columns are not read, since the test
        // returns once it has seen that no badge exists.
        QTest::newRow("wave has none") << Mood::wave << 300.0 << false << 0.0 << KI::star;
        QTest::newRow("ask has none") << Mood::ask << 300.0 << false << 0.0 << KI::star;
        QTest::newRow("too narrow") << Mood::cheer << 71.9 << false << 0.0 << KI::star;
        // The diameter is 0.24 of the width, held between 24 and 42: 300 would give 72 and is cut
        // to 42, 80 would give 19.2 and is raised to 24, and 120 gives 28.8 unchanged.
        QTest::newRow("wide is clamped to 42") << Mood::listen << 300.0 << true << 42.0 << KI::sound;
        QTest::newRow("narrow is clamped to 24") << Mood::think << 80.0 << true << 24.0 << KI::sparkles;
        QTest::newRow("rest shows a moon") << Mood::rest << 120.0 << true << 28.8 << KI::moon;
    }
    void moodBadges()
    {
        QFETCH(Mood, mood);
        QFETCH(qreal, width);
        QFETCH(bool, shown);
        QFETCH(qreal, diameter);
        QFETCH(KI, icon);
        const auto badge = partnerMoodBadge(mood, StoryTheme::clouds, width);
        // Whether a badge exists is compared first, because reading the diameter or icon of an
        // empty optional is undefined.
        QCOMPARE(badge.has_value(), shown);
        if (!shown)
            return;
        QVERIFY(qFuzzyCompare(badge->diameter, diameter));
        QCOMPARE(badge->icon, icon);
    }

    void bedtimeGuideShowsMoodPictures()
    {
        Host host;
        auto *mascot = new Mascot({.mood = Mood::ask, .width = 160, .height = 160}, &host.window);
        mascot->show();
        mascot->ensureBuilt();
        QCOMPARE(mascot->picturePath(), mascotAsset(Mood::ask));
        QCOMPARE(mascot->tilt(), 0.0);
        QVERIFY(!mascot->badge());
        // For the bedtime guide the mood is told by the picture file: cheer swaps the picture and
        // adds no glow, unlike the theme partner in the next test.
        mascot->setProps({.mood = Mood::cheer, .width = 160, .height = 160});
        QVERIFY(!mascot->hasGlow());
        QCOMPARE(mascot->picturePath(), mascotAsset(Mood::cheer));
        // Without onTap: a picture named after the guide.
        QCOMPARE(Semantics::of(mascot)->role, QAccessible::Graphic);
        QCOMPARE(Semantics::of(mascot)->label, QStringLiteral("灯灯"));
        // Something is drawn in the box even without picture files.
        const QImage img = mascot->renderPainted();
        QVERIFY(!RenderProbe::opaqueBounds(img).isEmpty());
    }

    void themePartnerShowsMoodByTiltGlowAndBadge()
    {
        Host host;
        ThemedAppState app(&host.window);
        app.setTheme(StoryTheme::fireflies);
        auto *mascot = new Mascot({.mood = Mood::ask, .width = 160, .height = 160}, &host.window);
        mascot->show();
        mascot->ensureBuilt();
        // A theme partner has one picture for both moods tested here. The mood shows in other
        // ways: ask leans it by -0.04 without a badge, cheer adds glow and badge.
        QCOMPARE(mascot->picturePath(), QStringLiteral("assets/images/mascot-lulu.webp"));
        QCOMPARE(mascot->tilt(), -0.04);
        QVERIFY(!mascot->badge());
        mascot->setProps({.mood = Mood::cheer, .width = 160, .height = 160});
        mascot->ensureBuilt();
        QVERIFY(mascot->hasGlow());
        QVERIFY(mascot->badge());
        QCOMPARE(mascot->picturePath(), QStringLiteral("assets/images/mascot-lulu.webp"));
        // A theme change restyles the mounted character.
        app.setTheme(StoryTheme::bedtime);
        mascot->ensureBuilt();
        QCOMPARE(mascot->picturePath(), mascotAsset(Mood::cheer));
        QVERIFY(!mascot->hasGlow());
    }

    void greetingHopsAndIdleBobs()
    {
        Host host;
        auto *mascot = new Mascot({.mood = Mood::wave, .width = 200, .height = 200, .greet = true, .idle = true},
                                  &host.window);
        mascot->show();
        // The greeting and the idle movement start from a hook that runs after the first show, so
        // events have to be processed before the controllers are looked at.
        settle();
        QVERIFY(mascot->wave()->isAnimating());
        QVERIFY(mascot->idle()->isRepeating());
        m_clock->advance(225);
        // Half way through the bedtime hop: 6 up, plus the bob.
        const qreal h = std::min(0.025 * 200, 6.0);
        const qreal f = Curve::easeInOut().transform(mascot->idle()->value());
        QVERIFY(std::abs(mascot->offset().y() - (-6 - (f - 0.5) * 2 * h)) < 0.05);
        // In total 525 ms have passed, more than twice the half-way point at 225, so the single
        // hop is over.
        m_clock->advance(300);
        QVERIFY(!mascot->wave()->isAnimating());
    }

    void stillMoodsNeverMove_data()
    {
        QTest::addColumn<Mood>("mood");
        QTest::addColumn<bool>("reduce");
        QTest::newRow("listen") << Mood::listen << false;
        QTest::newRow("rest") << Mood::rest << false;
        QTest::newRow("reduce motion") << Mood::cheer << true;
    }
    void stillMoodsNeverMove()
    {
        QFETCH(Mood, mood);
        QFETCH(bool, reduce);
        Host host;
        host.scope->setReduceMotion(reduce);
        int taps = 0;
        // Both the greeting and the idle movement are asked for, so their absence below comes from
        // the mood or from reduce motion and not from the props.
        auto *mascot = new Mascot(
            {.mood = mood, .onTap = [&] { ++taps; }, .width = 200, .height = 200, .greet = true, .idle = true},
            &host.window);
        mascot->show();
        settle();
        QVERIFY(mascot->isStatic());
        QVERIFY(!mascot->idle()->isAnimating());
        m_clock->advance(200);
        QCOMPARE(mascot->offset(), QPointF());
        // Standing still does not mean standing upright: the rotation stays at the tilt that
        // belongs to the mood, which need not be zero.
        QCOMPARE(mascot->rotation(), mascot->tilt());
        // The tap must still reach the caller, but it may not start a hop. The mascot is looked at
        // again 100 ms later, when a hop would be well under way.
        QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(taps, 1);
        m_clock->advance(100);
        QCOMPARE(mascot->offset(), QPointF());
        QCOMPARE(mascot->rotation(), mascot->tilt());
    }

    void tapRestartsTheHop()
    {
        Host host;
        int taps = 0;
        // Neither greet nor idle is set, so the taps are the sole cause of the wave movement
        // measured here.
        auto *mascot = new Mascot({.mood = Mood::wave, .onTap = [&] { ++taps; }, .width = 200, .height = 200},
                                  &host.window);
        mascot->show();
        mascot->ensureBuilt();
        QCOMPARE(Semantics::of(mascot)->label, QStringLiteral("再听一遍灯灯的话"));
        QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(100, 100));
        m_clock->advance(300);
        // After 300 of the hop's 450 ms the value is about 0.67. The second tap comes while the
        // hop is still running and must put it back to the start rather than let it finish or be
        // ignored.
        QVERIFY(mascot->wave()->value() > 0.6);
        QTest::mouseClick(mascot, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(mascot->wave()->value() < 0.01);
        QCOMPARE(taps, 2);
    }

    void sceneBackdrops_data()
    {
        QTest::addColumn<SceneBg>("bg");
        QTest::addColumn<StoryTheme>("theme");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QColor>("surface");
        QTest::addColumn<int>("stops");
        // The plain background keeps its own picture and colour even with a theme set, so clouds
        // leaves no trace in this row.
        QTest::newRow("plain ignores the theme")
            << SceneBg::plain << StoryTheme::clouds << "night-wash" << QColor(0x17, 0x17, 0x31) << 2;
        QTest::newRow("bedtime home") << SceneBg::home << StoryTheme::bedtime << "nook" << QColor(0x24, 0x20, 0x39)
                                      << 4;
        // Story and home share a picture in the bedtime theme but not their colours: story has the
        // darker surface and two gradient stops where home has four.
        QTest::newRow("bedtime story") << SceneBg::story << StoryTheme::bedtime << "nook" << QColor(0x17, 0x17, 0x31)
                                       << 2;
        // Outside bedtime the picture key is built from the theme's name and the surface is the
        // theme's base colour, for both story and nightWash.
        QTest::newRow("themed story") << SceneBg::story << StoryTheme::hangar << "theme-hangar"
                                      << StoryTheme::hangar.base() << 2;
        QTest::newRow("themed wash") << SceneBg::nightWash << StoryTheme::fireflies << "theme-fireflies"
                                     << StoryTheme::fireflies.base() << 2;
    }
    void sceneBackdrops()
    {
        QFETCH(SceneBg, bg);
        QFETCH(StoryTheme, theme);
        QFETCH(QString, key);
        QFETCH(QColor, surface);
        QFETCH(int, stops);
        const KidScene::Backdrop backdrop = KidScene::backdropFor(bg, theme);
        QCOMPARE(backdrop.key, key);
        QCOMPARE(backdrop.colors.size(), stops);
        QCOMPARE(KidScene::surfaceFor(bg, theme), surface);
    }

    void sceneLaysOutAndPlaysAmbience()
    {
        Host host;
        ThemedAppState app(&host.window);
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home}, &host.window);
        scene->setGeometry(host.window.rect());
        scene->show();
        scene->ensureBuilt();
        QCOMPARE(scene->backdropKey(), QStringLiteral("nook"));
        // The insets are 44 at the left and right and 26 at the top and bottom, which leaves 936
        // by 716 for the content.
        QCOMPARE(content->geometry(), QRect(44, 26, 1024 - 88, 768 - 52));
        QVERIFY(scene->ambience());
        QCOMPARE(scene->ambience()->props().theme, StoryTheme::bedtime);
        QVERIFY(scene->ambience()->motion()->isAnimating());
        // The text scale inside is held at 1.3.
        host.scope->setTextScale(1.8);
        // The limit applies to what the content sees: the window's scope is at 1.8, while a lookup
        // from inside the scene yields 1.3.
        QCOMPARE(MediaScope::of(content).textScale, 1.3);

        // A new picture cross-fades.
        app.setTheme(StoryTheme::clouds);
        scene->ensureBuilt();
        QCOMPARE(scene->backdropKey(), QStringLiteral("theme-clouds"));
        // No time has been stepped since the theme changed, so the fade has begun and cannot have
        // finished.
        QVERIFY(scene->backdropSwitcher()->isFading());
    }

    void sceneUnderReduceMotion()
    {
        Host host({390, 844});
        host.scope->setReduceMotion(true);
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home}, &host.window);
        scene->setGeometry(host.window.rect());
        scene->show();
        scene->ensureBuilt();
        // Reduce motion is set before the scene is built, and then the ambience is not created at
        // all instead of being created and held still.
        QVERIFY(!scene->ambience());
        // On a phone-sized window the insets shrink to 15 at the sides, 11 at the top and 12 at
        // the bottom, which is where the 23 comes from.
        QCOMPARE(content->geometry(), QRect(15, 11, 390 - 30, 844 - 23));
        // The same content widget is passed again because the new props replace the old ones as a
        // whole. The picture changes from nook to night-wash, but at once and without a fade.
        scene->setProps({.child = content, .bg = SceneBg::plain});
        scene->ensureBuilt();
        QCOMPARE(scene->backdropKey(), QStringLiteral("night-wash"));
        QVERIFY(!scene->backdropSwitcher()->isFading());
    }

    void ambienceBurst()
    {
        const QSizeF size(720, 480);
        // Nothing is drawn at the ends of the burst, and the number of shapes in the middle
        // depends on the theme.
        QCOMPARE(StoryThemeAmbience::shapesAt(StoryTheme::fireflies, 0.0), 0);
        QCOMPARE(StoryThemeAmbience::shapesAt(StoryTheme::fireflies, 0.5), 8);
        QCOMPARE(StoryThemeAmbience::shapesAt(StoryTheme::clouds, 0.5), 4);
        QCOMPARE(StoryThemeAmbience::shapesAt(StoryTheme::clouds, 1.0), 0);
        QCOMPARE(StoryThemeAmbience::scaleFor(QSizeF(1200, 900)), 1.6);
        QCOMPARE(StoryThemeAmbience::scaleFor(QSizeF(360, 800)), 1.0);
        // Particle 3 waits until 0.24 and ends its path exactly at 1.
        const QPointF start = StoryThemeAmbience::particleCentre(3, size, false, 0.0);
        QCOMPARE(StoryThemeAmbience::particleCentre(3, size, false, 0.24), start);
        QVERIFY(StoryThemeAmbience::particleCentre(3, size, false, 0.25) != start);
        // Drift distances are multiplied by the scale for this size, so the expected end points
        // below have to use the same factor.
        const qreal a = StoryThemeAmbience::scaleFor(size);
        const QPointF end = StoryThemeAmbience::particleCentre(3, size, false, 1.0);
        // The path ends 23 scaled units above 0.58 of the height, that is above 278.4, and 18
        // units left of 0.87 of the width, that is of 626.4. When mirrored, the particle ends 18
        // units to the right of the same 626.4, so the anchor stays and just the drift is turned.
        QVERIFY(qFuzzyCompare(end.y(), 0.58 * 480 - 23 * a));
        QVERIFY(qFuzzyCompare(end.x(), 0.87 * 720 - 18 * a));
        // Mirroring turns the drift round.
        QVERIFY(qFuzzyCompare(StoryThemeAmbience::particleCentre(3, size, true, 1.0).x(), 0.87 * 720 + 18 * a));

        Host host;
        auto *ambience = new StoryThemeAmbience({.theme = StoryTheme::bedtime}, &host.window);
        ambience->setGeometry(host.window.rect());
        ambience->show();
        // At the very start nothing is painted. The burst is visible after 700 ms and has vanished
        // again after 1450 ms.
        QVERIFY(RenderProbe::opaqueBounds(ambience->renderPainted()).isEmpty());
        m_clock->advance(700);
        QVERIFY(!RenderProbe::opaqueBounds(ambience->renderPainted()).isEmpty());
        m_clock->advance(750);
        QVERIFY(RenderProbe::opaqueBounds(ambience->renderPainted()).isEmpty());
        // Another theme plays again.
        ambience->setProps({.theme = StoryTheme::hangar});
        QVERIFY(ambience->motion()->isAnimating());
    }

    // The lights cover a few small boxes of a scene as large as the window: a
    // burst repaints those boxes, never the scene between them.
    void ambienceRepaintsOnlyItsLights()
    {
        const QSizeF size(1024, 768);
        for (const double t : {0.2, 0.5, 0.8}) {
            QImage frame(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            {
                QPainter p(&frame);
                StoryThemeAmbience::paintBurst(p, size, StoryTheme::clouds, false, t);
            }
            // Clouds shows four shapes, so four boxes cover the burst at this moment. They must be
            // worked out with the same size, mirroring and time as the painting.
            QRegion boxes;
            for (int i = 0; i < 4; ++i)
                boxes += StoryThemeAmbience::lightBox(i, size, false, t);
            int lit = 0;
            int outside = 0;
            // Every second row and column is sampled, a quarter of the pixels, which is enough to
            // notice a light that leaves its box and keeps the loop short.
            for (int y = 0; y < frame.height(); y += 2) {
                const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
                for (int x = 0; x < frame.width(); x += 2) {
                    if (qAlpha(line[x]) == 0)
                        continue;
                    ++lit;
                    if (!boxes.contains(QPoint(x, y)))
                        ++outside;
                }
            }
            // Without a lit pixel the check for outside pixels would pass on an empty picture, so
            // the burst must be seen to paint something.
            QVERIFY(lit > 0);
            QCOMPARE(outside, 0);
        }

        Host host;
        // This widget lies in the middle of the window and is created before the ambience, so it
        // is stacked beneath it. Qt repaints what lies under a translucent widget, so an update
        // that covers the middle would show up as a paint here.
        auto *middle = new QWidget(&host.window);
        middle->setGeometry(400, 300, 200, 150);
        middle->show();
        auto *ambience = new StoryThemeAmbience({.theme = StoryTheme::clouds}, &host.window);
        ambience->setGeometry(host.window.rect());
        ambience->show();
        settle();
        // The counters are attached after the first show has settled. Earlier, they would have
        // counted the initial paint of both widgets and the zero below could not hold.
        PaintCount lights(ambience);
        PaintCount under(middle);
        // Steps of 50 ms add up to one second of the burst. Events are processed after each step
        // because Qt merges pending updates into one paint, which would hide what the single
        // frames repaint.
        for (int step = 0; step < 20; ++step) {
            m_clock->advance(50);
            settle();
        }
        QVERIFY(lights.count > 0);
        QCOMPARE(under.count, 0);
    }

    void headerBandAndTitle()
    {
        Host host({390, 844});
        auto *header = new KidHeader({.onBack = [] {}, .title = QStringLiteral("我的书架")}, &host.window);
        header->setGeometry(0, 0, 390, 68);
        header->show();
        header->ensureBuilt();
        // The title band starts at 0.19 of the width less 20: 74.1 - 20 gives 54.1 on this 390
        // wide header.
        QVERIFY(qFuzzyCompare(header->titleBand().left(), 390 * 0.19 - 20));
        QCOMPARE(header->titleSize(), 23.0);
        QVERIFY(Semantics::of(header->titleWidget())->heading);
        QCOMPARE(header->backButton()->props().label, QStringLiteral("返回"));
        QCOMPARE(header->backButton()->geometry().left(), 0);

        auto *action = new QWidget;
        action->setFixedSize(48, 48);
        // These props have no title, so the title widget is hidden and not just left empty. A back
        // label given by the caller replaces the default one.
        header->setProps({.onBack = [] {}, .actions = {action}, .backLabel = QStringLiteral("取消，回到儿童模式")});
        header->ensureBuilt();
        QVERIFY(header->titleWidget()->isHidden());
        // QRect::right is the last column inside, so 389 means that the action ends flush with the
        // 390 wide header.
        QCOMPARE(action->geometry().right(), 389);
        QCOMPARE(header->backButton()->props().label, QStringLiteral("取消，回到儿童模式"));
    }

    void bubbleSpeaksAndFades()
    {
        Host host;
        int taps = 0;
        auto *bubble = new GuideBubble({.text = QStringLiteral("你好呀"), .onTap = [&] { ++taps; }}, &host.window);
        bubble->setGeometry(20, 20, 500, bubble->heightForWidth(500));
        bubble->show();
        bubble->ensureBuilt();
        // The spoken label is a fixed request to hear the line again followed by the text, so a
        // new text changes the label as well.
        QCOMPARE(Semantics::of(bubble)->label, QStringLiteral("重听灯灯的话，你好呀"));
        QVERIFY(Semantics::of(bubble)->liveRegion);
        QCOMPARE(bubble->height(), 64);
        QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(400, 30));
        QCOMPARE(taps, 1);

        // Text and speaking change together and start two animations: the new line fades in from
        // nearly 0 and the glyph eases to its speaking colour.
        bubble->setProps({.text = QStringLiteral("讲个故事吧"), .onTap = [&] { ++taps; }, .speaking = true});
        bubble->ensureBuilt();
        QVERIFY(Announcer::instance().texts().contains(QStringLiteral("重听灯灯的话，讲个故事吧")));
        QVERIFY(bubble->textFade() < 0.01);
        // Half way through the 160 ms the glyph is still short of its target colour; the second
        // step brings both animations to their end.
        m_clock->advance(80);
        QVERIFY(bubble->glyphColor() != QColor(0xFF, 0xB4, 0x43));
        m_clock->advance(80);
        QCOMPARE(bubble->glyphColor(), QColor(0xFF, 0xB4, 0x43));
        QCOMPARE(bubble->textFade(), 1.0);

        // Under reduce motion the line switches at once; the glyph still eases.
        host.scope->setReduceMotion(true);
        bubble->setProps({.text = QStringLiteral("再见"), .onTap = [&] { ++taps; }, .speaking = false});
        // The fade is complete before any time is stepped, so the line has really skipped its
        // animation. The glyph below still needs two steps of 80 ms to get back to its resting
        // colour.
        QCOMPARE(bubble->textFade(), 1.0);
        m_clock->advance(80);
        QVERIFY(bubble->glyphColor() != QColor(0xFF, 0xD8, 0x6B));
        m_clock->advance(80);
        QCOMPARE(bubble->glyphColor(), QColor(0xFF, 0xD8, 0x6B));
    }
};

PELLORIA_TEST(TestKidScene)

}  // namespace tst_kid_scene

#include "tst_kid_scene.moc"
