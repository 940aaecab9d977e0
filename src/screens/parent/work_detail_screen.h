#pragma once

#include "base/one_shot.h"
#include "data/book.h"
#include "ui/widget.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AdultArt;
class AdultButton;
class AdultCard;
class AdultScaffold;
class AppState;
class AudioPlayer;
class H3;
class PageStep;
class Para;
class ParentRow;
class RecorderPort;
class RowGroup;
class Soft;
class TextBlock;

// The parent's view of one book ("/parent/works/:id"): cover, title, author
// and page count; reading it online and its share links; one page at a time
// with its picture, the child's words, the book text and the child's
// recording; the parent's own voice-over of the page (recorded, played,
// removed); editing the page text and the title; caching the whole book for
// offline use; reporting and deleting it. With a backend the page shows the
// parent's copy of the book fetched from it (and pulled again to refresh);
// until then, and always in demonstration mode, the state's own book.
//
// The page's player serves the child's recording and the voice-over, one at a
// time. A voice-over take still running when the page goes is stopped and
// thrown away; a take's file is deleted once it was sent, or when saving it
// failed (it is kept only when it is itself the saved voice-over, without a
// backend).
class WorkDetailScreen : public Widget
{
    Q_OBJECT
public:
    struct Props
    {
        QString id;
    };

    explicit WorkDetailScreen(Props props, QWidget *parent = nullptr);
    ~WorkDetailScreen() override;

    [[nodiscard]] const Props &props() const { return m_props; }
    void setProps(Props props);

    // The book shown: the fetched copy, else the state's; null when neither exists.
    [[nodiscard]] BookPtr book() const;
    // The page shown: the page at pageIndex, kept within the book's pages.
    [[nodiscard]] std::optional<StoryPage> page() const;

    [[nodiscard]] int pageIndex() const { return m_pageIndex; }
    [[nodiscard]] bool playingRecording() const { return m_playingRecording; }
    [[nodiscard]] bool playingParentVoice() const { return m_playingParentVoice; }
    [[nodiscard]] bool recordingVoice() const { return m_recordingVoice; }
    [[nodiscard]] bool savingVoice() const { return m_savingVoice; }
    [[nodiscard]] bool caching() const { return m_caching; }
    [[nodiscard]] const BookPtr &fetchedBook() const { return m_fetchedBook; }
    [[nodiscard]] AudioPlayer *player() const { return m_player.get(); }

    // The operations behind the controls.
    QCoro::Task<> reload();
    QCoro::Task<> toggleRecording(StoryPage page);
    QCoro::Task<> toggleParentVoice(StoryPage page);
    QCoro::Task<> recordParentVoice(BookPtr book, StoryPage page);
    QCoro::Task<> deleteParentVoice(BookPtr book, StoryPage page);
    QCoro::Task<> editTitle(BookPtr book);
    QCoro::Task<> editText(BookPtr book, StoryPage page);
    QCoro::Task<> cacheOffline(BookPtr book);
    // One page back (-1) or on (+1), when there is one.
    void stepPage(int delta);

    // Parts, for tests.
    [[nodiscard]] AdultScaffold *scaffold() const { return m_scaffold; }
    [[nodiscard]] Soft *goneNote() const { return m_gone; }
    [[nodiscard]] TextBlock *titleText() const { return m_title; }
    [[nodiscard]] Soft *authorText() const { return m_author; }
    [[nodiscard]] Soft *countText() const { return m_count; }
    [[nodiscard]] AdultButton *readButton() const { return m_read; }
    [[nodiscard]] AdultButton *shareButton() const { return m_share; }
    [[nodiscard]] H3 *pageHeading() const { return m_pageHeading; }
    [[nodiscard]] PageStep *previousStep() const { return m_previous; }
    [[nodiscard]] PageStep *nextStep() const { return m_next; }
    [[nodiscard]] AdultCard *pageCard() const { return m_pageCard; }
    [[nodiscard]] H3 *wordsHeading() const { return m_wordsHeading; }
    [[nodiscard]] Para *wordsText() const { return m_words; }
    [[nodiscard]] H3 *bookTextHeading() const { return m_bookTextHeading; }
    [[nodiscard]] Para *bookText() const { return m_bookText; }
    [[nodiscard]] AdultButton *recordingButton() const { return m_recording; }
    [[nodiscard]] ParentRow *deleteRecordingRow() const { return m_deleteRecording; }
    [[nodiscard]] Soft *recordingGoneNote() const { return m_recordingGone; }
    [[nodiscard]] QWidget *voicePart() const { return m_voicePart; }
    [[nodiscard]] AdultButton *recordButton() const { return m_record; }
    [[nodiscard]] AdultButton *listenButton() const { return m_listen; }
    [[nodiscard]] ParentRow *deleteVoiceRow() const { return m_deleteVoice; }
    [[nodiscard]] ParentRow *editTextRow() const { return m_editText; }
    [[nodiscard]] RowGroup *rowGroup() const { return m_rows; }

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] AppState *state() const;
    [[nodiscard]] RecorderPort *recorder() const;
    void launch(QCoro::Task<> task);
    void buildHeader(const Book &book);
    void buildPage(const Book &book, const StoryPage &page);
    void buildRows(const BookPtr &book, bool remote);
    void placeAiLabel();
    // After a change: the fetched copy is fetched again (when there is one), then the notice.
    QCoro::Task<> afterEdit(QString notice);

    AudioPlayer *ensurePlayer();
    void stopPlayer();
    // Plays the loaded source; true at its end (or when the page stops it), false when it fails.
    QCoro::Task<bool> playToEnd(AudioPlayer *player);
    // One playback attempt of source on the page's player while *flag stays
    // set; the failure notice when it cannot be played.
    QCoro::Task<> playOnPage(bool WorkDetailScreen::*flag, QString source, bool throughCache, QString failure);
    void endPlayback(bool ok);
    QCoro::Task<> startTake(BookPtr book, StoryPage page);
    QCoro::Task<> saveTake(BookPtr book, StoryPage page);

    Props m_props;
    int m_pageIndex = 0;
    bool m_playingRecording = false;
    bool m_playingParentVoice = false;
    bool m_recordingVoice = false;
    bool m_savingVoice = false;
    bool m_caching = false;
    bool m_loaded = false;
    BookPtr m_fetchedBook;
    std::unique_ptr<AudioPlayer> m_player;
    int m_playRun = 0;
    std::optional<OneShot<bool>> m_playEnd;
    QPointer<RecorderPort> m_takeRecorder;  // the recorder of the take running now
    QPointer<AppState> m_watched;
    QString m_rowsShown;

    AdultScaffold *m_scaffold;
    Soft *m_gone;
    AdultCard *m_header;
    AdultArt *m_cover;
    TextBlock *m_title;
    Soft *m_author;
    Soft *m_count;
    QWidget *m_actions;
    AdultButton *m_read;
    AdultButton *m_share;
    QWidget *m_pageHead;
    H3 *m_pageHeading;
    PageStep *m_previous;
    PageStep *m_next;
    AdultCard *m_pageCard;
    AdultArt *m_picture;
    QWidget *m_aiLabel;
    H3 *m_wordsHeading;
    Para *m_words;
    H3 *m_bookTextHeading;
    Para *m_bookText;
    AdultButton *m_recording;
    ParentRow *m_deleteRecording;
    Soft *m_recordingGone;
    QWidget *m_voicePart;
    AdultButton *m_record;
    AdultButton *m_listen;
    ParentRow *m_deleteVoice;
    ParentRow *m_editText;
    QWidget *m_rowsBox;
    RowGroup *m_rows = nullptr;
};
