#pragma once

#include "ui/widget.h"
#include "widgets/kid_button.h"
#include "data/listen_session.h"
#include "base/clock.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppLifecycleWatch;
class AppState;
class AudioPlayer;
class Mascot;
class RoundButton;
class StoryCaption;
class StoryDock;
class StoryDockStatus;
class StoryIllustration;
class StoryStage;
class TextBlock;
enum class AppLifecycle;

// Listening mode: audio stories that the backend writes and narrates chapter
// by chapter while the child listens. The chapters of the whole session are
// numbered 1 .. stories × chapters (seq); each one is asked for with POST
// /listen/sessions/<id>/chapters/<seq> (polled while it is being made), kept
// for the screen's life, and played at 0.7 with its text lit as it is read.
// The next chapter is fetched while the current one plays; a chapter that
// offers branches waits for the child's pick and sends it with that request.
// Nothing is asked for and nothing plays until the child presses "开始听".
//
// A failure halts with "再试一次", which carries on where it stopped: the
// same chapter, the branch the child picked, and the audio position. A reply
// for a chapter the screen has moved past is dropped. The backend session is
// stopped when listening ends and again when the screen is left; the time
// limit sends the child to the rest screen within a second.
class ListenScreen : public Widget
{
    Q_OBJECT
public:
    static constexpr double kSpeed = 0.7;
    static constexpr int kPollMs = 900;
    static constexpr int kPrefetchPollMs = 1100;
    static constexpr qint64 kLoadWindowMs = 110'000;
    static constexpr qint64 kPrefetchWindowMs = 95'000;
    static constexpr int kLimitCheckMs = 1000;

    struct Props
    {
        ListenSession session;
    };

    // One chapter as the backend made it.
    struct Chapter
    {
        QString audio;
        QStringList choices;
        std::optional<QString> image;
        QString text;
        QList<int> timings;
        QString title;

        bool operator==(const Chapter &) const = default;
    };

    explicit ListenScreen(Props props, QWidget *parent = nullptr);
    ~ListenScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    // The session is fixed for the screen's life: a new one is a new screen.
    void setProps(Props props);

    // A "ready" reply as a chapter; none when it lacks the text or the audio.
    [[nodiscard]] static std::optional<Chapter> parseChapter(const QJsonObject &reply);

    // Start, "继续听" and "再试一次".
    void resume();
    // "暂停", and the application leaving the foreground.
    void pause();
    // A branch chip.
    void pickBranch(const QString &choice);
    // "再听这一篇": the last complete story again, from the chapters kept.
    void replay();
    // "回故事屋" and "结束": the session is given back, then home.
    void exit();

    // Chapter within the story, story number (1-based), from seq.
    [[nodiscard]] int chapter() const;
    [[nodiscard]] int story() const;
    [[nodiscard]] bool canReplay() const;
    [[nodiscard]] bool captionsOn() const;
    // The status line as the dock shows it.
    [[nodiscard]] QString statusLine() const;
    // The dock's "story · chapter / chapters", empty before the start and at the end.
    [[nodiscard]] QString pageLabel() const;

    [[nodiscard]] int seq() const { return m_seq; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool halted() const { return m_halted; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool finished() const { return m_finished; }
    [[nodiscard]] bool released() const { return m_released; }
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] bool replaying() const { return m_replaying; }
    [[nodiscard]] bool audioLoaded() const { return m_audioLoaded; }
    [[nodiscard]] const std::optional<QString> &title() const { return m_title; }
    [[nodiscard]] const std::optional<QString> &text() const { return m_text; }
    [[nodiscard]] const std::optional<QString> &image() const { return m_image; }
    [[nodiscard]] const std::optional<QString> &audioUrl() const { return m_audioUrl; }
    [[nodiscard]] const QStringList &choices() const { return m_choices; }
    [[nodiscard]] const std::optional<QString> &pendingChoice() const { return m_pendingChoice; }
    [[nodiscard]] int spokenChars() const { return m_spokenChars; }
    [[nodiscard]] qint64 savedPosition() const { return m_savedPosition; }
    [[nodiscard]] const std::optional<QString> &finishMessage() const { return m_finishMessage; }
    [[nodiscard]] const std::optional<QString> &retryMessage() const { return m_retryMessage; }
    [[nodiscard]] const std::optional<int> &lastStoryEndSeq() const { return m_lastStoryEndSeq; }
    [[nodiscard]] const QMap<int, Chapter> &chapterCache() const { return m_chapterCache; }
    [[nodiscard]] AudioPlayer *player() const { return m_player.get(); }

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
    [[nodiscard]] AppState *app() const { return m_app; }
    [[nodiscard]] bool compact() const;
    [[nodiscard]] int total() const;
    [[nodiscard]] QString partner() const;
    [[nodiscard]] bool captionShown() const;
    [[nodiscard]] qint64 currentPosition() const;

    QCoro::Task<> loadChapter();
    QCoro::Task<> prefetchNext(std::optional<QString> choice);
    QCoro::Task<> play();
    QCoro::Task<> advance();
    QCoro::Task<> runReplay();
    void startLoad();
    void startPlay();
    void startPrefetch(std::optional<QString> choice = std::nullopt);
    void startAdvance();
    void showChapter(const Chapter &chapter);
    void retry(const QString &message, bool audio = false);
    void finish(std::optional<QString> message = std::nullopt);
    void checkLimits();
    void release();
    void onLifecycle(AppLifecycle state);
    void onPosition(qint64 ms);
    void onCompleted();
    void onPlaybackFailed();
    void navigate(const QString &location);

    void makeStage();
    void syncPicture();
    void syncDock();
    void syncChoices();
    [[nodiscard]] KidButton::Props mainProps();
    [[nodiscard]] KidButton::Props endProps();
    void placeStage();

    Props m_props;
    QPointer<AppState> m_app;
    QString m_childId;
    std::unique_ptr<AudioPlayer> m_player;
    AppLifecycleWatch *m_lifecycle;
    ClockTimer m_usageCheck;

    int m_seq = 1;
    bool m_started = false;
    bool m_halted = false;
    bool m_loading = false;
    bool m_finished = false;
    bool m_released = false;
    bool m_audioLoaded = false;
    bool m_audioLoading = false;
    bool m_playing = false;
    bool m_completionSeen = false;
    bool m_advancing = false;
    bool m_replaying = false;
    std::optional<QString> m_title;
    std::optional<QString> m_text;
    std::optional<QString> m_image;
    std::optional<QString> m_audioUrl;
    QList<int> m_timings;
    QStringList m_choices;
    std::optional<QString> m_pendingChoice;
    int m_spokenChars = 0;
    std::optional<int> m_prefetchSeq;
    qint64 m_savedPosition = 0;
    qint64 m_lastPosition = 0;
    std::optional<QString> m_finishMessage;
    std::optional<QString> m_retryMessage;
    QMap<int, Chapter> m_chapterCache;
    std::optional<int> m_lastStoryEndSeq;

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
    int m_captionSeq = 0;
};
