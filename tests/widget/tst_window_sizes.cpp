// The screens a child and a parent meet first, in every window the host
// allows: at its minimum size, in the frame it opens with on a 1024×700
// screen and at 1024×700. Each composed with every control checked to show,
// and every control a person needs standing whole in the window, covered by
// nothing, without scrolling.
#include "screens/child/home_parts.h"
#include "screens/child/home_screen.h"
#include "screens/child/rest_screen.h"
#include "screens/child/theme_picker.h"
#include "screens/onboarding/login_screen.h"
#include "screens/pin/change_pin_screen.h"
#include "screens/pin/onboarding_pin_screen.h"
#include "screens/pin/pin_create.h"
#include "screens/pin/pin_reset_screen.h"
#include "screens/story/story_dock_actions.h"
#include "screens/story/story_view.h"

#include "app_fixture.h"
#include "fake_clock.h"
#include "keyboard_demo_window.h"
#include "main_window.h"
#include "screen_window.h"
#include "story_session_fixture.h"
#include "task_outcome.h"
#include "test_runner.h"
#include "window_composition.h"

#include "story/story_controller.h"
#include "ui/animation_controller.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/modal_dialog.h"
#include "ui/overlay_host.h"
#include "ui/root_scope.h"
#include "ui/semantics.h"
#include "widgets/guide_bubble.h"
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

#include <QLineEdit>
#include <QTest>

namespace tst_window_sizes {

namespace {

// The window sizes the host allows that are hardest to fit.
void windowSizes()
{
    QTest::addColumn<QSize>("size");
    const QSize minimum = MainWindow::kMinimumSize;
    QTest::newRow("minimum") << minimum;
    // A window opened on a 1024×700 screen starts smaller than the minimum.
    const QSize opening = initialWindowFrame(QRectF(0, 0, 1024, 700)).toRect().size();
    QTest::newRow("opened on 1024x700") << opening;
    QTest::newRow("1024x700") << QSize(1024, 700);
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
