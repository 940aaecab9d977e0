#pragma once

#include "data/book.h"
#include "data/story_page.h"
#include "data/story_seed.h"
#include "story/page_outcome.h"
#include "story/recording_result.h"
#include "story/transcript.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The named values of transcribe(). At most one of the three purpose
// flags is set.
struct TranscribeOptions
{
    bool forConfirm = false;     // a spoken yes or no after a read-back
    bool forRedrawNote = false;  // what to change in a picture
    bool forTitle = false;       // the book's title
    // Keep the take's WAV file afterwards; otherwise it is deleted, also
    // when transcription fails.
    bool keepFile = false;
    // The idea card an older child picked before answering, as a hint.
    std::optional<QString> prefix;
    // The question the child is answering.
    std::optional<QString> question;
};

// What the story session asks of the backend: questions, idea cards, titles,
// transcription and page drawing. A remote and a demonstration implementation
// fulfil it. Page numbers and indices are counted from 1.
class StoryBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // (🚀, 坐火箭), (🐳, 请鲸鱼帮忙), (🎈, 坐热气球): the cards offered when
    // the backend has none.
    [[nodiscard]] static QList<StoryIdea> defaultIdeas();
    // What a page drawing may be refused with when the backend gives no text.
    static const QString kRejectedRedirect;  // "这段有点吓人，换个故事方向吧。"
    static const QString kFirstQuestion;     // "故事的主角是谁？"

    // The opening question of a story without a seed.
    [[nodiscard]] virtual QString firstQuestion() const = 0;
    // The question asked before the last page of a normal book.
    [[nodiscard]] virtual QString closingQuestion() const = 0;

    // Cards for the page with the given index; a backend failure gives
    // default cards, never an error.
    virtual QCoro::Task<QList<StoryIdea>> ideas(BookPtr book, int pageIndex) = 0;
    // Reports that the child took an idea card; failures are swallowed.
    virtual QCoro::Task<void> ideaUsed(BookPtr book) = 0;
    // Title suggestions for the finished story; failures give fixed titles.
    virtual QCoro::Task<QStringList> titles(BookPtr book) = 0;
    // Whether a spoken title may be used.
    virtual QCoro::Task<bool> titleAllowed(QString title) = 0;
    // An override repeats the default of this declaration unchanged.
    // Throws the backend's ApiError (or the demonstration backend's simulated
    // network error); callers catch every failure.
    virtual QCoro::Task<Transcript> transcribe(BookPtr book, RecordingResult take, int pageIndex,
                                               TranscribeOptions options = {}) = 0;
    // Commits text as page pageNumber of the draft and has it drawn. Backend
    // failures become PageFailed; only a malformed reply throws.
    virtual QCoro::Task<PageOutcome> drawPage(BookPtr book, int pageNumber, std::optional<QString> raw,
                                              std::optional<QString> recordingId, QString text) = 0;
    // Draws page again, following note (what the child wants changed) if any.
    virtual QCoro::Task<PageOutcome> redraw(std::optional<QString> note, StoryPage page) = 0;
};
