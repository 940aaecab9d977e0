#pragma once

#include "base/clock.h"
#include "data/listen_session.h"
#include "platform/audio_player.h"
#include "ui/app_lifecycle.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ApiError;
class AppState;

// Listening mode: audio stories that the backend writes and narrates chapter
// by chapter while the child listens. The chapters of the whole session are
// numbered 1 .. stories × chapters (seq); each one is asked for with POST
// /listen/sessions/<id>/chapters/<seq> (polled while it is being made), kept
// for the controller's life, and played at 0.7 with its text lit as it is
// read. The next chapter is fetched while the current one plays; a chapter
// that offers branches waits for the child's pick and sends it with that
// request. Nothing is asked for and nothing plays until resume().
//
// A failure halts with a retry message; resume() carries on where it
// stopped: the same chapter, the branch the child picked, and the audio
// position. A reply for a chapter the controller has moved past is dropped.
// The backend session is stopped when listening ends and again on release;
// the time limit releases it within a second and asks for rest.
//
// The listen screen makes one per visit and is a view over it. It depends on
// AppState (the backend client, the limits and settings), its own audio
// player, the project clock and the audio and picture caches.
class ListenController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kSpeed = 0.7;
    static constexpr int kPollMs = 900;
    static constexpr int kPrefetchPollMs = 1100;
    static constexpr qint64 kLoadWindowMs = 110'000;
    static constexpr qint64 kPrefetchWindowMs = 95'000;
    static constexpr int kLimitCheckMs = 1000;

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

    // app is not owned and outlives the controller; the player is owned (none:
    // every chapter fails as audio that cannot be played). The session's music
    // starts at once and the limits are checked every second.
    ListenController(AppState *app, ListenSession session, std::unique_ptr<AudioPlayer> player,
                     QObject *parent = nullptr);
    // Releases the session.
    ~ListenController() override;

    // An audio player of the platform, when one is registered.
    [[nodiscard]] static std::unique_ptr<AudioPlayer> platformPlayer();
    // A "ready" reply as a chapter; none when it lacks the text or the audio.
    [[nodiscard]] static std::optional<Chapter> parseChapter(const QJsonObject &reply);

    // ---- operations

    // Start, "继续听" and "再试一次".
    void resume();
    // "暂停", and the application leaving the foreground.
    void pause();
    // A branch chip.
    void pickBranch(const QString &choice);
    // "再听这一篇": the last complete story again, from the chapters kept.
    void replay();
    // Once: the player stops and the backend session is given back. Nothing
    // happens after it.
    void release();
    // Leaving the foreground pauses; coming back resumes nothing.
    void lifecycleChanged(AppLifecycle state);
    // The limits: the time limit releases and asks for rest; listening
    // switched off or another child made active ends the round.
    void checkLimits();

    // ---- derived values

    [[nodiscard]] const ListenSession &session() const { return m_session; }
    // Chapter within the story, story number (1-based), from seq.
    [[nodiscard]] int chapter() const;
    [[nodiscard]] int story() const;
    // The session's chapters in all.
    [[nodiscard]] int total() const;
    [[nodiscard]] bool canReplay() const;
    // Captions are on: the parent's text setting, or an older child.
    [[nodiscard]] bool captionsOn() const;
    // The caption shows: captions on, a text, and neither finished nor halted by a failure.
    [[nodiscard]] bool captionShown() const;
    // A chapter is being made: loading with no audio yet, not finished.
    [[nodiscard]] bool making() const { return m_loading && !m_audioUrl && !m_finished; }
    // The guide's name for the active child's theme.
    [[nodiscard]] QString partner() const;
    // The status line as the dock shows it.
    [[nodiscard]] QString statusLine() const;
    // The dock's "story · chapter / chapters", empty before the start and at the end.
    [[nodiscard]] QString pageLabel() const;

    // ---- state

    [[nodiscard]] int seq() const { return m_seq; }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool halted() const { return m_halted; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool finished() const { return m_finished; }
    [[nodiscard]] bool released() const { return m_released; }
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] bool replaying() const { return m_replaying; }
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

signals:
    // Something the view shows changed, the application's state included.
    void changed();
    // The time limit was reached: the session is released and the child rests.
    void restNeeded();

private:
    [[nodiscard]] qint64 currentPosition() const;
    void notify();

    QCoro::Task<> loadChapter();
    // The foreground request's polls for target; true when the chapter came.
    QCoro::Task<bool> askUntilReady(int target, QJsonObject body);
    void onLoadFailed(const ApiError &error, int target);
    // After showChapter(): plays unless halted, and fetches ahead unless the
    // chapter branches.
    void startChapter(const Chapter &chapter);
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
    void onPosition(qint64 ms);
    void onCompleted();
    void onPlaybackFailed();

    QPointer<AppState> m_app;
    ListenSession m_session;
    QString m_childId;
    std::unique_ptr<AudioPlayer> m_player;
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
};
