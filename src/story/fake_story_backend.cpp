/*
 * Plays the server's part from built-in tables: a take is answered with a ready sentence chosen by
 * page number, and drawPage() turns a page text into a finished page with a picture key and the
 * next question. Transcribing and drawing wait on the project clock, and the object may go away
 * meanwhile, so a guarded pointer and online() are checked after the wait. Offline, transcription
 * throws an ApiError while drawing returns PageFailed. The remaining answers come at once,
 * whatever the network state.
 */
#include "story/fake_story_backend.h"

#include "base/clock.h"
#include "data/api_error.h"
#include "data/app_state.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace {

// One page of the built-in story: the sentence heard for it, the opening words put before the page
// text, the guide's comment and the question that leads to the following page.
struct StoryRow
{
    const char16_t *heard;
    const char16_t *connector;
    const char16_t *comment;
    const char16_t *nextQuestion;
};

// The rabbit's story, one row per page; later pages repeat the last row.
constexpr std::array<StoryRow, 8> kStory{{
    {u"小兔子望着月亮，想去看看。", u"有一天，", u"画好了！小兔子在看月亮呢。", u"小兔子怎么去月亮？"},
    {u"小兔子搬来一架长长的梯子。", u"于是，", u"画好了！这架梯子好长呀。", u"爬的时候，它看到了什么？"},
    {u"它一级一级往上爬，星星在旁边眨眼睛。", u"这时，", u"画好了！星星在眨眼睛。", u"到了月亮上，会发生什么？"},
    {u"月亮好大好亮，像一块甜甜的饼。", u"过了一会儿，", u"原来小兔子爬到了月亮上！", u"它在月亮上遇到了谁？"},
    {u"小兔子在月亮上交到了新朋友。", u"接着，", u"画好了！它有新朋友啦。", u"接下来它们做了什么？"},
    {u"它们一起在月亮上跳舞。", u"后来，", u"画好了！它们跳得真开心。", u"小兔子心里在想什么？"},
    {u"小兔子有点想家了。", u"可是，", u"画好了！原来它想家了。", u"最后，小兔子对月亮说了什么？"},
    {u"天亮了，小兔子带着月光回家睡觉。", u"最后，", u"画好了！真是个温暖的结尾。", u"最后，小兔子对月亮说了什么？"},
}};

// Matched as plain substrings, so a longer word that contains one of these is refused too.
constexpr std::array<const char16_t *, 4> kForbidden{u"吓人", u"怪兽吃", u"流血", u"打死"};

QString fakeStoryText(const char16_t *value)
{
    return QString::fromUtf16(value);
}

// Turns a 1-based page number into a row: page 1 gives row 0, page 8 row 7, page 12 also row 7,
// and 0 or less row 0, so the index is valid for any page number.
int rowOf(int pageIndex)
{
    return std::clamp(pageIndex - 1, 0, int(kStory.size()) - 1);
}

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char16_t *word) { return text.contains(QString::fromUtf16(word)); });
}

}  // namespace

const QString FakeStoryBackend::kOfflineMessage = QStringLiteral("模拟识别网络断开");

FakeStoryBackend::FakeStoryBackend(AppState *app, QObject *parent)
    : StoryBackend(parent)
    , m_app(app)
{}

bool FakeStoryBackend::online() const
{
    return m_app && m_app->online();
}

QString FakeStoryBackend::firstQuestion() const
{
    return kFirstQuestion;
}

QString FakeStoryBackend::closingQuestion() const
{
    return fakeStoryText(kStory.back().nextQuestion);
}

QCoro::Task<QList<StoryIdea>> FakeStoryBackend::ideas(BookPtr, int)
{
    co_return defaultIdeas();
}

QCoro::Task<void> FakeStoryBackend::ideaUsed(BookPtr)
{
    co_return;
}

QCoro::Task<QStringList> FakeStoryBackend::titles(BookPtr)
{
    co_return QStringList{QStringLiteral("小兔子去月亮"), QStringLiteral("月亮上的梯子")};
}

QCoro::Task<bool> FakeStoryBackend::titleAllowed(QString title)
{
    co_return !hasForbiddenWord(title);
}

bool FakeStoryBackend::hasForbiddenWord(const QString &value)
{
    return std::any_of(kForbidden.begin(), kForbidden.end(),
                       [&](const char16_t *word) { return value.contains(QString::fromUtf16(word)); });
}

// The first matching group wins, so the order of the tests matters: a text with both the ladder
// and the moon gives rabbit-ladder at any revision. With the moon alone, revision 1 gives
// rabbit-meadow and revision 2 rabbit-ladder, so a redraw shows a different picture.
QString FakeStoryBackend::pick(const QString &value, int revision)
{
    if (containsAny(value, {u"梯子", u"爬"}))
        return QStringLiteral("rabbit-ladder");
    if (containsAny(value, {u"森林", u"跳舞", u"音乐"}))
        return QStringLiteral("forest");
    if (containsAny(value, {u"船", u"海", u"鲸鱼"}))
        return QStringLiteral("sailboat");
    if (value.contains(QStringLiteral("月亮")))
        return revision % 2 != 0 ? QStringLiteral("rabbit-meadow") : QStringLiteral("rabbit-ladder");
    return QStringLiteral("rabbit-meadow");
}

QString FakeStoryBackend::sentenceHeard(const Book &book, int pageIndex)
{
    if (book.storySeedId) {
        const bool first = pageIndex <= 1;
        switch (book.storySeedId->value()) {
        case StorySeed::Value::adventure:
            return first ? QStringLiteral("小猫在岸边发现了小船。") : QStringLiteral("它发现前面有一座桥。");
        case StorySeed::Value::mystery:
            return first ? QStringLiteral("脚印是圆圆的。") : QStringLiteral("它发现脚印一直通到草地。");
        case StorySeed::Value::funny:
            return first ? QStringLiteral("小熊听见了雨伞打喷嚏。") : QStringLiteral("它学起了雨伞的声音。");
        // These seeds have no sentences of their own and fall through to the rabbit's story below.
        case StorySeed::Value::transform:
        case StorySeed::Value::kindness:
            break;
        }
    }
    return fakeStoryText(kStory[rowOf(pageIndex)].heard);
}

QCoro::Task<Transcript> FakeStoryBackend::transcribe(BookPtr book, RecordingResult take, int pageIndex,
                                                     TranscribeOptions options)
{
    QPointer<FakeStoryBackend> self = this;
    co_await Clock::instance().delay(kTranscribeDelayMs);
    // self comes first in the test because online() needs a living object; a narrator session
    // closed during the wait ends like a lost network.
    if (!self || !self->online())
        throw ApiError(0, kOfflineMessage);
    // Silence is tested before the purpose of the take, so a silent confirmation gives an empty
    // transcript and not a yes.
    if (!take.hasSpeech)
        co_return Transcript(QString(), 0);
    // The text stays empty here; the answer travels in the extras as the raw words and the intent.
    if (options.forConfirm)
        co_return Transcript(QString(), 0.9, {.raw = QStringLiteral("嗯，对"), .intent = ConfirmIntent::yes});
    if (options.forTitle)
        co_return Transcript(QStringLiteral("月亮上的好朋友"), 0.92);
    if (options.forRedrawNote)
        co_return Transcript(QStringLiteral("把月亮画得再大一点"), 0.9);

    // Without a book the sentence is chosen as for a default-constructed one.
    const QString sentence = book ? sentenceHeard(*book, pageIndex) : sentenceHeard(Book{}, pageIndex);
    const QString lead = options.prefix ? *options.prefix + QStringLiteral("，") : QString();
    const QString heard = lead + sentence;
    QString acknowledged = heard;
    // The closing mark goes so that the acknowledgement does not end in two: "小兔子搬来一架长长的梯子。"
    // becomes "好的，小兔子搬来一架长长的梯子！".
    if (acknowledged.endsWith(QStringLiteral("。")) || acknowledged.endsWith(QStringLiteral("！")))
        acknowledged.chop(1);
    TranscriptExtras extras;
    extras.ack = QStringLiteral("好的，") + acknowledged + QStringLiteral("！");
    extras.recordingId = take.id;
    extras.raw = QStringLiteral("嗯，") + heard;
    co_return Transcript(heard, 0.9, std::move(extras));
}

// An empty result lets the drawing go on. It also tells the caller that the object was still there
// when the wait ended.
QCoro::Task<std::optional<PageOutcome>> FakeStoryBackend::drawingDelay()
{
    QPointer<FakeStoryBackend> self = this;
    co_await Clock::instance().delay(kDrawDelayMs);
    if (!self || !self->online())
        co_return PageOutcome(PageFailed{.network = true});
    co_return std::nullopt;
}

QCoro::Task<PageOutcome> FakeStoryBackend::drawPage(BookPtr book, int pageNumber, std::optional<QString>,
                                                    std::optional<QString>, QString pageText)
{
    QPointer<FakeStoryBackend> self = this;
    // The id is taken before the first wait, while m_app can be read without checking that this
    // object still exists.
    const QString pageId = m_app ? m_app->newId(QStringLiteral("page")) : QStringLiteral("page");
    co_await Clock::instance().delay(kCommitDelayMs);
    if (!self || !self->online())
        co_return PageFailed{.network = true};
    // A forbidden word is refused after the 500 ms commit delay alone; an accepted page takes 500
    // + 3400 = 3900 ms.
    if (hasForbiddenWord(pageText))
        co_return PageRejected{.redirect = kRejectedRedirect};
    auto delayed = self->drawingDelay();
    const std::optional<PageOutcome> failed = co_await std::move(delayed);
    // From here on the code uses locals, the book and static functions, so self needs no further
    // check.
    if (failed)
        co_return *failed;

    const StoryRow &row = kStory[rowOf(pageNumber)];
    const QString connector = fakeStoryText(row.connector);
    DrawnPage page;
    page.id = pageId;
    page.imageRevision = 1;
    // A text that already opens with the connector is left as it is, so the opening words are not
    // doubled.
    page.text = pageText.startsWith(connector) ? pageText : connector + pageText;
    page.illustrationUrl = pick(pageText, 1);
    page.comment = fakeStoryText(row.comment);
    // Row 6 is the last one used: page 7 and later pages ask its question, which is also the
    // closing one.
    page.nextQuestion = fakeStoryText(kStory[std::min(rowOf(pageNumber), 6)].nextQuestion);
    if (book && book->storySeedId) {
        const StorySeed seed = *book->storySeedId;
        // With a limit of 8, page 7 gives 7 + 1 >= 8, so its follow-up is asked for as the one
        // before the last page.
        const bool nextIsLast = pageNumber + 1 >= book->pageLimit();
        const StorySeedFollowUp next = seed.followUp(pageText, pageNumber, nextIsLast);
        // On the first page the seed's intro takes the place of the connector, and the seed's own
        // picture that of the one picked from the text.
        if (pageNumber == 1) {
            page.text = seed.intro() + pageText;
            page.illustrationUrl = QStringLiteral("seed-") + seed.name();
        }
        page.comment = QStringLiteral("画好了！");
        page.nextQuestion = next.question;
        page.nextIdeas = next.ideas;
    }
    co_return PageDone{.page = std::move(page)};
}

QCoro::Task<PageOutcome> FakeStoryBackend::redraw(std::optional<QString> note, StoryPage page)
{
    auto delayed = drawingDelay();
    const std::optional<PageOutcome> failed = co_await std::move(delayed);
    if (failed)
        co_return *failed;
    // The note joins the page text for the choice of picture, so a note about the sea can lead to
    // the sailboat when no earlier group matches. The page's text and next question are left
    // unset: a redraw brings a new picture and comment under the same id, with revision 1 becoming
    // 2.
    const int revision = page.rev + 1;
    DrawnPage drawn;
    drawn.id = page.id;
    drawn.imageRevision = revision;
    drawn.illustrationUrl = pick(page.text + note.value_or(QString()), revision);
    drawn.comment = QStringLiteral("画好了！这张怎么样？");
    co_return PageDone{.page = std::move(drawn)};
}
