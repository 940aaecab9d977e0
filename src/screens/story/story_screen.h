#pragma once

#include "base/one_shot.h"
#include "data/book.h"
#include "screens/story/story_view.h"
#include "story/story_exit.h"
#include "story/story_phase.h"
#include "ui/widget.h"
#include "widgets/draft_shelf_place.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class AnimationController;
class AppState;
class KidScene;
class Services;
class StorySessionController;

// The story-making screen for one draft: owns the visit's story session,
// shows it through StoryView, toasts its hints once, announces each phase,
// runs the binding motion while the book is being made, and turns the
// session's exit into exactly one navigation. Back saves the draft first.
// A draft id that names no draft sends the child home after the first frame.
//
// Opened from the shelf, the draft's cover flies in over a frozen stage and,
// once the page has come in, swings open; only then does the telling go on.
// Back to the shelf saves ("正在保存草稿"), closes the cover and hands the
// shelf its place back. A draft another device moved on shows the conflict
// scene: open the newest progress, or keep what was told here as a copy.
class StoryScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr int kBindingMs = 940;
    static constexpr int kCoverOpenMs = 750;
    static constexpr int kCoverCloseMs = 650;

    struct Props
    {
        QString draftId;
        std::optional<QString> from;
        bool opening = false;
        std::optional<DraftShelfPlace> shelfPlace;
    };

    explicit StoryScreen(Props props, QWidget *parent = nullptr);
    ~StoryScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // The visit's session; none when the draft was not found.
    [[nodiscard]] StorySessionController *controller() const { return m_controller; }
    [[nodiscard]] StoryView *view() const { return m_view; }
    [[nodiscard]] AnimationController *bindingMotion() const { return m_bindingMotion; }
    [[nodiscard]] bool leaving() const { return m_leaving; }
    [[nodiscard]] bool savingBack() const { return m_savingBack; }
    [[nodiscard]] AnimationController *coverMotion() const { return m_coverMotion; }
    // The cover has not finished opening.
    [[nodiscard]] bool opening() const { return m_opening; }
    [[nodiscard]] bool closingCover() const { return m_closingCover; }
    [[nodiscard]] bool keepingCopy() const { return m_keepingCopy; }

    // The back action: the dock's back button, Escape and the mouse's back button.
    QCoro::Task<> back();
    // The conflict scene's choices.
    QCoro::Task<> openLatest();
    QCoro::Task<> keepMyDraft();

protected:
    void mediaChanged() override;

    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void attachSession(BookPtr draft);
    void detachSession();
    void refreshView();
    [[nodiscard]] StoryView::Props viewProps();
    void waitForCoverEntrance();
    QCoro::Task<> turnCover();
    void finishCoverOpening();
    // Runs the cover motion forward (opening) or in reverse from 1 (closing);
    // true when it ran to its end, false when it was cut short.
    QCoro::Task<bool> runCover(bool forward);
    void onChange();
    // Runs the binding motion from 0 (run) or shows its end.
    void startBinding(bool run);
    QCoro::Task<> onExit(StoryExit exit);
    QCoro::Task<> returnToShelf();
    void goToShelf(bool saved);
    void navigate(const QString &location, QVariant extra = {});
    [[nodiscard]] AppState *appState() const;
    [[nodiscard]] Services *services() const;

    Props m_props;
    AnimationController *m_bindingMotion;
    StorySessionController *m_controller = nullptr;
    StoryView *m_view = nullptr;
    KidScene *m_empty = nullptr;
    std::optional<StoryPhase> m_lastPhase;
    // The running binding motion's end, awaited before the finished book;
    // none when no binding runs. The flag tells a waiter it was cut short.
    struct BindingRun
    {
        Completion done;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };
    std::optional<BindingRun> m_bindingRun;
    bool m_leaving = false;
    bool m_savingBack = false;
    AnimationController *m_coverMotion;
    // The running cover motion's end: true when it ran to its end.
    std::optional<OneShot<bool>> m_coverRun;
    bool m_opening = false;
    bool m_coverTurning = false;
    bool m_closingCover = false;
    bool m_reloading = false;
    bool m_keepingCopy = false;
    // The application state's kept-copy flag the conflict scene shows.
    bool m_hasCopy = false;
};
