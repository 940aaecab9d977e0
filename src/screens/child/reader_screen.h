#pragma once

#include "ui/widget.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <optional>

class AnimationController;
class AppLifecycleWatch;
class AppState;
class EndingDock;
class KidButton;
class KidScene;
class Mascot;
class PagedView;
class ReaderPageTurn;
class RoundButton;
class Services;
class StoryCaption;
class StoryDock;
class StoryDockMenu;
class StoryDockStatus;
class StoryStage;
class TextBlock;
class BookCoverTurn;
struct Book;
enum class AppLifecycle;

// Reads one picture book aloud: one page picture at a time with its text as
// a caption lit as the narration reaches it, the next page turned by itself
// after each page's narration, and a cover that opens at the start and
// closes at the end, followed by the guide's farewell and the choice to
// listen again or leave. The narration is the guide's by default; the
// child's own recording or a parent's voice-over can be chosen instead. A
// book can be kept on the device for listening offline.
//
// Asynchronous steps note the generation they started with and go on only
// while it is current: every play, page move, pause, swipe, replay (and the
// application going to the background while the cover opens) starts a new
// one. Opened for a book that is not there (or has no pages) it goes back
// after its first frame. A page whose narration fails (or never ends) stops
// with an offer to try it again.
class ReaderScreen : public Widget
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

    struct Props
    {
        QString bookId;
        QString from = QStringLiteral("shelf");
        bool listen = false;
    };

    explicit ReaderScreen(Props props, QWidget *parent = nullptr);
    ~ReaderScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // Where the dock's back button and the end dock's leave button lead.
    [[nodiscard]] QString backTo() const;
    [[nodiscard]] QString leaveLocation() const;
    [[nodiscard]] QString leaveLabel() const;

    // Narrates the current page (reading phase, no turn running).
    void play();
    void pause();
    // Moves to a page; with keepPlaying the page is then narrated.
    void go(int index, bool keepPlaying = false);
    // Listens again from the first page (finished phase).
    void replay();
    void toggleAutoplay();
    void toggleCaptions();
    void setVoiceTrack(VoiceTrack track);
    void downloadOffline();
    void exitFinished();
    // The child swiped the page view onto a page.
    void onPageChanged(int index);

    [[nodiscard]] bool bookFound() const;
    [[nodiscard]] CoverPhase coverPhase() const { return m_coverPhase; }
    [[nodiscard]] int pageIndex() const { return m_pageIndex; }
    [[nodiscard]] std::optional<int> turningFrom() const { return m_turningFrom; }
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] bool autoplay() const { return m_autoplay; }
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] VoiceTrack voiceTrack() const { return m_voiceTrack; }
    [[nodiscard]] bool offlineReady() const { return m_offlineReady; }
    [[nodiscard]] bool downloading() const { return m_downloading; }
    [[nodiscard]] bool captionsShown() const;
    [[nodiscard]] AnimationController *coverMotion() const { return m_coverMotion; }
    [[nodiscard]] AnimationController *pageMotion() const { return m_pageMotion; }

    // The controls as shown now (null when the phase shows none).
    [[nodiscard]] RoundButton *backButton() const;
    [[nodiscard]] KidButton *mainButton() const;
    [[nodiscard]] RoundButton *previousButton() const;
    [[nodiscard]] RoundButton *nextButton() const;
    [[nodiscard]] StoryDockMenu *menu() const;
    [[nodiscard]] StoryCaption *caption() const;
    [[nodiscard]] EndingDock *endingDock() const;
    [[nodiscard]] ReaderPageTurn *pageTurn() const;
    [[nodiscard]] BookCoverTurn *cover() const;
    [[nodiscard]] Mascot *guide() const;
    [[nodiscard]] PagedView *pageView() const { return m_pages; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    void afterFirstShow() override;
    void mediaChanged() override;

private:
    [[nodiscard]] std::shared_ptr<Book> book() const;
    [[nodiscard]] bool isCurrent(int generation) const { return generation == m_generation; }
    [[nodiscard]] bool locked() const;
    [[nodiscard]] bool endPhase() const;
    [[nodiscard]] QString partnerName() const;
    [[nodiscard]] bool phone() const;
    [[nodiscard]] int pageCount() const;

    void leaveForMissingBook();
    void waitForEntrance();
    void startOpening();
    void onLifecycle(AppLifecycle state);
    void setPhase(CoverPhase phase);
    void navigate(const QString &location);

    QCoro::Task<> openAndPlay();
    QCoro::Task<> playPage();
    QCoro::Task<> moveTo(int index, bool keepPlaying);
    QCoro::Task<> complete();
    QCoro::Task<> checkOffline();
    QCoro::Task<> runOfflineCopy();
    // Runs a motion from its start (forwards) or end; false when it was
    // cancelled (the screen going away, a replay), true when it ended or was
    // cut short because reduced motion was switched on.
    QCoro::Task<bool> runMotion(AnimationController *motion, bool forwards);

    void makeStage();
    void makeReaderDock();
    void makeEndingDock();
    void syncStage();
    void syncDock();
    void placeStage();

    Props m_props;
    QPointer<Services> m_services;
    AppLifecycleWatch *m_lifecycle;
    AnimationController *m_coverMotion;
    AnimationController *m_pageMotion;
    bool m_skipMotion = false;
    bool m_leaving = false;
    bool m_started = false;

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

    KidScene *m_scene = nullptr;
    StoryStage *m_stage = nullptr;
    QWidget *m_stageArea = nullptr;
    PagedView *m_pages = nullptr;
    QPointer<ReaderPageTurn> m_turn;
    QPointer<BookCoverTurn> m_cover;
    QPointer<Mascot> m_mascot;
    bool m_mascotForEnd = false;

    // The reader dock (reading and opening) or the end dock.
    QPointer<StoryDock> m_dock;
    QPointer<EndingDock> m_ending;
    QPointer<RoundButton> m_back;
    QPointer<KidButton> m_main;
    QPointer<RoundButton> m_previous;
    QPointer<RoundButton> m_next;
    QPointer<RoundButton> m_autoplayButton;
    QPointer<RoundButton> m_captionsButton;
    QPointer<StoryDockMenu> m_menu;
    QPointer<StoryCaption> m_caption;
    QPointer<TextBlock> m_title;
    QPointer<StoryDockStatus> m_status;
    QPointer<QWidget> m_actions;
    QPointer<QWidget> m_content;
    bool m_dockPhone = false;
};

// The dock of the end phases: a line ("正在合上绘本", "正在翻开" or
// "故事讲完啦！") over a space that, once finished, holds "再听一遍" and the
// leave button side by side.
class EndingDock : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        ReaderScreen::CoverPhase phase = ReaderScreen::CoverPhase::closing;
        QString leaveLabel;
        std::function<void()> onReplay;
        std::function<void()> onLeave;
    };

    explicit EndingDock(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] static QString lineFor(ReaderScreen::CoverPhase phase);
    [[nodiscard]] KidButton *replayButton() const { return m_replay; }
    [[nodiscard]] KidButton *leaveButton() const { return m_leave; }
    [[nodiscard]] TextBlock *line() const { return m_line; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    Props m_props;
    TextBlock *m_line;
    KidButton *m_replay;
    KidButton *m_leave;
};
