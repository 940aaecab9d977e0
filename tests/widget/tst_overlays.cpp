/*
 * Drives toasts, snack bars, bottom sheets and hero flights on a real 800 by 600 window and checks
 * where they stand, how long they last and what they hand back. Each test puts a FakeClock in
 * place before it builds its Window, shows something through the public call, then finds the
 * resulting entry through OverlayHost::of and moves time by hand with advance. Durations and
 * slides are therefore checked to the millisecond or frame without real waiting. The announcer's
 * record is shared by the whole process, so it is emptied before each test.
 */
#include "fake_clock.h"

#include "test_runner.h"
#include "ui/announcer.h"
#include "ui/bottom_sheet.h"
#include "ui/frame_ticker.h"
#include "ui/hero.h"
#include "ui/input_settle.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/semantics.h"
#include "ui/snack_bar.h"
#include "ui/widget.h"

#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace tst_overlays {

namespace {

// The content widget covers the window from its origin, so positions in content and in the window
// are the same numbers. Tests declare it after the FakeClock: locals are destroyed in reverse
// order, so the window and its overlays go while the clock still exists.
struct Window
{
    Window()
    {
        widget.resize(800, 600);
        widget.show();
        content = new QWidget(&widget);
        content->setGeometry(widget.rect());
        // A child made after its parent was shown stays hidden until it is shown itself.
        content->show();
    }
    QWidget widget;
    QWidget *content;
};

// A painted box (its own paint fills it) holding a child of another colour.
class OverlaysFramedBox : public Widget
{
public:
    explicit OverlaysFramedBox(QWidget *parent)
        : Widget(parent)
    {
        auto *inner = new QWidget(this);
        // A plain child widget does not paint its palette's Window colour unless it is told to
        // fill its background.
        inner->setAutoFillBackground(true);
        QPalette palette = inner->palette();
        palette.setColor(QPalette::Window, Qt::red);
        inner->setPalette(palette);
        // In a box of 100 by 100 this leaves a blue frame 10 pixels wide around the red, so a
        // picture shows whether both the box's own paint and its child were drawn.
        inner->setGeometry(10, 10, 80, 80);
    }

protected:
    void paint(QPainter &painter) override { painter.fillRect(rect(), Qt::blue); }
};

// Two pages filling the window, for a flight from the one to the other.
std::pair<QWidget *, QWidget *> heroPages(Window &w)
{
    // The pages are returned hidden. Callers add children first and then show the page, which
    // shows those children with it.
    auto *from = new QWidget(w.content);
    auto *to = new QWidget(w.content);
    from->setGeometry(w.content->rect());
    to->setGeometry(w.content->rect());
    return {from, to};
}

// Asks the host afresh at each call, so a count taken after the clock moves reflects the toasts
// that are left.
QList<KidToast *> kidToasts(QWidget *context)
{
    return OverlayHost::of(context)->entriesOf<KidToast>();
}

}  // namespace

// QtTest runs the private slots as tests, except init, which runs before each test and each data
// row, and those ending in _data, which supply the rows for the slot of the same name. A failed
// QCOMPARE or QVERIFY returns from its slot, so later lines may rely on what was checked.
class TestOverlays : public QObject
{
    Q_OBJECT
private slots:
    void init() { Announcer::instance().clearRecord(); }

    void kidToastDurations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        // The long row has 27 characters, punctuation included: 1000 + 27 * 130 = 4510 ms, well
        // above the 1900 ms of a short text.
        QTest::addColumn<int>("durationMs");
        QTest::newRow("plain") << QStringLiteral("已收藏") << QString() << 1900;
        QTest::newRow("with action") << QStringLiteral("已收藏") << QStringLiteral("撤销") << 3500;
        // A failure and what to do about it stays until it can be read.
        QTest::newRow("long") << QStringLiteral("登录信息无法保存到系统钥匙串，请确认钥匙串可用后再试。") << QString()
                              << 1000 + 27 * 130;
    }
    void kidToastDurations()
    {
        QFETCH(QString, text);
        QFETCH(QString, action);
        QFETCH(int, durationMs);
        FakeClock clock;
        Window w;
        // The computed duration is compared with the table first; the toast on screen is then held
        // to the same number.
        QCOMPARE(KidToast::durationFor(text, !action.isEmpty()), durationMs);
        showKidToast(w.content, text, action, [] {});
        QCOMPARE(kidToasts(w.content).size(), 1);
        QCOMPARE(Announcer::instance().texts(), QStringList{text});
        // One millisecond before the end the toast must still be there, and the next millisecond
        // must remove it, so a duration wrong in either direction fails.
        clock.advance(durationMs - 1);
        // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
        // hand before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(kidToasts(w.content).size(), 1);
        clock.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(kidToasts(w.content).size(), 0);
        // With its last entry gone the host hides too, instead of staying as an empty layer over
        // the page.
        QVERIFY(!OverlayHost::of(w.content)->isVisible());
    }

    void snackBarDurations()
    {
        QCOMPARE(SnackBar::durationFor(QStringLiteral("家长密码已修改")), SnackBar::kDefaultDurationMs);
        const QString long_ = QStringLiteral("设备已解绑。孩子的设备下次联网时会退出登录，需要重新用绑定码登录。");
        QVERIFY(SnackBar::durationFor(long_) > SnackBar::kDefaultDurationMs);
        FakeClock clock;
        Window w;
        adultToast(w.content, long_);
        SnackBarQueue *queue = SnackBarQueue::of(w.content);
        // The long text must outlast the default duration, and then leave exactly when the rest of
        // its own duration has passed.
        clock.advance(SnackBar::kDefaultDurationMs);
        QVERIFY(queue->current());
        clock.advance(SnackBar::durationFor(long_) - SnackBar::kDefaultDurationMs);
        QCOMPARE(queue->current(), nullptr);
    }

    // A toast stands clear of what must stay free below it (a tab bar, the
    // line the child is reading) and, without an action, lets every press
    // through to the page; an action still takes its own presses.
    void noticesLeaveTheirPlaceFree_data()
    {
        QTest::addColumn<bool>("adult");
        QTest::addColumn<QString>("action");
        QTest::newRow("kid toast") << false << QString();
        QTest::newRow("kid toast with action") << false << QStringLiteral("撤销");
        QTest::newRow("parent toast") << true << QString();
    }
    void noticesLeaveTheirPlaceFree()
    {
        QFETCH(bool, adult);
        QFETCH(QString, action);
        FakeClock clock;
        Window w;
        auto *bar = new QPushButton(QStringLiteral("作品"), w.content);
        // The bar takes y 530 to 599, so the notice's bottom must be less than 530.
        bar->setGeometry(0, 600 - 70, 800, 70);
        bar->show();
        OverlayHost::setKeepClear(bar);
        // Something the notice may cover, above the bar.
        auto *page = new QPushButton(QStringLiteral("页面"), w.content);
        page->setGeometry(0, 0, 800, 600 - 70);
        page->show();
        // Siblings made later are stacked above earlier ones, so the page is put back beneath the
        // bar.
        page->lower();
        if (adult)
            adultToast(w.content, QStringLiteral("家长密码已修改"));
        else
            showKidToast(w.content, QStringLiteral("我在听…"), action, [] {});
        OverlayHost *host = OverlayHost::of(w.content);
        QCoreApplication::processEvents();
        QCOMPARE(host->entries().size(), 1);
        OverlayEntry *notice = host->entries().first();
        const QRect place = notice->geometry();
        QVERIFY2(place.bottom() < bar->y(), qPrintable(QStringLiteral("bottom %1").arg(place.bottom())));
        // The notice must stay in the lower half of the window: clearing the bar by jumping to the
        // top does not count.
        QVERIFY(place.top() > 300);
        const QPoint inside = place.center();
        if (action.isEmpty()) {
            // childAt skips widgets that are transparent to the mouse, so it names the widget a
            // press at that point would reach, here the page under the notice.
            QCOMPARE(w.widget.childAt(inside), page);
        } else {
            // The cast holds because the only row with an action is a kid toast; the parent toast
            // row has none.
            auto *toast = static_cast<KidToast *>(notice);
            // The button's position is relative to the toast, so the toast's corner is added to
            // get a point in the window.
            QCOMPARE(w.widget.childAt(toast->actionButton()->geometry().center() + place.topLeft()),
                     toast->actionButton());
        }
        // The bar moves up: the notice follows it.
        bar->setGeometry(0, 600 - 140, 800, 140);
        QCoreApplication::processEvents();
        // The bar now starts at 460, so the old place, just above 530, would fail here.
        QVERIFY(notice->geometry().bottom() < bar->y());
        // Gone: the notice goes back down.
        bar->hide();
        QCoreApplication::processEvents();
        // The first place was measured above a bar 70 high. Without the bar the notice drops by
        // exactly that 70, keeping the same gap to the window's edge.
        QCOMPARE(notice->geometry().bottom(), place.bottom() + 70);
    }

    void kidToastPlacementAndIndependence()
    {
        FakeClock clock;
        Window w;
        showKidToast(w.content, QStringLiteral("一"));
        clock.advance(1000);
        showKidToast(w.content, QStringLiteral("二"));
        const auto toasts = kidToasts(w.content);
        QCOMPARE(toasts.size(), 2);
        const QRect r = toasts.at(0)->geometry();
        // QRect::bottom() is top + height - 1, so one is added to get the true lower edge.
        QCOMPARE(r.bottom() + 1, 600 - KidToast::kBottomGap);
        // The halved width is rounded down for an odd width, hence the tolerance of one pixel
        // around the middle, 400.
        QVERIFY(std::abs(r.left() + r.width() / 2 - 400) <= 1);
        // Kid toasts do not queue or stack: the second stands on the same line as the first while
        // both are up.
        QCOMPARE(toasts.at(1)->geometry().bottom(), r.bottom());
        // Clicks reach the screen below, on the toasts too (they have no action).
        QCOMPARE(w.widget.childAt(100, 100), w.content);
        QCOMPARE(w.widget.childAt(r.center()), w.content);
        // Shows that the point just tested lies under the second toast as well, so the click
        // passed through both.
        QVERIFY(toasts.at(1)->geometry().contains(r.center()));
        // The clock is now at 1900: the first toast's time is up, while the second, shown at 1000,
        // has 1000 ms left. A newer toast neither extends nor cuts short the older one.
        clock.advance(900);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(kidToasts(w.content).size(), 1);
        QCOMPARE(kidToasts(w.content).at(0)->text(), QStringLiteral("二"));
    }

    void kidToastLooks()
    {
        FakeClock clock;
        Window w;
        showKidToast(w.content, QStringLiteral("已收藏"));
        KidToast *toast = kidToasts(w.content).at(0);
        const QImage image = toast->renderPainted();
        // Half height keeps the samples away from the rounded corners: x 0 hits the border and x 5
        // the fill.
        const int midY = image.height() / 2;
        QCOMPARE(image.pixelColor(5, midY), QColor(0x4A, 0x3A, 0x6E));  // surface
        QCOMPARE(image.pixelColor(0, midY), QColor(0x2A, 0x1B, 0x38));  // ink border inside the edge
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);                    // rounded corner
        QCOMPARE(Semantics::of(toast)->label, QStringLiteral("已收藏"));
    }

    void kidToastActionRemovesThenCalls()
    {
        FakeClock clock;
        Window w;
        int calls = 0;
        // Starts at -1 so that a 0 can only have come from the callback.
        int toastsDuringCall = -1;
        showKidToast(w.content, QStringLiteral("已收藏"), QStringLiteral("撤销"), [&] {
            ++calls;
            toastsDuringCall = int(kidToasts(w.content).size());
        });
        KidToast *toast = kidToasts(w.content).at(0);
        QWidget *action = toast->actionButton();
        QVERIFY(action);
        // expandedTo takes the larger of each dimension, so the sizes match only if the button is
        // at least 64 by 44. A button of 60 by 44 would compare against 64 by 44 and fail.
        QCOMPARE(action->size(), QSize(64, 44).expandedTo(action->size()));
        QVERIFY(action->width() >= 64 && action->height() >= 44);
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(calls, 1);
        // The toast has already left the host's list when the callback runs, without any events
        // being delivered, so a callback may show a new toast without meeting the old one.
        QCOMPARE(toastsDuringCall, 0);
        // Goes past the 3500 ms of a toast with an action, to show that its timeout does not call
        // the action a second time.
        clock.advance(5000);
        QCOMPARE(calls, 1);
    }

    void snackBarsQueue()
    {
        FakeClock clock;
        Window w;
        adultToast(w.content, QStringLiteral("已保存"));
        adultToast(w.content, QStringLiteral("已删除"));
        SnackBarQueue *queue = SnackBarQueue::of(w.content);
        QCOMPARE(queue->current()->props().text, QStringLiteral("已保存"));
        // The bar on screen is not counted among those waiting.
        QCOMPARE(queue->waiting(), 1);
        const QRect r = queue->current()->geometry();
        QCOMPARE(r.left(), 15);
        // QRect::right() is left + width - 1, so 784 means a margin of 15 on this side as well.
        QCOMPARE(r.right(), 800 - 15 - 1);
        clock.advance(SnackBar::kDefaultDurationMs);
        // The second bar's time starts when it comes up, not when it was queued; otherwise both
        // would have run out together here.
        QCOMPARE(queue->current()->props().text, QStringLiteral("已删除"));
        clock.advance(SnackBar::kDefaultDurationMs);
        QCOMPARE(queue->current(), nullptr);
        // Each text is announced once, in the order shown.
        QCOMPARE(Announcer::instance().texts(), (QStringList{QStringLiteral("已保存"), QStringLiteral("已删除")}));
    }

    void bottomSheetYieldsChosenValue()
    {
        FakeClock clock;
        Window w;
        QPointer<QPushButton> choice;
        auto task = showModalBottomSheet<QString>(w.content, [&](SheetHandle<QString> sheet) {
            auto *content = new QWidget;
            content->setFixedHeight(200);
            choice = new QPushButton(QStringLiteral("讲一个新故事"), content);
            // The handle is a parameter that ends with the builder, so the click handler keeps its
            // own copy. Using content as the context drops the connection when content is
            // destroyed.
            QObject::connect(choice, &QPushButton::clicked, content, [sheet] { sheet.close(QStringLiteral("new")); });
            return content;
        });
        auto *sheet = OverlayHost::of(w.content)->entriesOf<BottomSheet>().value(0);
        QVERIFY(sheet);
        QCOMPARE(sheet->sheetRect().top(), 600);  // starts below the edge
        // The extra frame makes sure a tick falls at or after the end of the slide.
        clock.advance(BottomSheet::kEnterMs + FrameTicker::kFrameMs);
        // Content 200 high rests on the bottom edge: 600 - 200 = 400.
        QCOMPARE(sheet->sheetRect(), QRect(0, 400, 800, 200));
        QVERIFY(!task.isReady());
        choice->click();
        QVERIFY(!task.isReady());  // still sliding out
        clock.advance(BottomSheet::kExitMs + FrameTicker::kFrameMs);
        QVERIFY(task.isReady());
        // waitFor would sit in an event loop if the task were unfinished, so readiness is checked
        // first.
        const std::optional<QString> result = QCoro::waitFor(task);
        QCOMPARE(result, std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(OverlayHost::of(w.content)->entriesOf<BottomSheet>().size(), 0);
    }

    void bottomSheetDismissYieldsNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("barrier tap") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("drag down") << 2;
        QTest::newRow("window gone") << 3;
    }
    void bottomSheetDismissYieldsNothing()
    {
        QFETCH(int, how);
        FakeClock clock;
        // On the heap because one row destroys the window while the sheet is open.
        auto *w = new Window;
        // Set before the sheet opens, so it stands at its final place without the clock moving.
        MediaScope::attach(&w->widget)->setReduceMotion(true);  // no slide: immediate
        auto task = showModalBottomSheet<int>(w->content, [](SheetHandle<int>) {
            auto *content = new QWidget;
            content->setFixedHeight(200);
            return content;
        });
        auto *sheet = OverlayHost::of(w->content)->entriesOf<BottomSheet>().value(0);
        QCOMPARE(sheet->sheetRect(), QRect(0, 400, 800, 200));
        clock.advance(InputSettle::kSettleMs);  // it takes input once it has settled
        switch (how) {
        case 0:
            // The sheet widget takes the whole window, and y 100 lies above the panel, which
            // starts at 400, so this lands on the barrier.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 100));
            break;
        case 1:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case 2:
            // A pull of 130 pixels, from 450 to 580 on a panel 200 high, is enough to dismiss;
            // smallDragSpringsBack shows that 50 is not.
            QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(400, 450));
            QTest::mouseMove(sheet, QPoint(400, 580));
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(400, 580));
            break;
        case 3:
            delete w;
            // The sheet pointer dangles from here on and is not used again. The null makes the
            // final delete do nothing.
            w = nullptr;
            break;
        }
        QVERIFY(task.isReady());
        // However it was dismissed, the task finishes with an empty optional, even when its window
        // is gone, so awaiting code is not left hanging.
        QCOMPARE(QCoro::waitFor(task), std::optional<int>());
        delete w;
    }

    void smallDragSpringsBack()
    {
        FakeClock clock;
        Window w;
        MediaScope::attach(&w.widget)->setReduceMotion(true);
        auto task = showModalBottomSheet<int>(w.content, [](SheetHandle<int>) {
            auto *content = new QWidget;
            content->setFixedHeight(200);
            return content;
        });
        auto *sheet = OverlayHost::of(w.content)->entriesOf<BottomSheet>().value(0);
        clock.advance(InputSettle::kSettleMs);
        QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(400, 450));
        QTest::mouseMove(sheet, QPoint(400, 500));
        // The panel follows the pointer one to one: pulled from 450 to 500, its top goes from 400
        // to 450.
        QCOMPARE(sheet->sheetRect().top(), 450);
        QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(400, 500));
        QCOMPARE(sheet->sheetRect().top(), 400);
        QVERIFY(!task.isReady());
        // After springing back the sheet can still be dismissed, and the task that stayed open
        // through the drag ends at once.
        sheet->dismiss();
        QVERIFY(task.isReady());
    }

    void heroFliesFromSourceToTarget()
    {
        FakeClock clock;
        Window w;
        auto *from = new QWidget(w.content);
        from->setGeometry(w.content->rect());
        auto *to = new QWidget(w.content);
        to->setGeometry(w.content->rect());
        auto *cover = new QWidget(from);
        cover->setGeometry(40, 60, 72, 100);
        Hero::setTag(cover, QStringLiteral("story-book-cover-b1"));
        auto *bigCover = new QWidget(to);
        bigCover->setGeometry(300, 100, 216, 300);
        Hero::setTag(bigCover, QStringLiteral("story-book-cover-b1"));
        // Has no tag, so it must not add to the number of flights that fly returns.
        auto *untagged = new QWidget(to);
        Q_UNUSED(untagged);
        from->show();
        to->show();

        QCOMPARE(Hero::fly(from, to, 220), 1);
        auto flights = OverlayHost::of(w.content)->entriesOf<HeroFlight>();
        QCOMPARE(flights.size(), 1);
        HeroFlight *flight = flights.at(0);
        // The flight begins exactly over the source; both pages start at the window's origin, so
        // no offset comes in.
        QCOMPARE(flight->geometry(), QRect(40, 60, 72, 100));
        // Both ends carry a graphics effect while the flight is up and must lose it on landing, or
        // they would keep their in-flight look.
        QVERIFY(cover->graphicsEffect() && bigCover->graphicsEffect());
        QRect landedAt;
        // The rectangle is read inside the signal because the flight is removed once it has
        // landed.
        connect(flight, &HeroFlight::landed, this, [&] { landedAt = flight->currentRect(); });
        clock.advance(110);
        const QRect mid = flight->currentRect();
        // Halfway in time, only a place strictly between the ends is asked for, so the test does
        // not depend on the easing curve.
        QVERIFY(mid.left() > 40 && mid.left() < 300);
        QVERIFY(mid.width() > 72 && mid.width() < 216);
        clock.advance(110 + FrameTicker::kFrameMs);
        QCOMPARE(landedAt, QRect(300, 100, 216, 300));
        QVERIFY(!cover->graphicsEffect() && !bigCover->graphicsEffect());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(OverlayHost::of(w.content)->entriesOf<HeroFlight>().size(), 0);
    }

    // What flies is the landing widget as it shows: its own paint and what
    // its children draw in it (a cover's picture and title).
    void heroFliesWithWhatItsChildrenDraw()
    {
        FakeClock clock;
        Window w;
        const auto [from, to] = heroPages(w);
        auto *small = new QWidget(from);
        small->setGeometry(0, 0, 50, 50);
        auto *box = new OverlaysFramedBox(to);
        box->setGeometry(200, 100, 100, 100);
        Hero::setTag(small, QStringLiteral("t"));
        Hero::setTag(box, QStringLiteral("t"));
        from->show();
        to->show();
        QCOMPARE(Hero::fly(from, to, 200), 1);
        HeroFlight *flight = OverlayHost::of(w.content)->entriesOf<HeroFlight>().at(0);
        QCOMPARE(flight->size(), QSize(50, 50));
        const QImage shot = flight->grab().toImage();
        // The 100 by 100 box is drawn at 50 by 50, so each point stands for twice its position:
        // (25, 25) is the box's centre, in the red child, and (2, 25) is (4, 50), in the blue
        // frame.
        QCOMPARE(shot.pixelColor(25, 25), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(2, 25), QColor(Qt::blue));
    }

    void heroFollowsAMovingTargetAndIsOffUnderReduceMotion()
    {
        FakeClock clock;
        Window w;
        const auto [from, to] = heroPages(w);
        auto *a = new QWidget(from);
        a->setGeometry(0, 0, 10, 10);
        auto *b = new QWidget(to);
        b->setGeometry(100, 100, 10, 10);
        Hero::setTag(a, QStringLiteral("t"));
        Hero::setTag(b, QStringLiteral("t"));
        from->show();
        to->show();
        Hero::fly(from, to, 200);
        HeroFlight *flight = OverlayHost::of(w.content)->entriesOf<HeroFlight>().at(0);
        QRect landedAt;
        connect(flight, &HeroFlight::landed, this, [&] { landedAt = flight->currentRect(); });
        clock.advance(100);
        // The target moves mid-flight, and the flight must land where it is now, not where it was
        // when fly was called.
        b->move(200, 150);
        clock.advance(100 + FrameTicker::kFrameMs);
        QCOMPARE(landedAt, QRect(200, 150, 10, 10));

        MediaScope::attach(&w.widget)->setReduceMotion(true);
        // Both tags are still in place, so the 0 comes from the reduced motion setting and not
        // from a missing pair.
        QCOMPARE(Hero::fly(from, to, 200), 0);
    }
};

PELLORIA_TEST(TestOverlays)

}  // namespace tst_overlays

#include "tst_overlays.moc"
