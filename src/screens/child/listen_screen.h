#pragma once

#include "data/listen_session.h"
#include "story/listen_controller.h"
#include "ui/widget.h"
#include "widgets/kid_button.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class AppLifecycleWatch;
class Mascot;
class RoundButton;
class StoryCaption;
class StoryDock;
class StoryDockStatus;
class StoryIllustration;
class StoryStage;
class TextBlock;

// Listening mode: audio stories that the backend writes and narrates chapter
// by chapter while the child listens (see ListenController, which holds the
// chapters, the playback and the session). The screen is a view over it: the
// guide or the chapter's picture, the status line, the caption lit as it is
// read, the branch chips, and the buttons that start, pause, retry, replay
// and leave. The time limit sends the child to the rest screen within a
// second.
class ListenScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        ListenSession session;
    };

    explicit ListenScreen(Props props, QWidget *parent = nullptr);
    ~ListenScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    // The session is fixed for the screen's life: a new one is a new screen.
    void setProps(Props props);

    [[nodiscard]] ListenController *controller() const { return m_controller; }

    // "回故事屋" and "结束": the session is given back, then home.
    void exit();

    // What the window shows of the listening, as the controller holds it.
    [[nodiscard]] int seq() const { return m_controller->seq(); }
    [[nodiscard]] bool playing() const { return m_controller->playing(); }
    [[nodiscard]] const std::optional<QString> &text() const { return m_controller->text(); }
    [[nodiscard]] int spokenChars() const { return m_controller->spokenChars(); }
    [[nodiscard]] const std::optional<QString> &pendingChoice() const { return m_controller->pendingChoice(); }
    [[nodiscard]] const std::optional<QString> &retryMessage() const { return m_controller->retryMessage(); }
    [[nodiscard]] QString pageLabel() const { return m_controller->pageLabel(); }

    // The controls as shown now (null when not shown).
    [[nodiscard]] RoundButton *backButton() const;
    [[nodiscard]] KidButton *mainButton() const;
    [[nodiscard]] KidButton *endButton() const;
    [[nodiscard]] QList<KidButton *> choiceButtons() const;
    [[nodiscard]] StoryCaption *caption() const;
    [[nodiscard]] TextBlock *statusText() const;
    [[nodiscard]] TextBlock *makingText() const;
    [[nodiscard]] StoryDockStatus *dockStatus() const;
    [[nodiscard]] Mascot *guide() const;
    [[nodiscard]] TextBlock *guideLine() const;
    [[nodiscard]] StoryIllustration *illustration() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool compact() const;
    void navigate(const QString &location);

    void makeStage();
    void syncPicture();
    void syncDock();
    void syncStatus();
    void syncChoices();
    [[nodiscard]] KidButton::Props mainProps();
    [[nodiscard]] KidButton::Props endProps();
    void placeStage();

    Props m_props;
    ListenController *m_controller;
    AppLifecycleWatch *m_lifecycle;

    StoryStage *m_stage = nullptr;
    QWidget *m_stageArea = nullptr;
    QPointer<StoryIllustration> m_picture;
    Mascot *m_mascot = nullptr;
    TextBlock *m_mascotLine = nullptr;
    StoryDock *m_dock = nullptr;
    RoundButton *m_back = nullptr;
    QWidget *m_content = nullptr;
    TextBlock *m_status = nullptr;
    TextBlock *m_making = nullptr;
    StoryCaption *m_caption = nullptr;
    QWidget *m_choicesBox = nullptr;
    QList<KidButton *> m_choiceButtons;
    QStringList m_shownChoices;
    QWidget *m_actions = nullptr;
    KidButton *m_main = nullptr;
    KidButton *m_end = nullptr;
    StoryDockStatus *m_dockStatus = nullptr;
};
