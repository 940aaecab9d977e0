// Visible details of the kit a person notices: the scene's backdrop is
// decoded once per size, the guide is redrawn at a new pixel density, a toast
// fits its whole text, scroll bars take the kid and parent looks, the
// avatar's emoji comes from a colour font first.
#include "fake_clock.h"
#include "render_probe.h"

#include "test_runner.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "widgets/adult_scaffold.h"
#include "widgets/kid_scene.h"
#include "widgets/mascot.h"
#include "widgets/scroll_look.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace tst_kit_looks {

namespace {

int kitRefreshes = 0;

QCoro::Task<> kitCountRefresh()
{
    ++kitRefreshes;
    co_return;
}

void kitWheel(QWidget *target, int notches)
{
    const QPointF at(target->width() / 2.0, 20);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

class TestKitLooks : public QObject
{
    Q_OBJECT
private slots:
    void backdropIsDecodedOncePerSize()
    {
        FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        MediaScope::attach(&window)->setSize(QSizeF(800, 600));
        auto *scene = new KidScene({.child = new QWidget, .bg = SceneBg::nightWash}, &window);
        scene->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        scene->ensureBuilt();
        clock.advance(2000);  // the backdrop's fade-in ends: from now on it paints live

        (void)RenderProbe::grab(&window);
        const int first = KidScene::backdropDecodeCount();
        for (int i = 0; i < 5; ++i)
            (void)RenderProbe::grab(&window);
        scene->setProps({.child = scene->props().child, .bg = SceneBg::nightWash});  // a rebuild
        scene->ensureBuilt();
        (void)RenderProbe::grab(&window);
        QCOMPARE(KidScene::backdropDecodeCount(), first);

        // The window and the scene take a new size and paint (twice, to show
        // that the second paint decodes nothing).
        const auto paintAt = [&](QSize size) {
            window.resize(size);
            scene->setGeometry(QRect(QPoint(0, 0), size));
            QCoreApplication::processEvents();
            (void)RenderProbe::grab(&window);
            (void)RenderProbe::grab(&window);
        };
        // A new size decodes once more, and going back finds the first one.
        paintAt(QSize(900, 600));
        QCOMPARE(KidScene::backdropDecodeCount(), first + 1);
        paintAt(QSize(800, 600));
        QCOMPARE(KidScene::backdropDecodeCount(), first + 1);

        // A backdrop prepared ahead (as start-up does for the first page) is
        // the one a scene of that size then paints: one decode, not two.
        KidScene::prepareBackdrop(SceneBg::nightWash, StoryTheme::bedtime, QSize(700, 500), window.devicePixelRatioF());
        QCOMPARE(KidScene::backdropDecodeCount(), first + 2);
        paintAt(QSize(700, 500));
        QCOMPARE(KidScene::backdropDecodeCount(), first + 2);
    }

    // Scenes that paint the same backdrop share one decoded picture; it goes
    // with the last of them, and a later scene decodes it anew.
    void backdropGoesWithItsLastScene()
    {
        FakeClock clock;
        QWidget window;
        window.resize(640, 420);
        MediaScope::attach(&window)->setSize(QSizeF(640, 420));
        auto makeScene = [&] {
            auto *scene = new KidScene({.child = new QWidget, .bg = SceneBg::nightWash}, &window);
            scene->setGeometry(window.rect());
            scene->show();
            QCoreApplication::processEvents();
            scene->ensureBuilt();
            clock.advance(2000);  // past the backdrop's fade-in: it paints live
            (void)RenderProbe::grab(&window);
            return scene;
        };
        window.show();
        QCoreApplication::processEvents();
        KidScene *first = makeScene();
        const int decoded = KidScene::backdropDecodeCount();
        KidScene *second = makeScene();
        QCOMPARE(KidScene::backdropDecodeCount(), decoded);  // shared

        delete first;  // the other scene still paints it
        (void)RenderProbe::grab(&window);
        QCOMPARE(KidScene::backdropDecodeCount(), decoded);
        delete second;  // gone with the last one
        makeScene();
        QCOMPARE(KidScene::backdropDecodeCount(), decoded + 1);
    }

    void guideFollowsThePixelDensity()
    {
        FakeClock clock;
        QWidget window;
        window.resize(400, 400);
        auto *mascot = new Mascot({.mood = Mood::ask, .width = 160, .height = 160}, &window);
        mascot->move(100, 100);
        window.show();
        QCoreApplication::processEvents();
        mascot->ensureBuilt();
        (void)mascot->renderPainted(1.0);
        QCOMPARE(mascot->pictureDevicePixelRatio(), 1.0);
        // Shown on a 2× screen: the picture is drawn again at twice the pixels.
        const QImage sharp = mascot->renderPainted(2.0);
        QCOMPARE(mascot->pictureDevicePixelRatio(), 2.0);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        (void)mascot->renderPainted(1.0);
        QCOMPARE(mascot->pictureDevicePixelRatio(), 1.0);
    }

    void toastFitsItsWholeText()
    {
        FakeClock clock;
        QWidget window;
        window.resize(1000, 600);
        window.show();
        // Texts of many widths: whatever the fraction of a text's width, it fits.
        const QString sentence = QStringLiteral("no room left on the device, 网络好像断了，稍后再试");
        for (qsizetype n = 4; n <= sentence.size(); ++n) {
            const QString text = sentence.left(n);
            showKidToast(&window, text);
            const QList<KidToast *> toasts = OverlayHost::of(&window)->entriesOf<KidToast>();
            KidToast *toast = toasts.last();
            QCOMPARE(toast->text(), text);
            QCOMPARE(toast->shownText(), text);
            toast->removeFromOverlay();
        }
    }

    // Desktop ways to pull-to-refresh: the wheel scrolling up past the top,
    // F5 and Ctrl+R.
    void refreshByWheelAndKeys()
    {
        FakeClock clock;
        kitRefreshes = 0;
        QWidget window;
        window.resize(600, 500);
        auto *scaffold = new AdultScaffold({.title = QStringLiteral("设置"), .onRefresh = kitCountRefresh}, &window);
        scaffold->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        scaffold->ensureBuilt();
        QWidget *viewport = scaffold->scrollArea()->viewport();

        // One notch pulls a little and settles back.
        kitWheel(viewport, 1);
        QCOMPARE(scaffold->pullDistance(), AdultScaffold::kWheelPullPerNotch);
        clock.advance(AdultScaffold::kWheelSettleMs);
        QCOMPARE(scaffold->pullDistance(), 0.0);
        QCOMPARE(kitRefreshes, 0);
        // Scrolling down does not pull.
        kitWheel(viewport, -1);
        QCOMPARE(scaffold->pullDistance(), 0.0);
        // Enough notches in a row refresh.
        kitWheel(viewport, 1);
        kitWheel(viewport, 1);
        QCOMPARE(kitRefreshes, 1);
        QCoreApplication::processEvents();
        QVERIFY(!scaffold->isRefreshing());

        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(kitRefreshes, 2);
        QCoreApplication::processEvents();
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(kitRefreshes, 3);
    }

    void scrollBarsTakeTheLooks_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("width");
        QTest::newRow("kid") << int(ScrollLook::kid) << 8;
        QTest::newRow("adult") << int(ScrollLook::adult) << 6;
    }

    void scrollBarsTakeTheLooks()
    {
        QFETCH(int, look);
        QFETCH(int, width);
        QScrollArea area;
        area.resize(300, 200);
        auto *content = new QWidget;
        content->setMinimumSize(280, 900);
        area.setWidget(content);
        applyScrollLook(&area, ScrollLook(look));
        area.show();
        QCoreApplication::processEvents();
        QScrollBar *bar = area.verticalScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->width(), width);
        // No arrows and no opaque track: the top and the bottom of the bar,
        // where the platform draws its arrow buttons, stay clear.
        const QImage img = RenderProbe::grab(bar);
        QCOMPARE(RenderProbe::pixel(img, width / 2, 1).alpha(), 0);
        QCOMPARE(RenderProbe::pixel(img, width / 2, img.height() - 2).alpha(), 0);
        // The handle shows near the top.
        QVERIFY(RenderProbe::pixel(img, width / 2, 12).alpha() > 0);
    }
};

PELLORIA_TEST(TestKitLooks)

}  // namespace tst_kit_looks

#include "tst_kit_looks.moc"
