// The screens a child and a parent meet first, in every window the host
// allows: at its minimum size, in the frame it opens with on a 1024×700
// screen and at 1024×700 (the guide intro, the shelf and the album also in
// the frames it opens with on 960×640 and 864×576 screens). Each composed
// with every control checked to show, and every control a person needs
// standing whole in the window, covered by nothing, without scrolling (the
// album's grid scrolls, by whole rows of tiles).
#include "screens/child/collection_screen.h"
#include "screens/child/home_parts.h"
#include "screens/child/home_screen.h"
#include "screens/child/rest_screen.h"
#include "screens/child/shelf_parts.h"
#include "screens/child/shelf_screen.h"
#include "screens/child/theme_picker.h"
#include "screens/onboarding/intro_screen.h"
#include "screens/onboarding/login_screen.h"
#include "screens/pin/change_pin_screen.h"
#include "screens/pin/onboarding_pin_screen.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_reset_screen.h"
#include "screens/story/story_dock_actions.h"
#include "screens/story/story_view.h"

#include "app_fixture.h"
#include "child_screen_host.h"
#include "fake_clock.h"
#include "fake_family_backend.h"
#include "keyboard_demo_window.h"
#include "main_window.h"
#include "screen_window.h"
#include "scripted_story_ports.h"
#include "shelf_books.h"
#include "story_session_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "window_composition.h"

#include "story/services.h"
#include "story/story_controller.h"
#include "ui/animation_controller.h"
#include "ui/kid_toast.h"
#include "ui/layout.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/guide_bubble.h"
#include "widgets/indeterminate.h"
#include "widgets/kid_button.h"
#include "widgets/kid_check.h"
#include "widgets/kid_field.h"
#include "widgets/kid_header.h"
#include "widgets/mascot.h"
#include "widgets/pin_dots.h"
#include "widgets/pin_pad.h"
#include "widgets/round_button.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_prompt_line.h"
#include "widgets/text_block.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTest>
#include <QWheelEvent>

namespace tst_window_sizes {

namespace {

// The window sizes the host allows that are hardest to fit.
void windowSizes()
{
    QTest::addColumn<QSize>("size");
    const QSize minimum = MainWindow::kMinimumSize;
    QTest::newRow("minimum") << minimum;
    // The frame the host opens with on a 1024×700 screen (90 % of it is below
    // the minimum size, so it opens at the minimum).
    const QSize opening = initialWindowFrame(QRectF(0, 0, 1024, 700)).toRect().size();
    QTest::newRow("opened on 1024x700") << opening;
    QTest::newRow("1024x700") << QSize(1024, 700);
}

// The smallest windows the host opens: at its minimum size, and the frames
// it opens with on a 960×640 screen and on an 864×576 one (smaller than the
// minimum: the whole screen).
void smallWindowSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("minimum") << MainWindow::kMinimumSize;
    QTest::newRow("opened on 960x640") << initialWindowFrame(QRectF(0, 0, 960, 640)).toRect().size();
    QTest::newRow("opened on 864x576") << initialWindowFrame(QRectF(0, 0, 864, 576)).toRect().size();
}

QRect inWindow(const QWidget *widget, const QRectF &rect)
{
    return QRectF(rect.translated(widget->mapTo(widget->window(), QPoint()))).toAlignedRect();
}

// Where a part of a screen paints solid, in window coordinates: its box,
// with the ledge a kid button or the guide's bubble stands on; the guide
// with all the room its hop and bob take. Soft shadows are not counted.
QRect solidRect(const QWidget *part)
{
    QRectF box(QPointF(), QSizeF(part->size()));
    if (const auto *button = qobject_cast<const KidButton *>(part))
        box.adjust(0, 0, 0, button->metrics().depth);
    else if (qobject_cast<const GuideBubble *>(part))
        box.adjust(0, 0, 0, GuideBubble::kDepth);
    else if (const auto *mascot = qobject_cast<const Mascot *>(part))
        box = box.marginsAdded(Mascot::motionReach(mascot->theme(), mascot->props().height));
    return inWindow(part, box);
}

QString describeRect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString sizeTag()
{
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    tag.replace(QLatin1Char(' '), QLatin1Char('-'));
    return tag;
}

QWidget *labelled(QWidget *root, const QString &label)
{
    return Semantics::find(root, label);
}

// Whether a field's hint shows whole in its editor.
bool placeholderFits(const QLineEdit *edit)
{
    const QMargins margins = edit->textMargins();
    // The editor keeps two pixels free at each side of its text.
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
    return edit->fontMetrics().horizontalAdvance(edit->placeholderText()) <= room;
}

// A story body in its own window at a size, as the story screen shows it.
struct StoryWindow
{
    StoryWindow(StorySessionFixture &fixture, QSize size)
    {
        window.resize(size);
        MediaScope::attach(&window)->setSize(QSizeF(size));
        RootScope::attach(&window)->setAppState(fixture.app.get());
        binding = new AnimationController(&window, 940);
        view = new StoryView({.controller = fixture.controller.get(), .bindingMotion = binding, .onBack = [] {}},
                             &window);
        view->setGeometry(window.rect());
        QObject::connect(fixture.controller.get(), &StorySessionController::changed, view, &StoryView::refresh);
        window.show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            view->ensureBuilt();
        }
    }

    QWidget window;
    AnimationController *binding;
    StoryView *view;
};

}  // namespace

class TestWindowSizes : public QObject
{
    Q_OBJECT

private slots:
    void init() { MediaScope::setPlatformReduceMotion(false); }

    // ------------------------------------------------------------ child

    void home_data() { windowSizes(); }

    // The guide block gives way so that the shelf and the album stay in
    // reach: no page that scrolls, nothing under the parent lock.
    void home()
    {
        QFETCH(QSize, size);
        for (const bool withBooks : {false, true}) {
            KeyboardDemoWindow app;
            app.signInWithChild();
            if (withBooks) {
                for (int i = 0; i < 2; ++i)
                    QVERIFY(runTaskFor(app.state->startDraft(false)).has_value());
                QVERIFY(app.state->currentDraft());
            }
            app.open(QStringLiteral("/child/home"), size);
            app.advance(600);
            auto *home = app.screenAs<HomeScreen>();
            QVERIFY(home);
            QCOMPARE(home->variant(), withBooks ? HomeVariant::draft : HomeVariant::empty);
            const QString name = QStringLiteral("sizes.home.") + (withBooks ? "draft." : "empty.") + sizeTag();
            QVERIFY_COMPOSED(app.root.get(), name);
            QVERIFY_IN_REACH(app.root.get(),
                             (QList<QWidget *>{home->childChoice(), home->themeButton(), home->parentButton(),
                                               home->mascot(), home->bubble(), home->mainButton(),
                                               home->secondaryButton(), home->recentPanel(), home->shelfButton(),
                                               home->collectionButton()}));
            // The bubble's line is whole: nothing of it is cut.
            QVERIFY2(home->bubble()->height() >= home->bubble()->heightForWidth(home->bubble()->width()),
                     qPrintable(QStringLiteral("%1x%2 needs %3")
                                    .arg(home->bubble()->width())
                                    .arg(home->bubble()->height())
                                    .arg(home->bubble()->heightForWidth(home->bubble()->width()))));
        }
    }

    // The product title stands in the middle of the bar, whatever stands
    // at its sides.
    void homeTitleCentred()
    {
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QStringLiteral("/child/home"), QSize(1280, 800));
        auto *home = app.screenAs<HomeScreen>();
        QVERIFY(home);
        QWidget *title = home->findChild<QWidget *>(QStringLiteral("homeTitle"));
        QVERIFY(title);
        const QRect box(title->mapTo(app.root.get(), QPoint()), title->size());
        const int barLeft = home->childChoice()->mapTo(app.root.get(), QPoint()).x();
        const int barRight = home->parentButton()->mapTo(app.root.get(), QPoint(home->parentButton()->width(), 0)).x();
        QVERIFY2(qAbs(box.center().x() - (barLeft + barRight) / 2) <= 2,
                 qPrintable(
                     QStringLiteral("title centre %1, bar %2..%3").arg(box.center().x()).arg(barLeft).arg(barRight)));
    }

    void themePicker_data()
    {
        windowSizes();
        QTest::newRow("1440x900") << QSize(1440, 900);
    }

    // Every card and every style chip of the picker shows whole.
    void themePicker()
    {
        QFETCH(QSize, size);
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QStringLiteral("/child/home"), size);
        auto *home = app.screenAs<HomeScreen>();
        QVERIFY(home);
        QVERIFY(Semantics::activate(home->themeButton()));
        app.advance(ModalDialog::kEnterMs + 600);
        auto *picker = app.root->findChild<ThemePicker *>();
        QVERIFY(picker && picker->isVisible());
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("sizes.theme-picker.") + sizeTag());
        QList<QWidget *> reach;
        for (ThemeCard *card : picker->cards())
            reach << card;
        for (StyleChip *chip : picker->chips())
            reach << chip;
        QVERIFY_IN_REACH(app.root.get(), reach);
    }

    void rest_data() { windowSizes(); }

    void rest()
    {
        QFETCH(QSize, size);
        KeyboardDemoWindow app;
        app.signInWithChild();
        app.open(QStringLiteral("/child/rest"), size);
        app.advance(400);
        auto *rest = app.screenAs<RestScreen>();
        QVERIFY(rest);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("sizes.rest.") + sizeTag());
        QVERIFY_IN_REACH(app.root.get(), (QList<QWidget *>{rest->header(), rest->mascot(), rest->bubble(),
                                                           rest->homeButton(), rest->askParentButton()}));
    }

    void story_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<StoryPhase>("phase");
        QTest::addColumn<int>("pages");
        const QSize minimum = MainWindow::kMinimumSize;
        const QSize opening = initialWindowFrame(QRectF(0, 0, 1024, 700)).toRect().size();
        for (const auto &[tag, size] : {std::pair{"minimum", minimum}, std::pair{"opened on 1024x700", opening},
                                        std::pair{"1024x700", QSize(1024, 700)}}) {
            QTest::addRow("%s, ready", tag) << size << StoryPhase::ready << 0;
            QTest::addRow("%s, confirming", tag) << size << StoryPhase::confirming << 1;
            QTest::addRow("%s, revealed", tag) << size << StoryPhase::revealed << 2;
        }
    }

    void story()
    {
        QFETCH(QSize, size);
        QFETCH(StoryPhase, phase);
        QFETCH(int, pages);
        StorySessionFixture f(AgeBucket::older);
        f.coachDone();
        f.addPages(pages);
        StorySessionController &c = f.makeController();
        StoryWindow host(f, size);
        c.set(phase, QStringLiteral("接下来发生了什么？"));
        f.clock->advance(400);
        host.settle();
        QString name = QString::fromLatin1(QTest::currentDataTag());
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        QVERIFY_COMPOSED(&host.window, QStringLiteral("sizes.story.") + name);
        QList<QWidget *> needed{host.view->backButton(), host.view->actions()->mainButton(), host.view->promptLine()};
        for (KidButton *button : host.view->actions()->secondaryButtons())
            needed << button;
        QVERIFY_IN_REACH(&host.window, needed);

        // The child's hint stands clear of the line the child is hearing.
        showKidToast(host.view, QStringLiteral("我在听…"));
        host.settle();
        const QList<KidToast *> toasts = OverlayHost::of(host.view)->entriesOf<KidToast>();
        QCOMPARE(toasts.size(), 1);
        const QRect line(host.view->promptLine()->mapTo(&host.window, QPoint()), host.view->promptLine()->size());
        QVERIFY2(!toasts.first()->geometry().intersects(line), qPrintable(QStringLiteral("toast %1,%2 line %3,%4")
                                                                              .arg(toasts.first()->geometry().top())
                                                                              .arg(toasts.first()->geometry().bottom())
                                                                              .arg(line.top())
                                                                              .arg(line.bottom())));
        QVERIFY(host.window.rect().contains(toasts.first()->geometry()));
        QVERIFY_COMPOSED(&host.window, QStringLiteral("sizes.story.toast.") + name);
    }

    // ------------------------------------------------------------ guide intro

    void intro_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<IntroScreen::Step>("step");
        const QList<std::pair<const char *, QSize>> sizes{
            {"minimum", MainWindow::kMinimumSize},
            {"opened on 960x640", initialWindowFrame(QRectF(0, 0, 960, 640)).toRect().size()},
            {"opened on 864x576", initialWindowFrame(QRectF(0, 0, 864, 576)).toRect().size()},
            {"opened on 1440x900", initialWindowFrame(QRectF(0, 0, 1440, 900)).toRect().size()},
            // Too low for the guide above the controls: it stands beside them.
            {"844x390", QSize(844, 390)}};
        const QList<std::pair<const char *, IntroScreen::Step>> steps{{"hello", IntroScreen::Step::hello},
                                                                      {"listening", IntroScreen::Step::listening},
                                                                      {"thinking", IntroScreen::Step::thinking},
                                                                      {"reply", IntroScreen::Step::reply},
                                                                      {"denied", IntroScreen::Step::denied}};
        for (const auto &[sizeTag, size] : sizes) {
            for (const auto &[stepTag, step] : steps)
                QTest::addRow("%s, %s", sizeTag, stepTag) << size << step;
        }
    }

    // The guide block (guide, bubble, AI note) gives way to the controls as
    // one piece: in every step the note stands whole, clear of every other
    // part, and the bubble never covers the guide's face.
    void intro()
    {
        QFETCH(QSize, size);
        QFETCH(IntroScreen::Step, step);
        // Against the fake backend, which the thinking step waits for.
        AppFixture app;
        QVERIFY(app.load());
        QVERIFY(runTask(app.state->login(QStringLiteral("13800000000"))).ok());
        auto *recorder = new ScriptedRecorder;
        Services services(Services::Ports{.recorder = recorder,
                                          .narrator = new ScriptedNarrator,
                                          .pageNarrator = new ScriptedNarrator,
                                          .demonstration = false});
        ScreenWindow window(app.state.get(),
                            {.routes = {QStringLiteral("/onboarding/intro"), QStringLiteral("/onboarding/child"),
                                        QStringLiteral("/child/home"), QStringLiteral("/gate")},
                             .initial = QStringLiteral("/onboarding/intro"),
                             .size = size,
                             .services = &services});
        auto *intro = window.show(new IntroScreen(window.host()));
        QTemporaryFile take;
        QVERIFY(take.open());
        take.write(QByteArray(64, '\0'));
        take.flush();
        recorder->permission = step != IntroScreen::Step::denied;
        if (step == IntroScreen::Step::thinking) {
            // The answer is held back.
            app.family->server().once(
                "POST", QStringLiteral("/onboarding/intro-reply"),
                FakeReply::json(QJsonObject{{QStringLiteral("reply"), QStringLiteral("小猫真可爱！")}}).held());
            recorder->nextTake = RecordingResult{take.fileName(), std::chrono::milliseconds(2000), true,
                                                 take.fileName()};
        }
        if (step != IntroScreen::Step::hello) {
            intro->actionButton()->props().onTap();
            ScreenWindow::settle();
        }
        if (step == IntroScreen::Step::thinking || step == IntroScreen::Step::reply) {
            intro->actionButton()->props().onTap();
            QTRY_COMPARE(intro->step(), step);
        }
        QTRY_COMPARE(intro->step(), step);
        ScreenWindow::settle();
        // The glow, the hop and the fades pass.
        app.clock->advance(800);
        ScreenWindow::settle();
        QCOMPARE(intro->bubble()->textFade(), 1.0);

        QString name = QString::fromLatin1(QTest::currentDataTag());
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        QVERIFY_COMPOSED(window.host(), QStringLiteral("sizes.intro.") + name);

        TextBlock *note = intro->note();
        QCOMPARE(note->text(), QStringLiteral("灯灯是 AI 故事向导，非真人。"));
        const QRect noteRect = inWindow(note, QRectF(note->rect()));
        QVERIFY2(window.host()->rect().contains(noteRect), qPrintable(describeRect(noteRect)));
        QVERIFY2(note->height() >= note->heightForWidth(note->width()), "the note's text is cut");
        QList<QWidget *> parts{
            intro->header()->backButton(), intro->mascot(),    intro->bubble(), intro->meter(), intro->progress(),
            intro->actionButton(),         intro->skipButton()};
        for (QWidget *part : parts) {
            if (!part->isVisible())
                continue;
            const QRect solid = solidRect(part);
            QVERIFY2(!solid.intersects(noteRect),
                     qPrintable(QStringLiteral("%1 at %2 covers the note at %3")
                                    .arg(QString::fromLatin1(part->metaObject()->className()), describeRect(solid),
                                         describeRect(noteRect))));
        }
        Mascot *guide = intro->mascot();
        const QRectF face = guide->faceRect().marginsAdded(Mascot::motionReach(guide->theme(), guide->props().height));
        const QRect faceRect = inWindow(guide, face);
        const QRect bubbleRect = solidRect(intro->bubble());
        QVERIFY2(!bubbleRect.intersects(faceRect),
                 qPrintable(
                     QStringLiteral("bubble %1, face %2").arg(describeRect(bubbleRect), describeRect(faceRect))));

        QList<QWidget *> reach{intro->header(), intro->mascot(), intro->bubble(), note};
        for (QWidget *control :
             {static_cast<QWidget *>(intro->meter()), static_cast<QWidget *>(intro->progress()),
              static_cast<QWidget *>(intro->actionButton()), static_cast<QWidget *>(intro->skipButton())}) {
            if (control->isVisible())
                reach << control;
        }
        QVERIFY_IN_REACH(window.host(), reach);
        // With room enough the guide keeps its standard size.
        if (size.height() >= 800)
            QCOMPARE(intro->guideScale(), 1.0);
    }

    // ------------------------------------------------------------ shelf and album

    void shelf_data()
    {
        smallWindowSizes();
        QTest::newRow("940x640") << QSize(940, 640);
    }

    // Every tile's button shows its whole label on one line.
    void shelf()
    {
        QFETCH(QSize, size);
        KeyboardDemoWindow app;
        app.signInWithChild();
        const QString child = app.state->activeChild()->id;
        for (int i = 1; i <= 6; ++i) {
            const bool draft = i % 3 == 0;
            app.state->books().append(shelfBook(QStringLiteral("b%1").arg(i), child,
                                                draft ? BookLifecycle::draft : BookLifecycle::finished, 3, i));
        }
        app.open(QStringLiteral("/child/shelf"), size);
        app.advance(800);
        auto *shelf = app.screenAs<ShelfScreen>();
        QVERIFY(shelf);
        QCOMPARE(shelf->shownIds().size(), 6);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("sizes.shelf.") + sizeTag());
        for (const QString &id : shelf->shownIds()) {
            KidButton *open = shelf->tileFor(id)->openButton();
            const QString label = open->props().label;
            QVERIFY2(open->labelLines() == 1 && !open->labelCut(),
                     qPrintable(QStringLiteral("%1: %2 lines").arg(label).arg(open->labelLines())));
            QVERIFY2(
                open->sizeHint().width() <= open->width(),
                qPrintable(
                    QStringLiteral("%1 needs %2, has %3").arg(label).arg(open->sizeHint().width()).arg(open->width())));
        }
    }

    void album_data()
    {
        smallWindowSizes();
        QTest::newRow("1024x700") << QSize(1024, 700);
    }

    // The grid shows whole tiles only, and rests on whole tiles wherever it
    // is scrolled: by the wheel, by a few pixels, by Tab to a tile below.
    void album()
    {
        QFETCH(QSize, size);
        FakeClock clock;
        ChildScreenHost host(size);
        // Earned stickers in every row.
        host.setEarned({QStringLiteral("moon"), QStringLiteral("mini"), QStringLiteral("adventure"),
                        QStringLiteral("storyteller")});
        auto *album = new CollectionScreen(&host.window);
        host.show(album);
        album->ensureBuilt();
        ChildScreenHost::settle();
        QWidget *viewport = album->grid()->viewport();
        QScrollBar *bar = album->grid()->verticalScrollBar();
        const auto wholeTilesFault = [&]() -> QString {
            int whole = 0;
            for (CollectionItem *item : album->items()) {
                // The card and the hard shadow or ledge under it.
                const QRect card = QRect(item->mapTo(viewport, QPoint()), item->size()).adjusted(0, 0, 0, 6);
                if (viewport->rect().contains(card))
                    ++whole;
                else if (viewport->rect().intersects(card))
                    return QStringLiteral("%1 cut at scroll %2: %3 in %4")
                        .arg(item->props().collectible.id)
                        .arg(bar->value())
                        .arg(describeRect(card), describeRect(viewport->rect()));
            }
            return whole >= CollectionScreen::columns(layoutOf(album)) ? QString()
                                                                       : QStringLiteral("no whole row shows");
        };
        const QString tag = sizeTag();
        QString fault = wholeTilesFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY_COMPOSED(&host.window, QStringLiteral("sizes.album.top.") + tag);
        if (bar->maximum() == 0)
            return;  // every tile shows

        // A turn of the wheel.
        QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QVERIFY(bar->value() > 0);
        fault = wholeTilesFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // A few pixels at a time, down and back up, as a touchpad scrolls.
        bar->setValue(0);
        for (const int by : {12, -5}) {
            const int before = bar->value();
            bar->setValue(before + by);
            QVERIFY(by > 0 ? bar->value() > before : bar->value() < before);
            fault = wholeTilesFault();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Tab to the last tile: its row shows, whole.
        bar->setValue(0);
        CollectionItem *last = album->items().constLast();
        host.window.activateWindow();
        album->items().constFirst()->setFocus(Qt::TabFocusReason);
        while (QApplication::focusWidget() != last) {
            QWidget *before = QApplication::focusWidget();
            QTest::keyClick(before, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != before);
        }
        fault = wholeTilesFault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(viewport->rect().contains(QRect(last->mapTo(viewport, QPoint()), last->size())));
        ChildScreenHost::settle();
        QVERIFY_COMPOSED(&host.window, QStringLiteral("sizes.album.end.") + tag);
    }

    // ------------------------------------------------------------ parent

    void signIn_data() { windowSizes(); }

    // The whole card, its hints and captions whole, the keyboard's focus
    // ring on every control, Enter signing in once the form is complete.
    void signIn()
    {
        QFETCH(QSize, size);
        KeyboardDemoWindow app;
        app.open(QStringLiteral("/onboarding/login"), size);
        app.advance(400);
        auto *login = app.screenAs<LoginScreen>();
        QVERIFY(login);
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("sizes.signin.") + sizeTag());
        const QList<QWidget *> controls{login->phoneField(), login->codeField(),  login->sendCodeButton(),
                                        login->termsCheck(), login->voiceCheck(), login->loginButton()};
        QList<QWidget *> reach = controls;
        reach << login->guide();
        QVERIFY_IN_REACH(app.root.get(), reach);
        // The hints of the empty fields show whole.
        for (KidField *field : {login->phoneField(), login->codeField()})
            QVERIFY2(placeholderFits(field->lineEdit()), qPrintable(field->props().hint));
        // Nothing here replays the guide's plea: no speaker, no button.
        QVERIFY(!login->guide()->props().replay);
        const QString fault = app.tabRoundFault({});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(app.tabTo(login->termsCheck()));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("sizes.signin.focus-check.") + sizeTag());
        QVERIFY(app.tabTo(login->sendCodeButton()) || !login->sendCodeButton()->props().onTap);

        // Enter in a field does nothing while the form is incomplete, and
        // signs in once it is complete.
        QVERIFY(app.tabTo(login->phoneField()));
        app.type(QStringLiteral("13800000000"));
        app.key(Qt::Key_Return);
        QCOMPARE(app.path(), QStringLiteral("/onboarding/login"));
        QVERIFY(app.tabTo(login->codeField()));
        app.type(QStringLiteral("0000"));
        Semantics::activate(login->termsCheck());
        Semantics::activate(login->voiceCheck());
        app.settle();
        QVERIFY(app.tabTo(login->codeField()));
        app.key(Qt::Key_Return);
        app.advance(400);
        QVERIFY2(app.path() != QStringLiteral("/onboarding/login"), qPrintable(app.path()));
    }

    void signInWithBackend_data() { windowSizes(); }

    // With a backend the links add the pairing button and its caption: all
    // of it still shows whole.
    void signInWithBackend()
    {
        QFETCH(QSize, size);
        AppFixture app;
        QVERIFY(app.load());
        ScreenWindow window(app.state.get(),
                            {.routes = {QStringLiteral("/onboarding/login"), QStringLiteral("/onboarding/pair")},
                             .initial = QStringLiteral("/onboarding/login"),
                             .size = size});
        auto *login = window.show(new LoginScreen(window.host()));
        ScreenWindow::settle();
        QVERIFY(login->pairButton() && login->pairCaption());
        QVERIFY_COMPOSED(window.host(), QStringLiteral("sizes.signin.backend.") + sizeTag());
        QVERIFY_IN_REACH(window.host(),
                         (QList<QWidget *>{login->phoneField(), login->codeField(), login->sendCodeButton(),
                                           login->termsCheck(), login->voiceCheck(), login->loginButton(),
                                           login->pairButton(), login->pairCaption(), login->aiNotice(),
                                           login->filingButton()}));
    }

    void pinPages_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("location");
        const QSize minimum = MainWindow::kMinimumSize;
        for (const auto &[tag, size] : {std::pair{"minimum", minimum}, std::pair{"1024x700", QSize(1024, 700)}}) {
            QTest::addRow("%s, first PIN", tag) << size << QStringLiteral("/onboarding/pin");
            QTest::addRow("%s, change", tag) << size << QStringLiteral("/parent/settings/pin");
        }
    }

    // The keypad is laid out before the page is first painted: the hint
    // under the dots is readable from the first frame.
    void pinPages()
    {
        QFETCH(QSize, size);
        QFETCH(QString, location);
        KeyboardDemoWindow app;
        if (location == QStringLiteral("/onboarding/pin")) {
            QVERIFY(runTask(app.state->login(QStringLiteral("13800000000"))).ok());
            app.state->addChild(QStringLiteral("乐乐"), AgeBucket::younger, QStringLiteral("🐻"));
        } else {
            app.signInWithChild();
            app.state->openParentAccess();
        }
        app.open(location, size);
        QCOMPARE(app.path(), location);
        auto *pin = app.root->findChild<PinCreate *>();
        QVERIFY(pin);
        // The first frame, before any timer: the hint is not covered.
        QVERIFY_IN_REACH(app.root.get(), (QList<QWidget *>{pin->messageLine(), pin->pad()}));
        app.advance(400);
        QString name = QString::fromLatin1(QTest::currentDataTag());
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        QVERIFY_COMPOSED(app.root.get(), QStringLiteral("sizes.pin.") + name);
        QList<QWidget *> reach{pin->messageLine(), pin->dots()};
        for (const char *key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "删除"})
            reach << labelled(pin->pad(), QString::fromUtf8(key));
        QVERIFY_IN_REACH(app.root.get(), reach);
    }
};

PELLORIA_TEST(TestWindowSizes)

}  // namespace tst_window_sizes

#include "tst_window_sizes.moc"
