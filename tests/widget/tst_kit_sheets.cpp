// The kit staged as the screens use it, each sheet composed in its whole
// window with every visible control checked to show; the pictures are saved
// under <build>/composed/kit.*.png for review beside the gallery's drawings:
// check boxes on light cards, a glow mid-pulse, focused fields, toasts, the
// story dock's open menu, and the scenes of every story theme with its guide.
#include "fake_clock.h"
#include "themed_app_state.h"
#include "window_composition.h"

#include "test_runner.h"
#include "ui/bottom_sheet.h"
#include "ui/frame_ticker.h"
#include "ui/kid_toast.h"
#include "ui/media_scope.h"
#include "ui/overlay_host.h"
#include "ui/task_guard.h"
#include "widgets/adult_button.h"
#include "widgets/adult_card.h"
#include "widgets/adult_field.h"
#include "widgets/kid_button.h"
#include "widgets/kid_widgets.h"
#include "widgets/round_button.h"
#include "widgets/setting_toggle.h"
#include "widgets/story_actions.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_illustration.h"
#include "widgets/story_stage.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tst_kit_sheets {

namespace {

// Goes round the event loop several times, because handling one event can post another that a
// single pass may leave waiting. It moves no clock, so anything timed also needs
// m_clock->advance(), usually followed by another call to this.
void sheetSettle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

// Each test calls stage() for a window, builds its widgets in it, calls showStage(), and only then
// compares a picture. No layout places the top widgets, so their geometry is set by hand.
class TestKitSheets : public QObject
{
    Q_OBJECT

private:
    // Made by init() before a test creates its first widget and released last by cleanup(), so the
    // widgets run on fake time for their whole life.
    std::unique_ptr<FakeClock> m_clock;
    // The top-level window. Widgets that a test creates with it as parent, directly or further
    // down, are deleted together with it.
    std::unique_ptr<QWidget> m_window;
    // Built over m_window by stage(). A test that needs another theme changes it here before it
    // creates its widgets.
    std::unique_ptr<ThemedAppState> m_state;

    // A window of the given size under the demonstration state (bedtime theme).
    QWidget *stage(QSize size)
    {
        // The window has to exist first, since both the media scope and the state are built on its
        // pointer. The scope is told the size outright, so it is right before the window is shown.
        // Tests call this once, after init() and before showStage().
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        MediaScope::attach(m_window.get())->setSize(QSizeF(size));
        m_state = std::make_unique<ThemedAppState>(m_window.get());
        return m_window.get();
    }

    // Call this after the widgets are built and placed. A failed wait is recorded but returns from
    // this helper only, so the calling test still runs its next line.
    void showStage()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The events run before the clock moves, so that the widgets are built and their fades
        // have begun; time advanced earlier would not count towards them. The extra frame in the
        // advance makes sure a tick falls at or after the end of the fade.
        sheetSettle();
        // Past the scenes' backdrops fading in.
        m_clock->advance(KidScene::kBackdropFadeMs + FrameTicker::kFrameMs);
        sheetSettle();
    }

private slots:
    // Runs before each test function and each data row, so fake time starts afresh for every
    // picture.
    void init() { m_clock = std::make_unique<FakeClock>(); }

    void cleanup()
    {
        // The order matters: the window takes its widgets with it while the state and the clock
        // they may use still exist. The clock goes last because the other two were created under
        // it.
        m_window.reset();
        m_state.reset();
        m_clock.reset();
    }

    // The window is split in two: the scene covers x 0 to 430 with the child's card inside it, and
    // the settings card stands on the bare window from x 454. One check box and one toggle are on
    // and the others off, so both states show in one picture.
    void checksOnLightCards()
    {
        QWidget *window = stage({860, 420});
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home}, window);
        scene->setGeometry(0, 0, 430, 420);
        // As on the sign-in page: the child's check boxes on a light card over the scene.
        auto *kidCard = new AdultCard(
            {.children = {new KidCheck({.value = false,
                                        .label = QStringLiteral("我已阅读并同意用户协议与儿童个人信息保护规则"),
                                        .onChanged = [](bool) {}}),
                          new KidCheck({.value = true,
                                        .label = QStringLiteral("我单独同意采集孩子语音，用于生成故事"),
                                        .onChanged = [](bool) {}})},
             .padding = QMarginsF(20, 20, 20, 22)},
            content);
        // The height is asked for the same width the card is given. If one 380 changes, the other
        // must too, or the card gets the height of a different width.
        kidCard->setGeometry(24, 24, 380, kidCard->heightForWidth(380));

        // The parent is the window and not the scene's content, so this card has no scene behind
        // it.
        auto *card = new AdultCard({.children = {new SettingToggle({.title = QStringLiteral("音效"),
                                                                    .subtitle = QStringLiteral("点按时的声音"),
                                                                    .value = true,
                                                                    .onChanged = [](bool) {}}),
                                                 new SettingToggle({.title = QStringLiteral("背景音乐"),
                                                                    .value = false,
                                                                    .onChanged = [](bool) {}})}},
                                   window);
        card->setGeometry(454, 24, 380, card->heightForWidth(380));
        showStage();
        QVERIFY_COMPOSED(window, QStringLiteral("kit.checks-on-cards"));
    }

    // The amber ring half way out, past the button's box over the card that
    // holds it.
    void glowMidPulse()
    {
        QWidget *window = stage({520, 320});
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home}, window);
        scene->setGeometry(window->rect());
        // The button has no parent of its own here; the panel receives it as its child and places
        // it, so only the panel's geometry is set.
        auto *button = new KidButton({.label = QStringLiteral("开始讲故事"), .onTap = [] {}, .glow = true});
        auto *panel = new KidPanel({.child = button}, content);
        panel->setGeometry(80, 80, 360, panel->heightForWidth(360));
        showStage();
        // The first ring went out with the scene fading in; a new label sends
        // out another over the settled scene.
        m_clock->advance(KidButton::kGlowMs);
        sheetSettle();
        // The first pulse must be over at this point. Otherwise the isGlowing() check below could
        // pass on the old ring and prove nothing about the new label.
        QVERIFY(!button->isGlowing());
        // setProps() takes a whole set of properties, so onTap and glow are given again; the label
        // is the one that differs.
        button->setProps({.label = QStringLiteral("再讲一个"), .onTap = [] {}, .glow = true});
        sheetSettle();
        QVERIFY(button->isGlowing());
        m_clock->advance(KidButton::kGlowMs / 2);
        sheetSettle();
        // A range rather than exactly one half, which leaves room for the shape of the pulse and
        // for the frame it was last moved on. Both ends are excluded, so a ring that has not
        // started or has already gone fails.
        QVERIFY(button->glowStrength() > 0.1 && button->glowStrength() < 0.9);
        QVERIFY_COMPOSED(window, QStringLiteral("kit.glow-mid-pulse"));
    }

    // Both fields stay in the window for the two pictures, and focus moves from one to the other.
    // Each picture therefore shows a focused field beside an unfocused one.
    void focusedFields()
    {
        QWidget *window = stage({820, 260});
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home}, window);
        scene->setGeometry(0, 0, 410, 260);
        auto *kid = new KidField({.label = QStringLiteral("手机号"), .hint = QStringLiteral("请输入手机号")}, content);
        kid->setGeometry(24, 60, 340, 64);
        TextEditingController text;
        text.setText(QStringLiteral("小米的故事"));
        auto *adult = new AdultField({.label = QStringLiteral("书名"), .controller = &text}, window);
        adult->setGeometry(434, 60, 360, adult->heightForWidth(360));
        showStage();

        // Qt gives keyboard focus to widgets of the active window, so the window is activated
        // before an editor asks for it.
        window->activateWindow();
        QLineEdit *kidEditor = kid->findChild<QLineEdit *>();
        QVERIFY(kidEditor);
        // Focus goes to the line edit inside the field, as it does when a person types there, and
        // the field has to notice it. The reason given is Tab, so the field is drawn as it is for
        // keyboard users.
        kidEditor->setFocus(Qt::TabFocusReason);
        sheetSettle();
        QVERIFY(kid->focused());
        QVERIFY_COMPOSED(window, QStringLiteral("kit.focused-field.kid"));

        QLineEdit *adultEditor = adult->findChild<QLineEdit *>();
        QVERIFY(adultEditor);
        adultEditor->setFocus(Qt::TabFocusReason);
        sheetSettle();
        QVERIFY(adult->hasEditorFocus());
        // Moving to the second editor must also clear the first field's focused look, or the next
        // picture would show two.
        QVERIFY(!kid->focused());
        QVERIFY_COMPOSED(window, QStringLiteral("kit.focused-field.adult"));
    }

    // A toast covers what is under it on purpose; the controls beside it
    // still show.
    void toasts_data()
    {
        QTest::addColumn<bool>("kid");
        QTest::newRow("kid") << true;
        QTest::newRow("adult") << false;
    }
    void toasts()
    {
        QFETCH(bool, kid);
        QWidget *window = stage({640, 420});
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home}, window);
        scene->setGeometry(window->rect());
        auto *button = new KidButton({.label = QStringLiteral("我的书架"), .onTap = [] {}}, content);
        button->setGeometry(QRect(QPoint(40, 40), button->sizeHint()));
        auto *adult = new AdultButton({.label = QStringLiteral("保存"), .onTap = [] {}}, content);
        adult->setGeometry(40, 330, 560, 56);
        // The stage is shown and settled before the toast is raised, so the toast appears over a
        // finished scene and the advance below counts for the toast alone.
        showStage();
        const QString text = QStringLiteral("网络好像断开了，检查一下再试试吧");
        // The two looks come in by different ways: the child's toast carries an action button,
        // while the adult one goes through TaskGuard with text only.
        if (kid)
            showKidToast(window, text, QStringLiteral("再试一次"), [] {});
        else
            TaskGuard::showToast(window, ToastStyle::adult, text);
        m_clock->advance(FrameTicker::kFrameMs * 20);
        sheetSettle();
        // Asking for plain QWidget entries matches whichever toast class was used. It proves that
        // a toast is still up after twenty frames, so the picture cannot pass on an empty overlay.
        QCOMPARE(OverlayHost::of(window)->entriesOf<QWidget>().isEmpty(), false);
        QVERIFY_COMPOSED(window,
                         QStringLiteral("kit.toast.%1").arg(kid ? QStringLiteral("kid") : QStringLiteral("adult")));
    }

    void openDockMenu()
    {
        QWidget *window = stage({900, 640});
        // Motion is off so the illustration holds still between the closed and the open picture.
        auto *picture = new StoryIllustration({.url = QStringLiteral("night-wash"), .motion = false});
        auto *caption = new StoryCaption(
            {.text = QStringLiteral("小熊坐上月亮船，慢慢地飞过了安静的森林。"), .highlighted = 8});
        auto *back = new RoundButton({.icon = KI::back, .label = QStringLiteral("返回"), .onTap = [] {}, .size = 48});
        auto *menu = new StoryDockMenu(
            {.items = {{QStringLiteral("重画这一页"), [] {}}, {QStringLiteral("换个声音"), [] {}}}});
        auto *status = new StoryDockStatus({.pageLabel = QStringLiteral("第 3 页"), .showAi = true});
        // The dock takes the four pieces through its properties and the stage takes the dock, so
        // only the stage is given the window as parent and a geometry.
        auto *dock = new StoryDock({.back = back, .content = caption, .actions = menu, .status = status});
        auto *stageWidget = new StoryStage({.stage = picture, .dock = dock}, window);
        stageWidget->setGeometry(window->rect());
        showStage();
        QVERIFY_COMPOSED(window, QStringLiteral("kit.dock-menu.closed"));

        QTest::mouseClick(menu->button(), Qt::LeftButton);
        // The sheet's entrance is timed, so the clock runs for its whole length and one frame
        // more; the picture then shows it at rest.
        m_clock->advance(BottomSheet::kEnterMs + FrameTicker::kFrameMs);
        sheetSettle();
        // Exactly one sheet: a click that opened none or two fails here, before the picture is
        // compared.
        QCOMPARE(OverlayHost::of(window)->entriesOf<BottomSheet>().size(), 1);
        QVERIFY_COMPOSED(window, QStringLiteral("kit.dock-menu.open"));
    }

    // Rows are made from StoryTheme::values(), so a theme added there gets its own row and
    // picture. A row carries the theme's index, which the test looks up in the same list.
    void themedScenesWithPartners_data()
    {
        QTest::addColumn<int>("index");
        const QList<StoryTheme> themes = StoryTheme::values();
        for (int i = 0; i < themes.size(); ++i)
            QTest::newRow(qPrintable(themes.at(i).name())) << i;
    }
    void themedScenesWithPartners()
    {
        QFETCH(int, index);
        const StoryTheme theme = StoryTheme::values().at(index);
        QWidget *window = stage({900, 600});
        // The theme is set before any widget is created, so they are built in it from the start
        // rather than switched to it.
        m_state->setTheme(theme);
        auto *content = new QWidget;
        auto *scene = new KidScene({.child = content, .bg = SceneBg::home, .padding = QMarginsF(12, 8, 12, 8)}, window);
        scene->setGeometry(window->rect());
        auto *header = new KidHeader({.onBack = [] {}, .title = QStringLiteral("书架")}, content);
        // The width is what the scene's side padding leaves: 900 - 12 - 12 = 876.
        header->setGeometry(0, 0, 876, 68);
        auto *mascot = new Mascot({.mood = Mood::cheer, .onTap = [] {}, .width = 180, .height = 180}, content);
        mascot->move(90, 140);
        auto *bubble = new GuideBubble({.text = QStringLiteral("今天想讲什么故事呀？"), .onTap = [] {}}, content);
        bubble->setGeometry(300, 170, 420, bubble->heightForWidth(420));
        auto *start = new KidButton({.label = QStringLiteral("开始讲故事"), .onTap = [] {}}, content);
        start->setGeometry(QRect(QPoint(330, 420), start->sizeHint()));
        showStage();
        // The guide's wave and fade are given their full time after the stage has settled, so the
        // picture does not catch it part way.
        m_clock->advance(Mascot::kWaveMs + Mascot::kFadeMs);
        sheetSettle();
        // The guide was given no theme in its properties, so a match shows that it took the one
        // set on the state.
        QCOMPARE(mascot->theme(), theme);
        QVERIFY_COMPOSED(window, QStringLiteral("kit.scene.%1").arg(theme.name()));
    }
};

PELLORIA_TEST(TestKitSheets)

}  // namespace tst_kit_sheets

#include "tst_kit_sheets.moc"
