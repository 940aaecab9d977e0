/*
 * Builds the parent-side widgets without the rest of the application and checks their geometry,
 * pixels, semantics and callbacks. A case sets up a fake clock and a host widget, hands the widget
 * under test its props, lets the layouts settle, then compares rendered colours and semantic nodes
 * and sends real mouse and key events. Animations and delays move only when the case advances the
 * clock. Window size and text scale reach the widgets through a MediaScope on the host, and
 * navigation through a RootScope. Callbacks write into locals of the case, which are declared
 * before the widgets that use them.
 */
#include "fake_clock.h"

#include "app/router.h"
#include "core/media_cache.h"
#include "render_probe.h"
#include "test_runner.h"
#include "ui/media_scope.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/adult_widgets.h"
#include "widgets/art_image.h"
#include "widgets/select_menu_p.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_adult_kit {

namespace {

// The ink shared by the frames of cards, buttons, fields and the current tab. It is compared
// exactly in most places, so a sample point must lie fully inside the frame and not on a blended
// edge.
const QColor kFrame(0x3C, 0x2C, 0x4E);

// Nested layouts settle over several turns of the event loop.
void settle()
{
    // A child's new size can post another layout request to its parent, so a single turn may leave
    // the outer levels stale. The count is fixed and no fake time passes here; animations still
    // need clock.advance().
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Reads one painted pixel at a position in the widget's own coordinates. The picture also holds
// what is drawn outside the widget, so the overflow's corner is added first. That lets a caller
// ask for points beyond the edge: y = 52 on a button 50 high hits its ledge. Fractions are
// floored, so 0.5 means row 0.
QColor at(Widget &w, qreal x, qreal y)
{
    // A widget that was never shown may not have built its contents yet, and the picture is taken
    // straight after this.
    w.ensureBuilt();
    return RenderProbe::pixel(w.renderPainted(),
                              QPoint(w.overflow().left() + qFloor(x), w.overflow().top() + qFloor(y)));
}

// Makes a started router that knows just the parent tabs and the child home. The caller owns it,
// while the scope given to the widgets holds a plain pointer, so it has to outlive the host.
std::unique_ptr<Router> makeRouter()
{
    Router::Config config;
    const auto page = [](const QString &name) {
        // There is no page to create: the cases look at the path the router arrives at, never at a
        // page it would show.
        return [name](const RouteState &) { return RoutePage{.screenName = name, .create = nullptr}; };
    };
    config.routes = {{QStringLiteral("/parent/:tab"), page(QStringLiteral("parent"))},
                     {QStringLiteral("/child/home"), page(QStringLiteral("home"))}};
    config.initialLocation = QStringLiteral("/parent/overview");
    auto router = std::make_unique<Router>(config);
    router->start();
    return router;
}

// Stands in for the application window. The size is given twice, to the widget and to its
// MediaScope, because width limits follow the window while a page may be given a smaller geometry.
// Pages created with the widget as parent are deleted with it.
struct PageHost
{
    explicit PageHost(QSizeF window)
    {
        widget.resize(window.toSize());
        MediaScope::attach(&widget)->setSize(window);
    }
    QWidget widget;
};

}  // namespace

// Each case that builds widgets creates its FakeClock first. Locals are destroyed in reverse
// order, so the clock outlives the widgets whose animations and delays run on it. Keep that order
// in new cases.
class TestAdultKit : public QObject
{
    Q_OBJECT
private slots:
    // The props decide the bands: a tab brings the bottom navigation and the child mode button,
    // onBack brings the back button. Two pages side by side in one window show both forms at once.
    void scaffoldBandsFollowTheTab()
    {
        FakeClock clock;
        PageHost host(QSizeF(1024, 768));
        auto *tabPage = new AdultScaffold({.title = QStringLiteral("概览"), .tab = QStringLiteral("overview")},
                                          &host.widget);
        auto *subPage = new AdultScaffold({.title = QStringLiteral("账号"), .onBack = [] {}}, &host.widget);
        tabPage->setGeometry(0, 0, 500, 700);
        subPage->setGeometry(500, 0, 500, 700);
        host.widget.show();
        settle();
        QVERIFY(tabPage->childModeButton());
        QVERIFY(tabPage->nav());
        QVERIFY(!tabPage->backButton());
        // QRect::bottom() is the last row inside the rectangle, so 699 puts the navigation flush
        // with the lower edge of a page 700 high.
        QCOMPARE(tabPage->nav()->geometry().bottom(), 699);
        QCOMPARE(tabPage->nav()->props().current, QStringLiteral("overview"));
        QVERIFY(!subPage->childModeButton());
        QVERIFY(!subPage->nav());
        QVERIFY(subPage->backButton());
        QCOMPARE(Semantics::of(subPage->backButton())->label, QStringLiteral("返回"));
        QCOMPARE(Semantics::of(tabPage->childModeButton())->label, QStringLiteral("切换到儿童模式"));
        QVERIFY(tabPage->headerRect().height() >= 76);
        QVERIFY(Semantics::find(tabPage, QStringLiteral("概览")));
        // The page background, the header band and its rule.
        const QImage img = RenderProbe::grab(subPage);
        // Three samples down the middle of the 500 wide page: the header band near the top, the
        // rule in the last row of the header, and the page background far below it.
        QCOMPARE(RenderProbe::pixel(img, 250, 2), QColor(0xFF, 0xF9, 0xF2));
        QCOMPARE(RenderProbe::pixel(img, 250, int(subPage->headerRect().bottom()) - 1), QColor(0xED, 0xDF, 0xD3));
        QCOMPARE(RenderProbe::pixel(img, 250, 600), QColor(0xFF, 0xF8, 0xED));

        // Dropping the tab later removes both.
        tabPage->setProps({.title = QStringLiteral("概览")});
        // setProps replaces the whole set, so a tab that is left out is a tab taken away. The
        // bands are looked up again after the layout has settled.
        settle();
        QVERIFY(!tabPage->childModeButton());
        QVERIFY(!tabPage->nav());
    }

    void contentWidthLimit_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("width");
        QTest::newRow("phone, normal: full width") << QSizeF(390, 844) << false << 390 - 36;
        QTest::newRow("phone, narrow: still the width") << QSizeF(390, 844) << true << 390 - 36;
        // 600 - 36 = 564 would fit, so the narrow limit of 500 is what decides here.
        QTest::newRow("wide phone window, narrow: 500") << QSizeF(600, 844) << true << 500;
        // The same window without the narrow limit keeps all 564, which is also below the tablet's
        // 620.
        QTest::newRow("wide phone window, normal: full") << QSizeF(600, 844) << false << 600 - 36;
        // 1024 - 36 = 988 is cut to 620.
        QTest::newRow("tablet: 620") << QSizeF(1024, 768) << false << 620;
        QTest::newRow("tablet, narrow: 500") << QSizeF(1024, 768) << true << 500;
    }
    void contentWidthLimit()
    {
        QFETCH(QSizeF, window);
        QFETCH(bool, narrow);
        QFETCH(int, width);
        FakeClock clock;
        PageHost host(window);
        auto *page = new AdultScaffold({.title = QStringLiteral("设置"),
                                        .children = {new Para(QStringLiteral("你好"))},
                                        .narrow = narrow},
                                       &host.widget);
        page->setGeometry(QRect(QPoint(), window.toSize()));
        host.widget.show();
        settle();
        QCOMPARE(page->content()->width(), width);
        // Centred in the body.
        const int left = page->content()->mapTo(page, QPoint()).x();
        // For the tablet (1024 - 620) / 2 = 202. One pixel of tolerance covers the rounding when
        // the space left over is odd or the layout rounds the other way.
        QVERIFY(qAbs(left - (int(window.width()) - width) / 2) <= 1);
    }

    // A paragraph is as tall as its text at the width it finally has: the
    // height it had at an earlier width (the page built before it was shown,
    // a window made wider or narrower) does not stay behind.
    void textBlocksFollowTheirWidth_data()
    {
        // The page is laid out at the first size, then at the second; textLater fills the note
        // only after it was built empty. Equal sizes test the first layout alone, the two last
        // rows a change in each direction.
        QTest::addColumn<QSizeF>("first");
        QTest::addColumn<QSizeF>("then");
        QTest::addColumn<bool>("textLater");
        QTest::newRow("phone") << QSizeF(390, 844) << QSizeF(390, 844) << false;
        QTest::newRow("phone, text set before showing") << QSizeF(390, 844) << QSizeF(390, 844) << true;
        QTest::newRow("widened") << QSizeF(390, 844) << QSizeF(1024, 768) << false;
        QTest::newRow("narrowed") << QSizeF(1024, 768) << QSizeF(360, 800) << true;
    }
    void textBlocksFollowTheirWidth()
    {
        QFETCH(QSizeF, first);
        QFETCH(QSizeF, then);
        QFETCH(bool, textLater);
        FakeClock clock;
        PageHost host(first);
        const QString longText =
            QStringLiteral("将按已公示的保留政策处理本家庭的档案、作品、录音和账号数据。提交前需要再次验证家长身份。")
                .repeated(2);
        // Created without a parent: the page takes the widgets in its children list into its
        // content, where findChildren() meets them below.
        auto *note = new Soft(textLater ? QString() : longText);
        auto *body = new Para(longText);
        auto *page =
            new AdultScaffold({.title = QStringLiteral("注销账号"),
                               .onBack = [] {},
                               .children = {note, new AdultCard({.children = {new H3(QStringLiteral("标题")), body}}),
                                            new AdultButton({.label = QStringLiteral("取消")})}},
                              &host.widget);
        if (textLater) {
            // Building first matters: the note then already has a height for no text, which
            // setText() must replace. Setting the text on an unbuilt note would not exercise that.
            note->ensureBuilt();
            note->setText(longText);
        }
        page->setGeometry(QRect(QPoint(), first.toSize()));
        host.widget.show();
        settle();
        // Window, MediaScope and page change together. The page sits in no layout of the host, so
        // its geometry has to be set by hand, and the scope does not learn the size from this
        // resize in the test's setup.
        host.widget.resize(then.toSize());
        MediaScope::attach(&host.widget)->setSize(then);
        page->setGeometry(QRect(QPoint(), then.toSize()));
        settle();
        QList<TextBlock *> blocks = page->content()->findChildren<TextBlock *>();
        // The note, the card's heading and its paragraph. The count also keeps the loop below from
        // passing on an empty list; the page title is not part of the content.
        QCOMPARE(blocks.size(), 3);
        for (TextBlock *block : blocks) {
            // A collapsed block could agree with its own heightForWidth() and still be unreadable,
            // so a real width is required first.
            QVERIFY(block->width() > 100);
            QCOMPARE(block->height(), block->heightForWidth(block->width()));
        }
        // The title stands inside the header band, whose height followed it.
        auto *title = page->findChildren<TextBlock *>().first();
        // first() depends on the header's title coming before the content in the object tree;
        // comparing the text proves that the right block was found.
        QCOMPARE(title->text(), QStringLiteral("注销账号"));
        QVERIFY(title->sizeHint().height() > 20);
        QVERIFY(title->mapTo(page, QPoint(0, title->height())).y() < page->headerRect().bottom());
        // One line of title fits the header's least height: nothing of a
        // narrower moment is left in it.
        QCOMPARE(title->height(), title->sizeHint().height());
        QCOMPARE(page->headerRect().height(), AdultScaffold::kHeaderMinHeight);
        // The card ends right under its text.
        QWidget *card = body->parentWidget();
        // The paragraph may sit in an inner holder, so the search climbs the parents until it
        // meets the card or runs out.
        while (card && !qobject_cast<AdultCard *>(card))
            card = card->parentWidget();
        QVERIFY(card);
        // Both lower edges are mapped to the page before subtracting, since card and paragraph
        // have different origins. A height left over from a narrower width would show up as a
        // large gap; what remains should be little more than padding.
        const int gap = card->mapTo(page, QPoint(0, card->height())).y()
                        - body->mapTo(page, QPoint(0, body->height())).y();
        QVERIFY2(gap >= 0 && gap < 40, qPrintable(QString::number(gap)));
    }

    void pullToRefreshRunsUntilDone()
    {
        FakeClock clock;
        PageHost host(QSizeF(1024, 768));
        // The refresh coroutine writes to these locals by reference, so it must finish before the
        // case ends. Advancing the clock by its full delay below sees to that.
        int runs = 0;
        bool finished = false;
        auto *page = new AdultScaffold({.title = QStringLiteral("概览"),
                                        .onRefresh = [&]() -> QCoro::Task<> {
                                            // Counted before the first suspension, so a started
                                            // refresh is visible right after the release, while
                                            // finished stays false until the delay is over.
                                            ++runs;
                                            co_await Clock::instance().delay(500);
                                            finished = true;
                                        },
                                        .children = {new Soft(QStringLiteral("短"))}},
                                       &host.widget);
        page->setGeometry(0, 0, 600, 700);
        host.widget.show();
        settle();
        QVERIFY(page->refreshable());
        // Too short a pull does nothing.
        page->pullToRefresh(AdultScaffold::kPullTrigger - 1);
        QCOMPARE(runs, 0);
        // The content is short, yet a drag from the top of the body refreshes.
        QWidget *viewport = page->scrollArea()->viewport();
        // The drag goes to the viewport, the widget that receives the mouse inside a scroll area.
        // From y = 20 it passes 60, where the pull already shows, and ends at 120: a pull of 100,
        // enough to start a refresh on release.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseMove(viewport, QPoint(100, 60));
        QVERIFY(page->pullDistance() > 0);
        QTest::mouseMove(viewport, QPoint(100, 120));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 120));
        QCOMPARE(runs, 1);
        QVERIFY(page->isRefreshing());
        page->pullToRefresh(200);  // not while one runs
        QCOMPARE(runs, 1);
        // Exactly the callback's delay in fake time. Waiting in real time would leave the refresh
        // running.
        clock.advance(500);
        QCoreApplication::processEvents();
        QVERIFY(finished);
        QVERIFY(!page->isRefreshing());

        // Without onRefresh a long pull of 200 starts nothing.
        auto *plain = new AdultScaffold({.title = QStringLiteral("账号")}, &host.widget);
        plain->pullToRefresh(200);
        QVERIFY(!plain->isRefreshing());
    }

    void navigationGoesToTheTabs()
    {
        FakeClock clock;
        // Declared before the host so that it is destroyed after it: the RootScope on the host
        // keeps only the pointer from get().
        auto router = makeRouter();
        PageHost host(QSizeF(1024, 768));
        // The navigation bar is given no router of its own. It finds this one through the scope of
        // the window it stands in.
        RootScope::attach(&host.widget)->setNavigator(router.get());
        auto *page = new AdultScaffold({.title = QStringLiteral("作品"), .tab = QStringLiteral("works")}, &host.widget);
        page->setGeometry(0, 0, 600, 700);
        host.widget.show();
        settle();
        ParentNav *nav = page->nav();
        QCOMPARE(Semantics::of(nav)->label, QStringLiteral("家长端导航"));
        QStringList labels;
        for (int i = 0; i < 5; ++i) {
            labels << Semantics::of(nav->tab(i))->label;
            // A tab that is not current must report false, not an empty optional, which would say
            // that it has no on/off state at all.
            QCOMPARE(Semantics::of(nav->tab(i))->toggled, std::optional<bool>(i == 1));
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("概览"), QStringLiteral("作品"), QStringLiteral("孩子"),
                                      QStringLiteral("设备"), QStringLiteral("设置")}));
        // Equal shares; the current one in a yellow framed box.
        QCOMPARE(nav->tabRect(0).width(), nav->tabRect(4).width());
        const QRectF works = nav->tabRect(1);
        // One pixel in from the left at half height lies in the frame. Six pixels in from left and
        // top is past the frame and in the yellow fill; the same offset in the devices tab shows
        // the plain colour.
        QCOMPARE(at(*nav, works.left() + 1, works.center().y()), kFrame);
        QCOMPARE(at(*nav, works.left() + 6, works.top() + 6), QColor(0xFF, 0xD8, 0x6B));
        QCOMPARE(at(*nav, nav->tabRect(3).left() + 6, works.top() + 6), QColor(0xFF, 0xFA, 0xF4));

        // The spy starts after the router did, so the initial location is not counted. The three
        // signals are devices, works, and works once more; the child mode click comes after the
        // count.
        QSignalSpy navigated(router.get(), &Router::navigated);
        QTest::mouseClick(nav->tab(3), Qt::LeftButton);
        QCOMPARE(router->currentPath(), QStringLiteral("/parent/devices"));
        // The current tab navigates to its own location again.
        QTest::mouseClick(nav->tab(1), Qt::LeftButton);
        QCOMPARE(router->currentPath(), QStringLiteral("/parent/works"));
        QTest::mouseClick(nav->tab(1), Qt::LeftButton);
        QCOMPARE(navigated.count(), 3);
        QTest::mouseClick(page->childModeButton(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(router->currentPath(), QStringLiteral("/child/home"));
    }

    // The navigation caps the text scale at 1.4, so that large text does not burst five equal
    // tabs: 2.0 gives 1.4, while 1.2 passes unchanged. The second step also shows that a bar
    // already built follows a later change of its host's scope.
    void navTextScaleStopsAt14()
    {
        FakeClock clock;
        QWidget host;
        MediaScope *scope = MediaScope::attach(&host);
        scope->setTextScale(2.0);
        ParentNav nav({.current = QStringLiteral("overview")}, &host);
        nav.ensureBuilt();
        QCOMPARE(nav.textScale(), 1.4);
        scope->setTextScale(1.2);
        QCOMPARE(nav.textScale(), 1.2);
    }

    void adultButtonKinds_data()
    {
        // The kind travels through the table as an int and is cast back to the enum when the
        // button is made. The colours are the face near its lower edge, the frame's top row and
        // the ledge under the button.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("ledge");
        QTest::newRow("primary") << int(AdultButtonKind::primary) << true << QColor(0x59, 0x41, 0x6F) << kFrame
                                 << QColor(0x3A, 0x27, 0x52);
        // Disabled, the frame and the ledge share one pale colour.
        QTest::newRow("primary disabled") << int(AdultButtonKind::primary) << false << QColor(0xE0, 0xD2, 0xE2)
                                          << QColor(0xCD, 0xBD, 0xCF) << QColor(0xCD, 0xBD, 0xCF);
        QTest::newRow("outline") << int(AdultButtonKind::outline) << true << QColor(0xFF, 0xEB, 0xD0) << kFrame
                                 << QColor(0xE5, 0xD0, 0xB8);
        // The frame is the same as on the disabled primary button, but the ledge keeps a tint of
        // its own, so the two cannot share one set of disabled colours.
        QTest::newRow("danger disabled") << int(AdultButtonKind::danger) << false << QColor(0xF9, 0xE9, 0xE7)
                                         << QColor(0xCD, 0xBD, 0xCF) << QColor(0xE2, 0xB9, 0xB6);
    }
    void adultButtonKinds()
    {
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        QFETCH(QColor, bottom);
        QFETCH(QColor, border);
        QFETCH(QColor, ledge);
        FakeClock clock;
        QWidget host;
        MediaScope::attach(&host)->setReduceMotion(true);  // the press still runs its 70 ms
        int taps = 0;
        // There is no separate flag for the state: an empty onTap is what disables the button, in
        // its colours, its semantics and its reaction to a press.
        AdultButton button({.label = QStringLiteral("保存"),
                            .kind = AdultButtonKind(kind),
                            .onTap = enabled ? std::function<void()>([&] { ++taps; }) : std::function<void()>()},
                           &host);
        button.ensureBuilt();
        // Nothing lays this button out, as the host has no layout and is not shown, so the height
        // for the chosen width is applied by hand.
        button.resize(200, button.heightForWidth(200));
        QCOMPARE(button.height(), 50);
        // Row 47 of 50 lies just above the lower frame. Unlike the frame and ledge checks this one
        // allows a small difference, because the face need not have exactly its end colour there.
        QVERIFY2(RenderProbe::sameColor(at(button, 100, 47), bottom, 4),
                 qPrintable(RenderProbe::describe(at(button, 100, 47))));
        QCOMPARE(at(button, 100, 0.5), border);
        // Two rows below the button's own 50: the ledge is painted in the overflow and takes no
        // part in the height.
        QCOMPARE(at(button, 100, 52), ledge);
        QCOMPARE(Semantics::of(&button)->enabled, enabled);
        QCOMPARE(Semantics::of(&button)->label, QStringLiteral("保存"));

        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(100, 25));
        // Half of the 70 ms press: an enabled button is on its way between 0 and 3. The second
        // half brings it to exactly 3, while a disabled one never leaves 0.
        clock.advance(35);
        if (enabled)
            QVERIFY(button.sinkOffset() > 0 && button.sinkOffset() < 3);
        clock.advance(35);
        QCOMPARE(button.sinkOffset(), enabled ? 3.0 : 0.0);
        // The tap is counted on a release inside the button, after the sinking has run out.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(100, 25));
        QCOMPARE(taps, enabled ? 1 : 0);
    }

    // A rule belongs to the top of the row below it, so the first row has none and each later one
    // does. Tappable and plain rows are compared in the same group.
    void rowGroupDrawsRulesBetweenRows()
    {
        FakeClock clock;
        QWidget host;
        host.resize(400, 400);
        int taps = 0;
        // The divider flags are deliberately the wrong way round, true on the first row and false
        // on the last: the group sets them by position and ignores what the caller passed.
        auto *group =
            new RowGroup({.rows = {{.title = QStringLiteral("作品管理"), .onTap = [&] { ++taps; }, .divider = true},
                                   {.title = QStringLiteral("分享"), .subtitle = QStringLiteral("链接与海报")},
                                   {.title = QStringLiteral("隐私"), .divider = false}}},
                         &host);
        group->setGeometry(0, 0, 400, 300);
        host.show();
        settle();
        const QList<ParentRow *> &rows = group->rows();
        QCOMPARE(rows.size(), 3);
        QVERIFY(!rows.at(0)->props().divider);
        QVERIFY(rows.at(1)->props().divider);
        QVERIFY(rows.at(2)->props().divider);
        QVERIFY(rows.at(0)->height() >= 47);
        // Row 0 of the second row carries the rule. The first row's is fully transparent there, so
        // the alpha is tested instead of a colour.
        QCOMPARE(at(*rows.at(1), 100, 0), QColor(0xEA, 0xDE, 0xD5));
        QCOMPARE(at(*rows.at(0), 100, 0).alpha(), 0);
        // A row without a tap keeps its icon but is no button.
        QCOMPARE(Semantics::of(rows.at(0))->role, QAccessible::Button);
        QCOMPARE(Semantics::of(rows.at(1))->role, QAccessible::StaticText);
        // Title and subtitle are read out as one label, joined by a full-width comma.
        QCOMPARE(Semantics::of(rows.at(1))->label, QStringLiteral("分享，链接与海报"));
        QCOMPARE(rows.at(1)->props().icon, KI::chevron);
        QTest::mouseClick(rows.at(0), Qt::LeftButton);
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        // The second click lands on a row without onTap and must neither count nor reach the first
        // row's callback.
        QCOMPARE(taps, 1);
    }

    void settingToggleFlips()
    {
        FakeClock clock;
        QWidget host;
        QList<bool> changes;
        SettingToggle toggle({.title = QStringLiteral("按键声音"),
                              .subtitle = QStringLiteral("点按时播放音效"),
                              .value = true,
                              .onChanged = [&](bool v) { changes << v; }},
                             &host);
        toggle.ensureBuilt();
        toggle.resize(360, toggle.heightForWidth(360));
        QVERIFY(toggle.height() >= 49);
        // The rectangle is in the toggle's coordinates and is used again after the switch has gone
        // off, since the track stays where it is while the knob moves.
        const QRectF track = toggle.trackRect();
        QCOMPARE(at(toggle, track.left() + 8, track.center().y()), QColor(0x7F, 0xCF, 0xB0));
        // Half the track's height in from the right end is the centre of the knob when the switch
        // is on.
        QCOMPARE(at(toggle, track.right() - track.height() / 2, track.center().y()), QColor(Qt::white));
        const Semantics::Props *node = Semantics::of(&toggle);
        QCOMPARE(node->toggled, std::optional<bool>(true));
        QVERIFY(node->label.contains(QStringLiteral("按键声音"))
                && node->label.contains(QStringLiteral("点按时播放音效")));
        // Only the switch takes taps.
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, toggle.height() / 2));
        QVERIFY(changes.isEmpty());
        // The switch is a child widget of its own, found by its object name, so renaming it breaks
        // this lookup. The value reported is the opposite of the one in the props.
        QTest::mouseClick(toggle.findChild<QWidget *>(QStringLiteral("settingToggleSwitch")), Qt::LeftButton);
        QCOMPARE(changes, QList<bool>{false});
        // The case plays the owner here and hands the reported value back as new props, with the
        // other texts repeated because the set is replaced as a whole.
        toggle.setProps({.title = QStringLiteral("按键声音"),
                         .subtitle = QStringLiteral("点按时播放音效"),
                         .value = false,
                         .onChanged = [&](bool v) { changes << v; }});
        toggle.ensureBuilt();
        // 300 ms of fake time let the move to the off state run out. The left end then shows the
        // off colour where the track was green.
        clock.advance(300);
        QCOMPARE(at(toggle, track.left() + 3, track.center().y()), QColor(0xE4, 0xD9, 0xDB));
    }

    void selectRowShowsAndChooses()
    {
        FakeClock clock;
        QWidget window;
        window.resize(500, 400);
        QVariantList chosen;
        // The current index is found by comparing value with each option's value, which gives 1
        // here. The third option has an invalid QVariant, a choice that can be shown but not
        // reported.
        auto *row = new SelectRow({.label = QStringLiteral("反馈类型"),
                                   .value = QStringLiteral("功能问题"),
                                   .options = {{QStringLiteral("作品内容"), QStringLiteral("作品内容")},
                                               {QStringLiteral("功能问题"), QStringLiteral("功能问题")},
                                               {QVariant(), QStringLiteral("未选")}},
                                   .onChanged = [&](const QVariant &v) { chosen << v; }},
                                  &window);
        row->setGeometry(10, 10, 480, 44);
        window.show();
        settle();
        QCOMPARE(row->currentIndex(), 1);
        QTest::mouseClick(row->findChild<QWidget *>(QStringLiteral("selectRowBox")), Qt::LeftButton);
        QVERIFY(row->menu());
        QTest::mouseClick(row->menu()->item(0), Qt::LeftButton);
        QCOMPARE(chosen, QVariantList{QStringLiteral("作品内容")});
        // The closed menu is gone only after some turns of the event loop, so menu() is not asked
        // before that.
        settle();
        QVERIFY(!row->menu());
        // A choice without a value calls nothing.
        row->openMenu();
        QVERIFY(row->menu());
        row->choose(2);
        QCOMPARE(chosen.size(), 1);
        // A value that matches no option shows none.
        row->setProps({.label = QStringLiteral("反馈类型"),
                       .value = QStringLiteral("其他"),
                       .options = {{QStringLiteral("作品内容"), QStringLiteral("作品内容")}}});
        // The props now hold one option and a value that is not among them. The index must become
        // -1, not stay at 1, which would be past the end of the new list.
        QCOMPARE(row->currentIndex(), -1);
    }

    // The list opened from the keyboard takes the focus; Escape closes it
    // without a choice and gives the focus back to the row.
    void selectRowByKeyboard()
    {
        FakeClock clock;
        QWidget window;
        window.resize(500, 400);
        QVariantList chosen;
        auto *row = new SelectRow({.label = QStringLiteral("反馈类型"),
                                   .value = QStringLiteral("功能问题"),
                                   .options = {{QStringLiteral("作品内容"), QStringLiteral("作品内容")},
                                               {QStringLiteral("功能问题"), QStringLiteral("功能问题")},
                                               {QStringLiteral("隐私与安全"), QStringLiteral("隐私与安全")}},
                                   .onChanged = [&](const QVariant &v) { chosen << v; }},
                                  &window);
        row->setGeometry(10, 10, 480, 44);
        window.show();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the key helper sends to it. Without this wait the first key would have no receiver.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        settle();
        row->setFocus(Qt::TabFocusReason);
        // The receiver is looked up at each press, so the same helper reaches the row first and,
        // once the menu is open, the item that holds the focus.
        const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };

        key(Qt::Key_Space);
        QVERIFY(row->menu());
        // The focus starts on the current option, index 1, not on the top of the list.
        QCOMPARE(QApplication::focusWidget(), row->menu()->item(1));
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), row->menu()->item(2));
        key(Qt::Key_Down);
        // Down from the last item wraps round: 1, 2, then 0.
        QCOMPARE(QApplication::focusWidget(), row->menu()->item(0));
        key(Qt::Key_Escape);
        settle();
        QVERIFY(!row->menu());
        QCOMPARE(QApplication::focusWidget(), row);
        QVERIFY(chosen.isEmpty());

        // Return opens the list just as Space did. Escape chose nothing, so the focus starts at 1
        // again and a single Up reaches 0.
        key(Qt::Key_Return);
        QVERIFY(row->menu());
        key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), row->menu()->item(0));
        // The same key that opened the list now goes to the focused item and chooses it, after
        // which the focus returns to the row.
        key(Qt::Key_Return);
        settle();
        QVERIFY(!row->menu());
        QCOMPARE(chosen, QVariantList{QStringLiteral("作品内容")});
        QCOMPARE(QApplication::focusWidget(), row);
    }

    void adultFieldEditsTheController_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<bool>("multiline");
        QTest::newRow("one line: text keyboard") << 1 << false;
        QTest::newRow("four lines: multi-line") << 4 << true;
    }
    void adultFieldEditsTheController()
    {
        QFETCH(int, maxLines);
        QFETCH(bool, multiline);
        FakeClock clock;
        QWidget host;
        // The field keeps a pointer to this controller, so it is declared first and outlives the
        // field.
        TextEditingController controller(QStringLiteral("乐乐"));
        QStringList changes;
        AdultField field({.label = QStringLiteral("孩子昵称"),
                          .controller = &controller,
                          .maxLines = maxLines,
                          .onChanged = [&](const QString &t) { changes << t; }},
                         &host);
        field.ensureBuilt();
        QCOMPARE(field.isMultiline(), multiline);
        // No keyboard type is passed, so it follows from maxLines: one line gives a QLineEdit with
        // the text type, four give a QPlainTextEdit with the multi-line type.
        QCOMPARE(field.inputType(), multiline ? TextInputType::multiline : TextInputType::text);
        QCOMPARE(qobject_cast<QPlainTextEdit *>(field.editor()) != nullptr, multiline);
        if (!multiline)
            QCOMPARE(qobject_cast<QLineEdit *>(field.editor())->text(), QStringLiteral("乐乐"));
        // Text flows both ways. An edit in the field updates the controller and reports through
        // onChanged; setting the controller's text, as done next, must show up in whichever editor
        // is in use.
        field.edit(QStringLiteral("乐乐呀"));
        QCOMPARE(controller.text(), QStringLiteral("乐乐呀"));
        QCOMPARE(changes, QStringList{QStringLiteral("乐乐呀")});
        controller.setText(QStringLiteral("小米"));
        if (!multiline)
            QCOMPARE(qobject_cast<QLineEdit *>(field.editor())->text(), QStringLiteral("小米"));
        else
            QCOMPARE(qobject_cast<QPlainTextEdit *>(field.editor())->toPlainText(), QStringLiteral("小米"));
        // The frame: 2 wide ink at rest.
        field.resize(300, field.sizeHint().height());
        const QRectF frame = field.frameRect();
        // The frame covers rows 0 and 1 below frame.top(), so + 1 is still ink and + 3 is already
        // the white inside.
        QCOMPARE(at(field, 150, frame.top() + 1), kFrame);
        QCOMPARE(at(field, 150, frame.top() + 3), QColor(Qt::white));
    }

    // The formatters run in the order of the list: digits first, then the length. A letter
    // therefore uses up none of the six places.
    void adultFieldFiltersInput()
    {
        FakeClock clock;
        QWidget host;
        TextEditingController controller;
        AdultField field({.label = QStringLiteral("验证码"),
                          .controller = &controller,
                          .keyboardType = TextInputType::number,
                          .hint = QStringLiteral("先获取验证码"),
                          .inputFormatters = {TextInputFormatters::digitsOnly(), TextInputFormatters::lengthLimit(6)}},
                         &host);
        field.ensureBuilt();
        auto *line = qobject_cast<QLineEdit *>(field.editor());
        QVERIFY(line);
        QCOMPARE(line->placeholderText(), QStringLiteral("先获取验证码"));
        // Typed one character at a time, as a user would: the a is dropped, 3 to 6 fill the places
        // up to 123456, and the 7 is refused. Controller and visible text must agree afterwards.
        QTest::keyClicks(line, QStringLiteral("12a34567"));
        QCOMPARE(controller.text(), QStringLiteral("123456"));
        QCOMPARE(line->text(), QStringLiteral("123456"));
    }

    void pickersReportTheirChoice()
    {
        FakeClock clock;
        QWidget host;
        host.resize(400, 300);
        QList<AgeBucket> ages;
        QStringList avatars;
        auto *age = new AgeOptions({.value = AgeBucket::older, .onChanged = [&](AgeBucket a) { ages << a; }}, &host);
        auto *avatar = new AvatarOptions({.value = QStringLiteral("🐰"),
                                          .onChanged = [&](const QString &e) { avatars << e; }},
                                         &host);
        age->setGeometry(0, 0, 400, 60);
        avatar->setGeometry(0, 100, 400, 70);
        host.show();
        settle();
        QCOMPARE(Semantics::of(age->target(0))->label, QStringLiteral("3–5 岁"));
        QCOMPARE(Semantics::of(age->target(1))->label, QStringLiteral("6–8 岁"));
        QCOMPARE(Semantics::of(age->target(1))->toggled, std::optional<bool>(true));
        // Sampled six pixels in, past the frame and left of the label: yellow for the chosen age,
        // white for the other.
        QCOMPARE(at(*age, age->choiceRect(1).left() + 6, 22), QColor(0xFF, 0xD8, 0x6B));
        QCOMPARE(at(*age, age->choiceRect(0).left() + 6, 22), QColor(Qt::white));
        QTest::mouseClick(age->target(1), Qt::LeftButton);  // already chosen: still reported
        QTest::mouseClick(age->target(0), Qt::LeftButton);
        QCOMPARE(ages, (QList<AgeBucket>{AgeBucket::older, AgeBucket::younger}));

        QCOMPARE(avatar->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(Semantics::of(avatar->target(i))->label, QStringLiteral("预设头像"));
            // The rabbit is the third of the four presets, hence index 2.
            QCOMPARE(Semantics::of(avatar->target(i))->toggled, std::optional<bool>(i == 2));
        }
        QCOMPARE(avatar->choiceRect(0).size(), QSizeF(58, 58));
        // With the first box of 58 starting at 0, a left edge of 67 leaves a gap of 9.
        QCOMPARE(avatar->choiceRect(1).left(), 67.0);
        QTest::mouseClick(avatar->target(1), Qt::LeftButton);
        QCOMPARE(avatars, QStringList{QStringLiteral("🦊")});

        // An avatar from elsewhere stands first, as the current choice.
        avatar->setProps({.value = QStringLiteral("🐼"), .onChanged = avatar->props().onChanged});
        // The new props carry over the old callback, so later taps still land in avatars.
        settle();
        QCOMPARE(avatar->count(), 5);
        QCOMPARE(avatar->shown().first(), QStringLiteral("🐼"));
        QCOMPARE(Semantics::of(avatar->target(0))->label, QStringLiteral("当前头像"));
        QCOMPARE(Semantics::of(avatar->target(0))->toggled, std::optional<bool>(true));
        for (int i = 1; i < 5; ++i)
            QCOMPARE(Semantics::of(avatar->target(i))->toggled, std::optional<bool>(false));
        // The foreign avatar pushes the presets one place on: the fox, at index 1 before, is now
        // at 2.
        QTest::mouseClick(avatar->target(2), Qt::LeftButton);
        QCOMPARE(avatars.last(), QStringLiteral("🦊"));
    }

    void cardArtAndLabels()
    {
        FakeClock clock;
        QWidget host;
        host.resize(400, 400);
        // A backend picture that never arrives (nothing listens there) keeps its placeholder.
        QTemporaryDir cacheDir;
        QNetworkAccessManager network;
        MediaCache::configureForTests(cacheDir.path(), &network);
        // The cache is pointed at two locals, the directory and the network manager. The guard is
        // declared after both and so runs before they are destroyed, also when a failed check
        // leaves the case early.
        const auto restore = qScopeGuard([] { MediaCache::configureForTests({}, nullptr); });
        auto *card = new AdultCard({.children = {new H3(QStringLiteral("标题")), new Para(QStringLiteral("正文")),
                                                 new AdultArt({.src = QStringLiteral("http://127.0.0.1:1/a.webp"),
                                                               .height = 135,
                                                               .radius = 10}),
                                                 new AdultAiLabel({.text = QStringLiteral("AI 生成")})}},
                                   &host);
        card->setGeometry(0, 0, 400, 300);
        host.show();
        settle();
        QCOMPARE(at(*card, 200, 0.5), kFrame);
        // Row 301 is below the card's 300, in the ledge that it paints outside its own geometry.
        QCOMPARE(at(*card, 200, 301), QColor(0xE5, 0xD0, 0xB8));
        auto *heading = card->findChild<H3 *>();
        QVERIFY(Semantics::of(heading)->heading);
        auto *art = card->findChild<AdultArt *>();
        QCOMPARE(art->height(), 135);
        // 400 - 34 = 366: the card keeps 17 on each side for frame and padding.
        QCOMPARE(art->width(), 400 - 2 * 17);
        // The failed request is real network work and not on the fake clock, so this polls with
        // the event loop running until loading has ended.
        QTRY_VERIFY(!art->image()->isLoading());
        QVERIFY(art->image()->showsPlaceholder());
        QCOMPARE(art->image()->size(), art->size());
        // The picture is decoration and is left out of what a screen reader is told.
        QVERIFY(Semantics::of(art)->hidden);
        // Rounded corners: the very corner stays clear, the middle shows the placeholder.
        const QImage picture = RenderProbe::grab(art);
        QCOMPARE(RenderProbe::pixel(picture, 0, 0).alpha(), 0);
        // The middle of the 366 by 135 picture. Opaque there and clear in the corner means that
        // the placeholder is clipped to the radius as well.
        QCOMPARE(RenderProbe::pixel(picture, 183, 67).alpha(), 255);
        auto *label = card->findChild<AdultAiLabel *>();
        QCOMPARE(at(*label, label->width() / 2.0, 0.5), QColor(0xE2, 0xC7, 0x9F));
        // Children stand 10 apart.
        QCOMPARE(card->children().at(1)->geometry().top() - card->children().at(0)->geometry().bottom() - 1, 10);

        Details details({.rows = {{QStringLiteral("作品"), QStringLiteral("12 本")}}}, &host);
        details.ensureBuilt();
        details.resize(220, details.heightForWidth(220));
        QVERIFY(details.rowRect(0).height() > 9);
    }

    void cardsOfAPageFollowTheirLayout()
    {
        // Cards whose ledges reach past the column keep drawing where the layout finally puts them.
        FakeClock clock;
        // The window is far wider than the page's 640, so the column's width comes from the narrow
        // limit and the cards are moved after they were first built.
        PageHost host(QSizeF(1300, 900));
        auto *text = new TextEditingController(QStringLiteral("x"), &host.widget);
        auto *page = new AdultScaffold(
            {.title = QStringLiteral("孩子资料"),
             .onBack = [] {},
             .children =
                 {new AdultCard(
                      {.children = {new AdultField({.label = QStringLiteral("孩子昵称"), .controller = text}),
                                    new AgeOptions({.value = AgeBucket::older}),
                                    new AvatarOptions({.value = QStringLiteral("🦊")}),
                                    new AdultField(
                                        {.label = QStringLiteral("说明"), .controller = text, .maxLines = 3})}}),
                  new AdultCard(
                      {.children = {new SettingToggle({.title = QStringLiteral("a"), .subtitle = QStringLiteral("b")}),
                                    new SelectRow({.label = QStringLiteral("l")}),
                                    new AdultAiLabel({.text = QStringLiteral("AI")})}})},
             .narrow = true},
            &host.widget);
        page->setGeometry(0, 0, 640, 900);
        host.widget.show();
        settle();
        // The whole page is grabbed, not the single cards: only this shows whether frame and ledge
        // are drawn at the place where the layout has put the card, and not where it stood
        // earlier.
        const QImage img = RenderProbe::grab(page);
        for (AdultCard *card : page->findChildren<AdultCard *>()) {
            const QPoint top = card->mapTo(page, QPoint(card->width() / 2, 0));
            QCOMPARE(RenderProbe::pixel(img, top), kFrame);
            // Two rows below the card's lower edge, in the page's coordinates. The ledge lies
            // outside the card, so a parent that clips or draws it at an old position fails here.
            const QPoint ledge = card->mapTo(page, QPoint(card->width() / 2, card->height() + 2));
            QCOMPARE(RenderProbe::pixel(img, ledge), QColor(0xE5, 0xD0, 0xB8));
        }
    }

    // The text form carries the type's name before the value, so code that compares or stores it
    // depends on both parts.
    void kindText()
    {
        QCOMPARE(adultButtonKindText(AdultButtonKind::danger), QStringLiteral("AdultButtonKind.danger"));
    }
};

PELLORIA_TEST(TestAdultKit)

}  // namespace tst_adult_kit

#include "tst_adult_kit.moc"
