/*
 * Exercises the small kid widgets: badges, outlined titles, check box, text field, book cover, AI
 * label, panel and modal. A typical test makes a Host window, creates the widget as a child of
 * that window, gives it a geometry, shows it and calls ensureBuilt, then reads properties,
 * semantics or rendered pixels. Animation time is stepped by hand through the fake clock that init
 * creates for each test. Changes are made through setProps, which takes a full set of props, so
 * callbacks and labels are passed again each time.
 */
#include "fake_clock.h"
#include "render_probe.h"
#include "themed_app_state.h"

#include "test_runner.h"
#include "ui/haptics.h"
#include "ui/media_scope.h"
#include "ui/semantics.h"
#include "widgets/kid_widgets.h"
#include "widgets/tap_feedback.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace tst_kid_panels {

namespace {

// A shown host window with a media scope, holding the widget under test.
struct Host
{
    // The scope is told the same size as the window, so the size a widget reads from it agrees
    // with the window it sits in. Widgets get this window as parent, so Qt deletes them when the
    // Host goes out of scope at the end of the test.
    explicit Host(QSize size = {1024, 768})
    {
        window.resize(size);
        MediaScope::attach(&window)->setSize(QSizeF(size));
        window.show();
    }
    QWidget window;
};

// Makes an unfinished book with the given number of blank pages; zero gives an empty draft. Each
// call returns a new Book, so a test may change one without touching another, but all carry the id
// b1 and differ just in title and page count.
BookPtr draft(int pages, QString title = {})
{
    auto book = std::make_shared<Book>();
    book->id = QStringLiteral("b1");
    book->title = std::move(title);
    book->life = BookLifecycle::draft;
    for (int i = 0; i < pages; ++i)
        book->pages << StoryPage{};
    return book;
}

}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row, so
// the two names and the column names must stay in step.
class TestKidPanels : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FakeClock> m_clock;

private slots:
    // The haptic record and the platform's reduce motion setting are static and outlive a test, so
    // they are put back here; otherwise a tap or setting from one test would show up in the next.
    // No test hands the clock to a widget, so it has to exist before the first one is built.
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        Haptics::clearRecord();
        MediaScope::setPlatformReduceMotion(false);
    }
    // Runs after the test function has returned. Its local Host and the widgets in it are
    // destroyed by then, so they do not outlive the clock they ran on.
    void cleanup() { m_clock.reset(); }

    void badgeValuesCarryLabelsAndIcons()
    {
        QCOMPARE(DraftCoverRole::latest.toString(), QStringLiteral("DraftCoverRole.latest"));
        QCOMPARE(DraftCoverRole::copy.label(), QStringLiteral("我刚才编的"));
        QCOMPARE(DraftCoverRole::copy.icon(), KI::brush);
        QCOMPARE(DraftCoverSync::values().size(), 3);
        // The order is relied on by bookCoverLabels, which picks sync states by index: 0 has to be
        // pending and 1 synced.
        QCOMPARE(DraftCoverSync::values().first(), DraftCoverSync::pending);
        QCOMPARE(DraftCoverSync::newer.toString(), QStringLiteral("DraftCoverSync.newer"));
        QCOMPARE(DraftCoverSync::synced.label(), QStringLiteral("已同步"));
        QCOMPARE(DraftCoverSync::pending.icon(), KI::time);
    }

    void collectibleKeysPickTheirIcon_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<KI>("icon");
        QTest::newRow("moon glyph") << QStringLiteral("☾") << KI::moon;
        QTest::newRow("star glyph") << QStringLiteral("✦") << KI::star;
        QTest::newRow("heart is filled") << QStringLiteral("heart") << KI::heartFilled;
        QTest::newRow("crown") << QStringLiteral("crown") << KI::crown;
        // A key without an icon of its own falls back to the star, so "dragon" gives the same
        // result as the star glyph.
        QTest::newRow("unknown draws a star") << QStringLiteral("dragon") << KI::star;
    }
    void collectibleKeysPickTheirIcon()
    {
        QFETCH(QString, key);
        QFETCH(KI, icon);
        QCOMPARE(CollectibleIcon::iconFor(key), icon);
    }

    void outlineAndAvatarBordersFollowTheirSize()
    {
        // The stroke is 0.16 of the text size but at least 3: size 12 would give 1.92 and is
        // raised to 3, size 34 gives 5.44. The shadow offset is 0.08 of the size and has no such
        // floor at 12, where it is 0.96.
        QCOMPARE(OutlinedTitle::strokeWidth(12), 3.0);
        QVERIFY(qFuzzyCompare(OutlinedTitle::strokeWidth(34), 5.44));
        QVERIFY(qFuzzyCompare(OutlinedTitle::shadowOffset(12), 0.96));
        QVERIFY(qFuzzyCompare(OutlinedTitle::shadowOffset(34), 2.72));
        // The border width is a step, not a slope: a size of exactly 40 already has the thicker
        // border, 39.9 still has the thinner one.
        QCOMPARE(Avatar::borderWidth(40), 2.5);
        QCOMPARE(Avatar::borderWidth(39.9), 2.0);
    }

    // The title's outline is filled once and laid down twice; it looks as
    // stroking it twice does (the path taken under a turn or a scale).
    void outlinedTitleMatchesTheStrokedOne()
    {
        const OutlinedTitle::Props props{.text = QStringLiteral("故事 Pelloria"), .size = 40};
        // The corner falls between whole pixels, so the comparison also covers how the prepared
        // outline is placed at a fractional offset.
        const QRectF box(20.3, 14.6, 360, 60);
        QImage fast(420, 110, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Clearing it before the copy makes both pictures
        // start fully transparent, so a difference found later comes from the painting.
        fast.fill(Qt::transparent);
        QImage stroked = fast;
        {
            QPainter p(&fast);
            OutlinedTitle::paintTitle(p, props, box, 1.0);
        }
        {
            QPainter p(&stroked);
            // The factor is large enough for Qt to class the transform as a scale, yet it moves
            // the right edge of the 420 wide picture by about 0.0000004 of a pixel, so the two
            // results can still be compared pixel by pixel.
            p.scale(1.0 + 1e-9, 1.0);  // more than a move: stroked directly
            OutlinedTitle::paintTitle(p, props, box, 1.0);
        }
        int inked = 0, apart = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                const QRgb a = fast.pixel(x, y), b = stroked.pixel(x, y);
                inked += qAlpha(b) > 0;
                // A pixel is apart when its alpha or red differs by more than 96 of 255, which
                // lets slightly different antialiasing along the edges pass.
                apart += std::abs(qAlpha(a) - qAlpha(b)) > 96 || std::abs(qRed(a) - qRed(b)) > 96;
            }
        }
        // The minimum keeps a nearly blank picture from passing. The limit after it is just under
        // one percent: with 5000 inked pixels, 49 may differ and 50 fail.
        QVERIFY(inked > 2000);
        QVERIFY2(apart * 100 < inked, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(apart).arg(inked)));
    }

    void checkPopsOnlyWhenBecomingSet()
    {
        Host host;
        QList<bool> asked;
        // Shown and built while unset, so the setProps below is a change from false to true, which
        // is what starts the pop, and not the first state of the box.
        auto *check =
            new KidCheck({.value = false, .label = QStringLiteral("我同意"), .onChanged = [&](bool v) { asked << v; }},
                         &host.window);
        check->setGeometry(20, 20, 300, 48);
        check->show();
        check->ensureBuilt();

        check->setProps({.value = true, .label = QStringLiteral("我同意"), .onChanged = [&](bool v) { asked << v; }});
        // The pop is at its peak of 1.18 after 140 ms and back at 1 after 280 ms; the two steps
        // sample exactly these points.
        m_clock->advance(140);
        QVERIFY2(std::abs(check->boxScale() - 1.18) < 0.01, qPrintable(QString::number(check->boxScale())));
        m_clock->advance(140);
        QCOMPARE(check->boxScale(), 1.0);

        // Unsetting does not move.
        check->setProps({.value = false, .label = QStringLiteral("我同意"), .onChanged = [&](bool v) { asked << v; }});
        m_clock->advance(100);
        QCOMPARE(check->boxScale(), 1.0);

        // Under reduce motion there is no pop.
        MediaScope::attach(&host.window)->setReduceMotion(true);
        check->setProps({.value = true, .label = QStringLiteral("我同意"), .onChanged = [&](bool v) { asked << v; }});
        m_clock->advance(140);
        QCOMPARE(check->boxScale(), 1.0);
        // Values set by the caller are not reported back: onChanged stayed silent through all
        // three changes of props.
        QVERIFY(asked.isEmpty());
    }

    void checkTapAsksForTheOppositeValue()
    {
        Host host;
        QList<bool> asked;
        auto *check = new KidCheck(
            {.value = true, .label = QStringLiteral("记住我"), .onChanged = [&](bool v) { asked << v; }}, &host.window);
        check->setGeometry(20, 20, 300, 48);
        check->show();
        check->ensureBuilt();
        // init does not reset the sound counter, so the test remembers where it started and
        // compares against that plus one.
        const int sounds = kidTapSoundCount();

        // A tap on the label end of the row counts too.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(250, 24));
        QCOMPARE(asked, QList<bool>{false});
        QCOMPARE(Haptics::record(), QList<HapticKind>{HapticKind::selectionClick});
        QCOMPARE(kidTapSoundCount(), sounds + 1);
        // The box waits for the caller.
        QCOMPARE(check->props().value, true);

        // Assistive technologies toggle without haptic or sound.
        const Semantics::Props *node = Semantics::of(check);
        QVERIFY(node);
        QCOMPARE(node->toggled, std::optional<bool>(true));
        QCOMPARE(node->label, QStringLiteral("记住我"));
        // The handler above just records and does not set new props, so the value is still true
        // and this second request asks for false again. That is why the list holds false twice
        // instead of false and true.
        QVERIFY(Semantics::activate(check));
        QCOMPARE(asked, (QList<bool>{false, false}));
        QCOMPARE(Haptics::record().size(), 1);
        QCOMPARE(kidTapSoundCount(), sounds + 1);

        // The checked box is amber with a ledge below it.
        const QImage img = check->renderPainted();
        // The rendered picture includes the margin that the widget paints outside its own
        // rectangle. Widget coordinates are therefore moved by the left and top overflow before a
        // pixel is read from it.
        const QPoint o(check->overflow().left(), check->overflow().top());
        const QRectF box = check->boxRect();
        QVERIFY(RenderProbe::sameColor(RenderProbe::pixel(img, o + QPoint(8, int(box.top()) + 8)),
                                       QColor(0xFF, 0xE0, 0x8A), 24));
        // The orange ledge, dimmed by the soft shadow painted over it.
        const QColor ledge = RenderProbe::pixel(img, o + QPoint(22, int(box.bottom()) + 2));
        // The shadow makes the exact colour hard to state, so the order of the channels is
        // checked: red above 144 and more than 40 over green, green over blue. A value of 200,
        // 120, 50 passes, a grey does not.
        QVERIFY2(ledge.red() > 0x90 && ledge.red() > ledge.green() + 40 && ledge.green() > ledge.blue(),
                 qPrintable(RenderProbe::describe(ledge)));
    }

    void fieldBorderFollowsFocus()
    {
        Host host;
        auto *field = new KidField({.label = QStringLiteral("手机号"), .hint = QStringLiteral("请输入手机号")},
                                   &host.window);
        field->setGeometry(40, 60, 400, 64);
        field->show();
        field->ensureBuilt();
        QCOMPARE(field->borderColor(), T::kInk);
        QCOMPARE(field->borderWidth(), 2.5);

        // A widget gets keyboard focus just in the active window, and activation and focus arrive
        // as events. Without activating first and processing events afterwards, the field would
        // still report itself unfocused.
        host.window.activateWindow();
        field->lineEdit()->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(field->focused());
        QCOMPARE(field->borderColor(), QColor(0xFF, 0x9B, 0x4A));
        QCOMPARE(field->borderWidth(), 3.5);
        // Painted: the top edge of the body carries the orange border.
        field->ensureBuilt();
        const QImage img = field->renderPainted();
        const QPoint o(field->overflow().left(), field->overflow().top());
        // One pixel below the top edge lies within the 3.5 wide border. checkPixel returns a text
        // that is empty on a match, so comparing with an empty string prints the reason when it
        // fails.
        QCOMPARE(RenderProbe::checkPixel(img, o + QPoint(200, 1), QColor(0xFF, 0x9B, 0x4A), 10), QString());

        // Focus was given to the inner line edit but is cleared on the field itself; the border
        // has to return to ink in that case too.
        field->clearFocus();
        QCoreApplication::processEvents();
        QCOMPARE(field->borderColor(), T::kInk);
        QCOMPARE(Semantics::of(field)->label, QStringLiteral("手机号"));
    }

    void fieldTagPlacementFollowsTextScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("above");
        QTest::newRow("1.3 overlaps the edge") << 1.3 << false;
        QTest::newRow("1.4 stands above") << 1.4 << true;
    }
    void fieldTagPlacementFollowsTextScale()
    {
        QFETCH(double, scale);
        QFETCH(bool, above);
        Host host;
        // Set before the field is made, so that the height taken from sizeHint below already
        // accounts for the larger text.
        MediaScope::attach(&host.window)->setTextScale(scale);
        auto *field = new KidField({.label = QStringLiteral("验证码")}, &host.window);
        field->resize(400, field->sizeHint().height());
        field->show();
        field->ensureBuilt();
        QCOMPARE(field->largeText(), above);
        const QRectF tag = field->tagRect();
        const QRectF body = field->bodyRect();
        if (above) {
            QCOMPARE(tag.top(), 34.0);
            QVERIFY(tag.bottom() <= body.top());
        } else {
            // At normal text sizes the tag starts 13 above the body and ends inside it, sitting
            // across the border. The top overflow must cover at least those 13 pixels so that the
            // raised part has room to be painted.
            QCOMPARE(tag.top(), body.top() - 13);
            QCOMPARE(tag.left(), 12.0);
            QVERIFY(tag.bottom() > body.top());
            QVERIFY(field->overflow().top() >= 13);
        }
    }

    void bookCoverLabels_data()
    {
        QTest::addColumn<BookPtr>("book");
        QTest::addColumn<int>("badge");  // -1 none, else DraftCoverRole index
        QTest::addColumn<int>("sync");   // -1 none
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty draft") << draft(0, QStringLiteral("小熊")) << -1 << -1 << QString()
                                     << QStringLiteral("小熊，草稿，接着编");
        // Sync index 1 is synced, so the label is put together from title, page count, sync state
        // and the default draft action. The empty draft above has no count and says that it is a
        // draft instead.
        QTest::newRow("draft with pages and sync") << draft(3, QStringLiteral("小熊")) << -1 << 1 << QString()
                                                   << QStringLiteral("小熊，已画 3 页，已同步，接着编");
        // This draft has no title, so the badge's own label and its detail take the lead, followed
        // by page count and sync state.
        QTest::newRow("draft with badge")
            << draft(2) << 0 << 0 << QString() << QStringLiteral("最新进度，讲到第 2 页，已画 2 页，待同步，接着编");
        // Both finished rows share this one book, so it must not be changed after the first row is
        // added. Its label drops the four pages and the draft wording, and the missing title is
        // replaced by a fixed phrase.
        auto finished = draft(4);
        finished->life = BookLifecycle::finished;
        QTest::newRow("finished without title")
            << finished << -1 << -1 << QString() << QStringLiteral("没讲完的故事，读一读");
        QTest::newRow("finished with action")
            << finished << -1 << -1 << QStringLiteral("听一听") << QStringLiteral("没讲完的故事，听一听");
        // Setting copiedFromDraftId is enough to have the draft named with the copy role's label,
        // even though the row passes no badge.
        auto copy = draft(1);
        copy->copiedFromDraftId = QStringLiteral("b0");
        QTest::newRow("kept copy") << copy << -1 << -1 << QString() << QStringLiteral("我刚才编的，已画 1 页，接着编");
    }
    void bookCoverLabels()
    {
        QFETCH(BookPtr, book);
        QFETCH(int, badge);
        QFETCH(int, sync);
        QFETCH(QString, action);
        QFETCH(QString, label);
        BookCover::Props props{.book = book};
        // An index of -1 leaves the optional prop unset, which is different from passing the first
        // value: 0 would select a real badge or sync state.
        if (badge >= 0)
            props.draftBadge = BookCover::DraftBadge{DraftCoverRole::values().at(badge), QStringLiteral("讲到第 2 页")};
        if (sync >= 0)
            props.sync = DraftCoverSync::values().at(sync);
        if (!action.isEmpty())
            props.actionLabel = action;
        QCOMPARE(BookCover::semanticLabel(props), label);
    }

    void bookCoverTapsAndDrawsItsSticker()
    {
        Host host;
        int taps = 0;
        auto *cover = new BookCover(
            {.book = draft(3, QStringLiteral("月亮船")), .onTap = [&] { ++taps; }, .aspectRatio = 0.75}, &host.window);
        cover->setGeometry(40, 40, 180, 240);
        cover->show();
        cover->ensureBuilt();
        // The aspect ratio is width over height, so 180 / 0.75 gives 240, the height set above.
        QCOMPARE(cover->heightForWidth(180), 240);
        QTest::mouseClick(cover, Qt::LeftButton, {}, QPoint(90, 120));
        QCOMPARE(taps, 1);
        QVERIFY(Haptics::record().isEmpty());
        QCOMPARE(Semantics::of(cover)->label, QStringLiteral("月亮船，已画 3 页，接着编"));
        QCOMPARE(BookCover::countText(*draft(3)), QStringLiteral("已画 3 页"));

        // The page sticker sits top right in the bedtime accent.
        const QImage img = RenderProbe::grab(&host.window);
        // The whole window is searched, so the bounds are in window coordinates. The cover starts
        // at 40, 40 and is 180 wide: its right half begins at 130, and the top 50 pixels end at
        // 90.
        const QRect stickers = RenderProbe::boundsWhere(img, [](const QColor &c) {
            return RenderProbe::sameColor(c, StoryTheme::bedtime.accent(), 3);
        });
        QVERIFY(!stickers.isEmpty());
        QVERIFY2(stickers.left() > 40 + 90 && stickers.top() < 40 + 50,
                 qPrintable(QStringLiteral("sticker at %1,%2").arg(stickers.left()).arg(stickers.top())));
    }

    // The outlined title is the costly part of a tile: the press splash and
    // every other repaint draw it from the picture stroked once, until the
    // title itself changes.
    void bookCoverStrokesItsTitleOnce()
    {
        Host host;
        auto *cover = new BookCover({.book = draft(3, QStringLiteral("月亮船"))}, &host.window);
        cover->setGeometry(40, 40, 180, 240);
        cover->show();
        cover->ensureBuilt();
        const QImage first = RenderProbe::grab(&host.window);
        QCOMPARE(cover->titlePaints(), 1);
        // Pressing and releasing with a grab after each forces repaints with the splash in
        // different states; the title count must stay at 1 through both.
        QTest::mousePress(cover, Qt::LeftButton, {}, QPoint(90, 120));
        (void)RenderProbe::grab(&host.window);
        QTest::mouseRelease(cover, Qt::LeftButton, {}, QPoint(90, 120));
        (void)RenderProbe::grab(&host.window);
        QCOMPARE(cover->titlePaints(), 1);

        // The new book has the same id b1 and the same page count as the old one, so the stored
        // picture has to be renewed because of the title, not the id.
        cover->setProps({.book = draft(3, QStringLiteral("星星河"))});
        cover->ensureBuilt();
        QVERIFY(RenderProbe::grab(&host.window) != first);
        QCOMPARE(cover->titlePaints(), 2);
    }

    void bookCoverFollowsTheTheme()
    {
        Host host;
        ThemedAppState app(&host.window);
        auto *cover = new BookCover({.book = draft(0),
                                     .draftBadge = BookCover::DraftBadge{DraftCoverRole::latest, std::nullopt}},
                                    &host.window);
        cover->setGeometry(40, 40, 180, 240);
        cover->show();
        cover->ensureBuilt();
        // Takes a new picture of the window on each call, so the same helper can be used before
        // and after the theme change. An empty rectangle means that the accent is nowhere to be
        // seen.
        auto accentArea = [&](const QColor &accent) {
            const QImage img = RenderProbe::grab(&host.window);
            return RenderProbe::boundsWhere(img, [&](const QColor &c) { return RenderProbe::sameColor(c, accent, 3); });
        };
        QVERIFY(!accentArea(StoryTheme::bedtime.accent()).isEmpty());
        // The cover gets no new props here; it has to pick up the theme by itself. The old accent
        // must be gone as well as the new one present, or a partly restyled cover would pass.
        app.setTheme(StoryTheme::clouds);
        cover->ensureBuilt();
        QVERIFY(accentArea(StoryTheme::bedtime.accent()).isEmpty());
        const QRect badge = accentArea(StoryTheme::clouds.accent());
        QVERIFY(!badge.isEmpty());
        QVERIFY(badge.top() < 40 + 60);
    }

    void aiLabelShrinksAsAWhole()
    {
        Host host;
        auto *label = new AiLabel({.text = QStringLiteral("内容由 AI 生成")}, &host.window);
        const QSize natural = label->sizeHint();
        // Half the natural width leaves the text no room at full size, so the scale should come
        // out near 0.5. The tolerance absorbs the integer division: a natural width of 101 gives
        // 50 and a scale of about 0.495.
        label->setGeometry(10, 10, natural.width() / 2, natural.height());
        label->show();
        label->ensureBuilt();
        QVERIFY(std::abs(label->fitScale() - 0.5) < 0.02);
        const QImage img = label->renderPainted();
        const QRect drawn = RenderProbe::opaqueBounds(img);
        QVERIFY2(drawn.width() <= natural.width() / 2 + 1, qPrintable(QString::number(drawn.width())));
        // Half as tall as well: it did not wrap.
        QVERIFY(drawn.height() < natural.height() * 0.75);
    }

    void panelAndModalPlaceTheirContent()
    {
        Host host;
        // Made without a parent on purpose of the check below: the panel takes the child over,
        // becomes its parent and so deletes it with itself.
        auto *inner = new QWidget;
        inner->setFixedHeight(100);
        auto *panel = new KidPanel({.child = inner, .title = QStringLiteral("我的书")}, &host.window);
        panel->setGeometry(20, 20, 400, panel->heightForWidth(400));
        panel->show();
        panel->ensureBuilt();
        QCOMPARE(inner->parentWidget(), panel);
        QCOMPARE(inner->x(), 18);
        QVERIFY(inner->y() > panel->header()->geometry().bottom());
        // QRect::bottom is the last row inside the rectangle, hence the 1; the 18 is the same
        // padding that the left side shows.
        QCOMPARE(panel->height(), inner->geometry().bottom() + 1 + 18);
        QVERIFY(Semantics::of(panel->header())->heading);
        // A check box's ledge and shadow reach past the panel's padding: they
        // are painted inside the panel (cut at its edge), not hidden beneath it.
        auto *check = new KidCheck({.label = QStringLiteral("好"), .onChanged = [](bool) {}}, inner);
        check->setGeometry(0, 0, 200, 48);
        check->show();
        check->ensureBuilt();
        QCoreApplication::processEvents();
        // Looks at direct children alone, so a layer that ended up inside the inner widget would
        // not count. Events are processed first to let pending work from showing the check box
        // finish.
        const QList<QWidget *> layers = panel->findChildren<QWidget *>(QStringLiteral("overflowLayer"),
                                                                       Qt::FindDirectChildrenOnly);
        QCOMPARE(layers.size(), 1);

        auto *a = new QWidget;
        a->setFixedHeight(40);
        auto *b = new QWidget;
        b->setFixedHeight(60);
        auto *modal = new KidModal({.children = {a, b}}, &host.window);
        modal->setGeometry(host.window.rect());
        modal->show();
        modal->ensureBuilt();
        const QRectF panelRect = modal->panelRect();
        // The panel is 520 wide and centred in the 1024 wide window, so its middle is at 512.
        QCOMPARE(panelRect.width(), 520.0);
        QCOMPARE(panelRect.center().x(), 512.0);
        QCOMPARE(b->y() - (a->y() + a->height()), 19);
        // The two children and the gap between them make 119, and 50 more go to the panel's space
        // above and below, 169 in all.
        QCOMPARE(panelRect.height(), 40 + 19 + 60 + 50.0);
        // The scrim covers the corners.
        const QImage img = modal->renderPainted();
        // The modal is rendered on its own, so the pixel keeps the scrim's alpha of 191, about
        // three quarters, instead of being mixed with the window behind it.
        QVERIFY(RenderProbe::sameColor(RenderProbe::pixel(img, 2, 2), QColor(0x12, 0x0E, 0x20, 191), 2));
    }
};

PELLORIA_TEST(TestKidPanels)

}  // namespace tst_kid_panels

#include "tst_kid_panels.moc"
