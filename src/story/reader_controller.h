#pragma once

#include "data/book.h"
#include "ui/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AnimationController;
class AppState;
class NarratorPort;

// Reading one picture book aloud: which page is shown, whether and with
// whose voice it is narrated, the cover that opens at the start and closes at
// the end with the guide's farewell, and the copy kept on the device for
// listening offline. The reader screen makes one per visit, draws it on
// every changed() and calls its operations from its controls; it holds no
// reading state of its own.
//
// Asynchronous steps note the generation they started with and go on only
// while it is current: every play, page move, pause, swipe, replay (and the
// application going to the background while the cover opens) starts a new
// one. A page whose narration fails (or never ends) stops, and
// narrationFailed() lets the view offer to try it again.
//
// It depends on AppState (the book, the captions setting), the guide's and
// the page narrator ports, the project clock (its motions run on the frame
// ticker) and the audio and picture caches; nothing of it needs a widget.
// Reduced motion is that of the parent's widgets (the platform's without a
// parent widget).
class ReaderController : public QObject
{
    Q_OBJECT
public:
    enum class CoverPhase { reading, opening, closing, farewell, finished, reopening };
    Q_ENUM(CoverPhase)
    enum class VoiceTrack { partner, child, parent };
    Q_ENUM(VoiceTrack)

    static constexpr int kCoverMs = 860;
    static constexpr int kPageTurnMs = 430;
    static constexpr double kPartnerSpeed = 0.7;
    static constexpr int kNarrationGraceMs = 10'000;
    static constexpr int kNarrationMsPerCharacter = 1'000;
    static const QString kFarewell;  // "故事讲完啦！"

    // The pointers are not owned and outlive the controller (app and the
    // narrators may be null: then there is no book, or nothing is said).
    // With opensWithCover the visit starts in the opening phase; the view
    // calls openAndPlay() once its page has come in. A book that is there
    // gets its music and its pictures fetched at once.
    ReaderController(AppState *app, QString bookId, bool opensWithCover, NarratorPort *guide, NarratorPort *pages,
                     QObject *parent = nullptr);
    ~ReaderController() override;

    // ---- state

    [[nodiscard]] const QString &bookId() const { return m_bookId; }
    // The book as the application lists it now; null once it is gone.
    [[nodiscard]] BookPtr book() const;
    // The book is there and has pages.
    [[nodiscard]] bool bookFound() const;
    [[nodiscard]] int pageCount() const;

    [[nodiscard]] CoverPhase coverPhase() const { return m_coverPhase; }
    [[nodiscard]] std::optional<int> turningFrom() const { return m_turningFrom; }
    [[nodiscard]] int pageIndex() const { return m_pageIndex; }
    // The page on show: the one being turned away while a turn runs.
    [[nodiscard]] int shownPage() const { return m_turningFrom.value_or(m_pageIndex); }
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] bool autoplay() const { return m_autoplay; }
    [[nodiscard]] std::optional<bool> captionsOverride() const { return m_captionsOverride; }
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] bool isCurrent(int generation) const { return generation == m_generation; }
    [[nodiscard]] VoiceTrack voiceTrack() const { return m_voiceTrack; }
    [[nodiscard]] bool offlineReady() const { return m_offlineReady; }
    [[nodiscard]] bool downloading() const { return m_downloading; }
    [[nodiscard]] bool closed() const { return m_closed; }
    // The child's choice, else shown unless the active child is younger and
    // the parent's page-text setting is off.
    [[nodiscard]] bool captionsShown() const;
    // Not reading, or a turn runs: no page moves, no play.
    [[nodiscard]] bool locked() const { return m_coverPhase != CoverPhase::reading || m_turningFrom.has_value(); }
    [[nodiscard]] bool opening() const
    {
        return m_coverPhase == CoverPhase::opening || m_coverPhase == CoverPhase::reopening;
    }
    // Reopening, closing, farewell and finished: the end dock's phases.
    [[nodiscard]] bool endPhase() const;
    // Whether any page has the child's own recording, or a parent's voice-over.
    [[nodiscard]] bool hasChildRecording() const;
    [[nodiscard]] bool hasParentVoice() const;

    // The cover frame (0 closed, 1 open) and the page turn (0 to 1).
    [[nodiscard]] AnimationController *coverMotion() const { return m_coverMotion; }
    [[nodiscard]] AnimationController *pageMotion() const { return m_pageMotion; }

    // ---- operations

    // Opens the cover when the phase is opening or reopening, then narrates
    // the first page while the application is in the foreground.
    void openAndPlay();
    // Narrates the current page (reading phase, no turn running).
    void play();
    void pause();
    // Moves to a page; with keepPlaying the page is then narrated.
    void go(int index, bool keepPlaying = false);
    // The child swiped the page view onto a page: the narration stops there.
    void onPageChanged(int index);
    // Listens again from the first page (finished phase), autoplay on.
    void replay();
    void toggleAutoplay();
    void toggleCaptions();
    // Chooses that voice, or the guide's again when it already is; a page
    // being narrated starts again with it.
    void setVoiceTrack(VoiceTrack track);
    // Keeps every picture and narration of the book on the device.
    void downloadOffline();

    // The application's lifecycle as it stands (before the first report the
    // application counts as in front), recorded without reacting.
    void setLifecycle(std::optional<AppLifecycle> state);
    // A change: leaving the foreground pauses; coming back resumes nothing.
    void lifecycleChanged(AppLifecycle state);
    // Reduced motion was switched: running motions stop where they are, and
    // the steps waiting for them go on as if they had ended.
    void motionSettingChanged();
    // The visit ends (the view leaves or goes away): the narration stops,
    // nothing new starts and changed() is not emitted any more. Safe to call
    // more than once; the destructor calls it.
    void close();

signals:
    // Something the view shows changed, the application's state included.
    void changed();
    // The reader moved to a page itself (a turn, a replay): the page view
    // shows it at once, without scrolling.
    void pageJumped(int index);
    // A motion is about to run over layers the stage does not show yet (the
    // page being turned away, the cover closing): the view lays them out now.
    void stageChanged();
    // A page was not heard (its narration failed or never ended); play()
    // tries it again.
    void narrationFailed();
    // The offline copy ended: ok when everything is on the device now.
    void offlineCopied(bool ok);

private:
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] bool inForeground() const;
    void setPhase(CoverPhase phase);
    void onAppChanged();
    void notify();

    void startBook(const Book &book);
    QCoro::Task<> openAndPlayNow();
    QCoro::Task<> playPage();
    QCoro::Task<> moveTo(int index, bool keepPlaying);
    QCoro::Task<> complete();
    QCoro::Task<> runOfflineCopy();
    // Runs a motion from its start (forwards) or end; false when it was
    // cancelled (the visit ending, a replay), true when it ended or was cut
    // short because reduced motion was switched on.
    QCoro::Task<bool> runMotion(AnimationController *motion, bool forwards);

    // One page's narration: the voice, the text and the watchdog that stops
    // a narration that never ends. True when it was heard to its end.
    struct Narration
    {
        std::optional<QString> url;
        QList<int> timings;
        std::optional<double> speed;
    };
    [[nodiscard]] Narration narrationFor(const StoryPage &page) const;
    QCoro::Task<bool> narrate(StoryPage page, int noted);
    // After a page was heard: the end, the next page, or a stop.
    QCoro::Task<> afterPage();

    QPointer<AppState> m_app;
    QString m_bookId;
    QPointer<NarratorPort> m_guide;
    QPointer<NarratorPort> m_pages;
    AnimationController *m_coverMotion;
    AnimationController *m_pageMotion;
    std::optional<AppLifecycle> m_lifecycle;
    bool m_musicStarted = false;
    bool m_skipMotion = false;
    bool m_closed = false;

    CoverPhase m_coverPhase = CoverPhase::reading;
    std::optional<int> m_turningFrom;
    int m_pageIndex = 0;
    bool m_playing = false;
    bool m_autoplay = true;
    std::optional<bool> m_captionsOverride;
    int m_highlighted = 0;
    int m_generation = 0;
    VoiceTrack m_voiceTrack = VoiceTrack::partner;
    bool m_offlineReady = false;
    bool m_downloading = false;
};
