#pragma once

#include "data/book.h"
#include "screens/child/home_parts.h"
#include "story/story_phase.h"
#include "theme/story_theme.h"
#include "ui/layout.h"
#include "ui/widget.h"
#include "widgets/kid_button.h"
#include "widgets/kid_icon.h"
#include "widgets/kid_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class ChildChoice;
class GuideBubble;
class KidButton;
class KidScene;
class Mascot;
class OutlinedTitle;
class QBoxLayout;
class QVBoxLayout;
class QScrollArea;
class RecentPanel;
class RoundButton;
class TextBlock;
class ThemeButton;

// The states the home screen can be in, by what the application state says.
enum class HomeVariant { normal, empty, draft, limit, offline, rotate };
// "HomeVariant." followed by the value name.
[[nodiscard]] QString homeVariantText(HomeVariant variant);

// What the home screen offers for a state: the guide's mood and line and the
// main and secondary actions (a pure function of the state, see
// HomeScreen::planFor).
struct HomePlan
{
    enum class Action { startNew, startMini, continueDraft, readOne, openLatest, keepMine };
    struct Button
    {
        QString label;
        KI icon = KI::mic;
        Action action = Action::startNew;
        // The book the action is about (continueDraft, openLatest, keepMine).
        BookPtr book;
        QString bookId;
        bool cream = false;
    };

    HomeVariant variant = HomeVariant::normal;
    Mood mood = Mood::wave;
    QString bubble;
    // The bubble shows a save notice (and is then a live region).
    bool feedback = false;
    Button main;
    std::optional<Button> secondary;
    // The pill under the main button in the rotate variant.
    bool rotatePill = false;
};

// The child area's start page: the guide with one main action and at most
// one secondary one chosen from the application state, the three most recent
// books, the shortcuts to the shelf, the sticker album and listening, the
// child picker, the theme picker and the parent entry.
//
// The screen keeps view state only; every lasting change goes through
// AppState. The actions that leave the screen (resume, start, keep a copy)
// run one at a time; their failures reach the child as toasts.
class HomeScreen : public Widget
{
    Q_OBJECT
public:
    explicit HomeScreen(QWidget *parent = nullptr);
    ~HomeScreen() override;

    // What the variant depends on.
    struct VariantFacts
    {
        DeviceLayout layout = DeviceLayout::tablet;
        bool portraitStoryEnabled = true;
        bool online = true;
        // AppState's near-limit notice is up, or it was shown on this visit.
        bool limitNotice = false;
        bool hasDraft = false;
        bool hasBooks = false;
    };
    [[nodiscard]] static HomeVariant variantFor(const VariantFacts &facts);
    // The variant for a state and arrangement (latched: the near-limit notice
    // was shown on this visit).
    [[nodiscard]] static HomeVariant variantFor(const AppState &state, DeviceLayout layout, bool latched);
    [[nodiscard]] HomeVariant variant() const;
    [[nodiscard]] static HomePlan planFor(const AppState &state, HomeVariant variant);
    // The minutes the limit bubble names: (seconds + 59) / 60 within 1..5.
    [[nodiscard]] static int limitMinutes(int remainingSeconds);
    // The books of the recent panel: drafts then finished books, newest
    // first, at most three.
    [[nodiscard]] static QList<BookPtr> recentBooks(const AppState &state);
    // Whether the child chip opens the picker (no bound child, two or more children).
    [[nodiscard]] static bool canPickChild(const AppState &state);
    // Whether the "听故事" shortcut shows.
    [[nodiscard]] static bool showsListen(const AppState &state);

    // The operations behind the buttons (they check the limit and the busy
    // flag themselves).
    QCoro::Task<> continueDraft(BookPtr book);
    QCoro::Task<> startNew(bool isMini = false);
    QCoro::Task<> keepMyDraft(QString bookId);
    QCoro::Task<> chooseTheme();
    void readOne();
    void openLatest(BookPtr book);
    void openRecent(BookPtr book);

    void setPickerOpen(bool open);
    void pickChild(const QString &childId);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool pickerOpen() const { return m_pickerOpen; }
    [[nodiscard]] bool limitNoticeLatched() const { return m_limitNoticeLatched; }
    [[nodiscard]] const HomePlan &plan() const { return m_plan; }

    // Parts, for tests and assistive checks.
    [[nodiscard]] KidScene *scene() const { return m_scene; }
    [[nodiscard]] ChildChoice *childChoice() const { return m_childChoice; }
    [[nodiscard]] ThemeButton *themeButton() const { return m_themeButton; }
    [[nodiscard]] RoundButton *parentButton() const { return m_parentButton; }
    [[nodiscard]] Mascot *mascot() const { return m_mascot; }
    [[nodiscard]] GuideBubble *bubble() const { return m_bubble; }
    [[nodiscard]] KidButton *mainButton() const { return m_main; }
    // The pill of the rotate variant, else nullptr.
    [[nodiscard]] QWidget *rotatePill() const { return m_rotatePill; }
    [[nodiscard]] KidButton *secondaryButton() const { return m_secondary; }
    [[nodiscard]] RecentPanel *recentPanel() const { return m_recent; }
    [[nodiscard]] KidButton *shelfButton() const { return m_shelf; }
    [[nodiscard]] KidButton *collectionButton() const { return m_collection; }
    [[nodiscard]] KidButton *listenButton() const { return m_listen; }
    // The child picker while it is open, else nullptr.
    [[nodiscard]] KidModal *picker() const { return m_picker; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] AppState *appState() const;
    void go(const QString &location);
    void speakBubble();
    void runAction(const HomePlan::Button &button);
    void arrange(DeviceLayout layout, StoryTheme theme);
    // Sizes the guide block (mascot, bubble, buttons) and the recent covers
    // so that the whole page stands in the content area.
    void fit(DeviceLayout layout, QSizeF content);
    void applyGuideScale(qreal scale);
    [[nodiscard]] qreal textsHeight(qreal width) const;
    void buildPicker();
    [[nodiscard]] QList<QWidget *> pickerItems();
    QCoro::Task<> runPicker();
    [[nodiscard]] bool isCurrentRoute() const;
    static QCoro::Task<> refreshQuietly(QPointer<AppState> state);

    bool m_pickerOpen = false;
    bool m_limitNoticeLatched = false;
    bool m_busy = false;
    HomePlan m_plan;
    // The props of the guide's buttons and the recent panel before fit().
    KidButton::Props m_mainBase;
    KidButton::Props m_secondaryBase;
    RecentPanel::Props m_recentBase;
    std::optional<DeviceLayout> m_arrangedLayout;
    std::optional<StoryTheme> m_arrangedTheme;
    QString m_pickerKey;

    KidScene *m_scene = nullptr;
    QWidget *m_body = nullptr;
    ChildChoice *m_childChoice = nullptr;
    QWidget *m_topBar = nullptr;
    OutlinedTitle *m_title = nullptr;
    ThemeButton *m_themeButton = nullptr;
    RoundButton *m_parentButton = nullptr;
    QPointer<QWidget> m_middle;
    QBoxLayout *m_guideBox = nullptr;
    Mascot *m_mascot = nullptr;
    GuideBubble *m_bubble = nullptr;
    KidButton *m_main = nullptr;
    QPointer<QWidget> m_rotatePill;
    QVBoxLayout *m_textColumn = nullptr;
    KidButton *m_secondary = nullptr;
    RecentPanel *m_recent = nullptr;
    QWidget *m_shortcuts = nullptr;
    KidButton *m_shelf = nullptr;
    KidButton *m_collection = nullptr;
    KidButton *m_listen = nullptr;
    QPointer<KidModal> m_picker;
    // Closes the open picker with a child's id, or dismisses it.
    std::function<void(std::optional<QString>)> m_closePicker;
};
