#pragma once

#include "screens/story/draft_conflict_scene.h"
#include "ui/widget.h"
#include "widgets/book_cover_turn.h"
#include "widgets/mascot.h"

#include <QPointer>
#include <QString>

#include <functional>

class AnimationController;
class TextBlock;
class Indeterminate;
class RoundButton;
class StoryCaption;
class StoryDock;
class StoryDockActions;
class StoryDockStatus;
class StoryPromptLine;
class StorySessionController;
class StoryStage;

// The whole live body of the story screen: the stage (the panel, the page's
// picture, the drawing wait or the binding) over the dock (back button,
// caption and prompt line, the phase's actions, the page label). Rebuilt by
// the screen after each controller notification.
class StoryView : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        StorySessionController *controller = nullptr;
        AnimationController *bindingMotion = nullptr;
        std::function<void()> onBack;
        // The conflict scene's choices.
        std::function<void()> onOpenLatest;
        std::function<void()> onKeepMine;
        bool keepingCopy = false;
        // The cover opening or closing over a frozen stage; none when no
        // cover moves.
        AnimationController *coverAnimation = nullptr;
        // The frozen stage while the draft is saved for the shelf.
        bool savingBack = false;
        bool closingCover = false;
    };

    // What the stage shows.
    enum class MainKind { sheet, page, drawing, binding };
    // How the body stands: the live stage, the stage frozen under the cover
    // or while saving, or the conflict scene.
    enum class Mode { live, frozen, conflict };

    explicit StoryView(Props props, QWidget *parent = nullptr);
    ~StoryView() override;
    void setProps(Props props);
    // Rebuilds for the controller's state now.
    void refresh() { requestBuild(); }

    [[nodiscard]] MainKind mainKind() const { return m_kind; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    // The frozen dock's line ("正在翻开绘本", "正在保存草稿", "正在合上绘本").
    [[nodiscard]] QString frozenText() const;
    // The turning cover while one moves, else nullptr.
    [[nodiscard]] BookCoverTurn *coverTurn() const { return m_coverTurn; }
    [[nodiscard]] DraftConflictScene *conflictScene() const { return m_conflict; }
    [[nodiscard]] QWidget *mainArea() const { return m_main; }
    [[nodiscard]] StoryStage *stage() const { return m_stage; }
    [[nodiscard]] RoundButton *backButton() const { return m_back; }
    [[nodiscard]] StoryCaption *caption() const { return m_caption; }
    [[nodiscard]] StoryPromptLine *promptLine() const { return m_prompt; }
    [[nodiscard]] StoryDockActions *actions() const { return m_actions; }
    [[nodiscard]] StoryDockStatus *status() const { return m_status; }
    [[nodiscard]] QString pageLabel() const { return m_pageLabel; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QWidget *makeMain(MainKind kind);
    void buildFrozen(bool compact);
    void placeFrozen();

    Props m_props;
    StoryStage *m_stage = nullptr;
    StoryDock *m_dock = nullptr;
    QWidget *m_content = nullptr;
    RoundButton *m_back = nullptr;
    StoryCaption *m_caption = nullptr;
    Indeterminate *m_progress = nullptr;
    StoryPromptLine *m_prompt = nullptr;
    StoryDockActions *m_actions = nullptr;
    StoryDockStatus *m_status = nullptr;
    QPointer<QWidget> m_main;
    TextBlock *m_frozenText = nullptr;
    QPointer<BookCoverTurn> m_coverTurn;
    QPointer<Mascot> m_cornerMascot;
    QPointer<DraftConflictScene> m_conflict;
    Mode m_mode = Mode::live;
    MainKind m_kind = MainKind::sheet;
    bool m_madeMain = false;
    QString m_pageLabel;
};
