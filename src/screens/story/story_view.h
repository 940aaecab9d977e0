#pragma once

#include "ui/widget.h"

#include <QPointer>
#include <QString>

#include <functional>

class AnimationController;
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
    };

    // What the stage shows.
    enum class MainKind { sheet, page, drawing, binding };

    explicit StoryView(Props props, QWidget *parent = nullptr);
    ~StoryView() override;
    void setProps(Props props);
    // Rebuilds for the controller's state now.
    void refresh() { requestBuild(); }

    [[nodiscard]] MainKind mainKind() const { return m_kind; }
    [[nodiscard]] QWidget *mainArea() const { return m_main; }
    [[nodiscard]] StoryStage *stage() const { return m_stage; }
    [[nodiscard]] RoundButton *backButton() const { return m_back; }
    [[nodiscard]] StoryCaption *caption() const { return m_caption; }
    [[nodiscard]] StoryPromptLine *promptLine() const { return m_prompt; }
    [[nodiscard]] Indeterminate *bindingProgress() const { return m_progress; }
    [[nodiscard]] StoryDockActions *actions() const { return m_actions; }
    [[nodiscard]] StoryDockStatus *status() const { return m_status; }
    [[nodiscard]] QString pageLabel() const { return m_pageLabel; }
    // The illustration of the page on the stage, if any.
    [[nodiscard]] std::optional<QString> stagePicture() const { return m_picture; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QWidget *makeMain(MainKind kind);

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
    MainKind m_kind = MainKind::sheet;
    bool m_madeMain = false;
    QString m_pageLabel;
    std::optional<QString> m_picture;
};
