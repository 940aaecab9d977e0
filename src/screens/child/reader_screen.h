#pragma once

#include "story/reader_controller.h"
#include "ui/widget.h"
#include "widgets/story_dock_menu.h"
#include "widgets/story_illustration.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class AppLifecycleWatch;
class EndingDock;
class KidButton;
class KidScene;
class Mascot;
class PagedView;
class ReaderPageTurn;
class RoundButton;
class StoryCaption;
class StoryDock;
class StoryDockMenu;
class StoryDockStatus;
class StoryStage;
class TextBlock;
class BookCoverTurn;

// Reads one picture book aloud: one page picture at a time with its text as
// a caption lit as the narration reaches it, the next page turned by itself
// after each page's narration, and a cover that opens at the start and
// closes at the end, followed by the guide's farewell and the choice to
// listen again or leave. The narration is the guide's by default; the
// child's own recording or a parent's voice-over can be chosen instead. A
// book can be kept on the device for listening offline.
//
// The screen is a view over a ReaderController, which holds the reading
// (pages, narration, cover phases, the offline copy); the screen draws it,
// waits for its page to come in before the cover opens, and leads away.
// Opened for a book that is not there (or has no pages) it goes back after
// its first frame. A page whose narration fails (or never ends) stops with
// an offer to try it again.
class ReaderScreen : public Widget
{
    Q_OBJECT
public:
    using CoverPhase = ReaderController::CoverPhase;
    using VoiceTrack = ReaderController::VoiceTrack;

    struct Props
    {
        QString bookId;
        QString from = QStringLiteral("shelf");
        bool listen = false;
    };

    explicit ReaderScreen(Props props, QWidget *parent = nullptr);
    ~ReaderScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    // The book is that of the first props: a new book is a new screen.
    void setProps(Props props);

    [[nodiscard]] ReaderController *controller() const { return m_controller; }

    // Where the dock's back button and the end dock's leave button lead.
    [[nodiscard]] QString backTo() const;
    [[nodiscard]] QString leaveLocation() const;
    [[nodiscard]] QString leaveLabel() const;

    // Autoplay on or off, said in a toast on tablets.
    void toggleAutoplay();
    void exitFinished();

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
    [[nodiscard]] QString partnerName() const;
    [[nodiscard]] bool phone() const;

    void leaveForMissingBook();
    void waitForEntrance();
    void startOpening();
    void navigate(const QString &location);
    void showNarrationFailed();
    void showOfflineCopied(bool ok);

    void makeStage();
    void makeReaderDock();
    void makeEndingDock();
    void syncDock(const Book &book);
    void syncDockText(const Book &book);
    void syncDockButtons(const std::function<void()> &previous, const std::function<void()> &next);
    [[nodiscard]] QList<StoryDockMenu::Item> menuItems(const std::function<void()> &previous,
                                                       const std::function<void()> &next);
    void syncStage();
    [[nodiscard]] StoryIllustration::Props pageProps(const Book &book, int page) const;
    void syncPages(const Book &book);
    void syncTurn();
    void syncCover(const Book &book);
    void syncGuide();
    void placeStage();

    Props m_props;
    ReaderController *m_controller;
    AppLifecycleWatch *m_lifecycle;
    bool m_started = false;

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
        ReaderController::CoverPhase phase = ReaderController::CoverPhase::closing;
        QString leaveLabel;
        std::function<void()> onReplay;
        std::function<void()> onLeave;
    };

    explicit EndingDock(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    [[nodiscard]] const Props &props() const { return m_props; }

    [[nodiscard]] static QString lineFor(ReaderController::CoverPhase phase);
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
