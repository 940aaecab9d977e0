/*
 * Plays the story-making service over the family's HTTP routes with canned sentences, painted
 * pictures and tones. A take is uploaded and transcribed, its text is put as an open page, and
 * that page enters the book when a drawing job finishes. Jobs have no timer: the request that
 * creates one and each later poll move it on through advance, and finish does the work. Books are
 * kept through FakeBookServer and the family, while takes, open pages, jobs, pictures and voices
 * sit in maps of this object. The handlers capture this, so it has to outlive the requests.
 */
#include "fake_story_server.h"

#include "fake_listen_server.h"

#include "base/clock.h"
#include "data/story_seed.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The canned lines of one page. A transcription returns heard; the other three go into the drawn
// page, and the ideas route offers nextIdeas again for the page that follows.
struct StoryServerRow
{
    const char16_t *heard;
    const char16_t *comment;
    const char16_t *nextQuestion;
    std::array<std::array<const char16_t *, 2>, 3> nextIdeas;  // (emoji, title)
};

// The service's own story, one row per page; later pages repeat the last row.
constexpr std::array<StoryServerRow, 6> kStoryServerRows{{
    {u"小熊在森林里捡到了一颗会唱歌的星星。",
     u"画好了！星星在小熊手心里亮晶晶的。",
     u"星星想去哪里呢？",
     {{{u"🌙", u"送星星回月亮"}, {u"🎈", u"坐热气球飞上天"}, {u"🐦", u"请小鸟带路"}}}},
    {u"小熊坐上热气球，带着星星飞上了天。",
     u"画好了！热气球飞得好高呀。",
     u"在天上，它们遇到了谁？",
     {{{u"☁️", u"云朵上的小羊"}, {u"🌈", u"滑下彩虹"}, {u"🦋", u"一群蝴蝶"}}}},
    {u"它们在云朵上遇到了一只迷路的小鸟。",
     u"画好了！小鸟看起来有点着急。",
     u"小熊怎么帮助小鸟？",
     {{{u"🏡", u"送小鸟回家"}, {u"🏮", u"点一盏小灯笼"}, {u"🎵", u"唱一首歌"}}}},
    {u"小熊和星星一起把小鸟送回了家。",
     u"画好了！小鸟的家真温暖。",
     u"最后，星星回到天上了吗？",
     {{{u"⭐", u"星星回到天上"}, {u"🎂", u"一起吃蛋糕"}, {u"🌙", u"和月亮说晚安"}}}},
    {u"星星回到天上，每天晚上都给小熊唱歌。",
     u"画好了！真是个温暖的结尾。",
     u"第二天，小熊又去了哪里？",
     {{{u"🌲", u"再去森林"}, {u"⛵", u"去河边划船"}, {u"🎁", u"找一份礼物"}}}},
    {u"第二天，小熊在河边又听见了星星的歌。",
     u"画好了！河水也在唱歌呢。",
     u"小熊心里在想什么？",
     {{{u"🎵", u"跟着一起唱"}, {u"🌸", u"送一朵花"}, {u"🏡", u"开开心心回家"}}}},
}};

// Cards for a story that has no page yet.
constexpr std::array<std::array<const char16_t *, 2>, 3> kStoryServerFirstIdeas{
    {{u"🐻", u"小熊找星星"}, {u"🐰", u"小兔子去野餐"}, {u"🚀", u"坐火箭去月亮"}}};

// Story pictures the drawn pages are made from, each with the words that
// call for it; a text without any of them takes one by its hash.
struct StoryServerScene
{
    // Name of the image without folder and extension; drawPicture completes it to a resource path.
    const char *picture;
    // Fill all four. A left-out entry would be a null pointer, turn into an empty string and so
    // match every text.
    std::array<const char16_t *, 4> words;
};
constexpr std::array<StoryServerScene, 4> kStoryServerScenes{{
    {"forest", {u"森林", u"树", u"唱歌", u"跳舞"}},
    {"sailboat", {u"船", u"海", u"河", u"鲸鱼"}},
    {"rabbit-ladder", {u"天上", u"飞", u"梯子", u"爬"}},
    {"rabbit-meadow", {u"月亮", u"星星", u"草地", u"晚安"}},
}};

// The scene of a text: the first whose words it holds, else one by hash;
// each redraw takes the next one.
const char *storyServerScene(const QString &text, int hash, int revision)
{
    // The hash is one digest byte, 0 to 255, brought into range by the modulo at the end. When
    // several scenes match, table order decides: a text with both 唱歌 and 星星 gets forest, entry 0,
    // not rabbit-meadow, entry 3.
    int at = hash;
    for (std::size_t i = 0; i < kStoryServerScenes.size(); ++i) {
        const auto &words = kStoryServerScenes[i].words;
        if (std::any_of(words.begin(), words.end(),
                        [&text](const char16_t *w) { return text.contains(QString::fromUtf16(w)); })) {
            at = int(i);
            break;
        }
    }
    // Revisions count from 1, so the first drawing shows the matched scene itself. A match at
    // entry 3 gives (3 + 1 - 1) % 4 = 3 for revision 1 and wraps to entry 0 for revision 2.
    return kStoryServerScenes[std::size_t(at + revision - 1) % kStoryServerScenes.size()].picture;
}

// Takes a page number counted from 1 and clamps it at both ends: page 2 reads row 1, page 9 reads
// the last row, 5, and page 0 reads row 0.
const StoryServerRow &storyServerRow(int pageIndex)
{
    return kStoryServerRows[std::clamp(pageIndex - 1, 0, int(kStoryServerRows.size()) - 1)];
}

QString storyServerText(const char16_t *value)
{
    return QString::fromUtf16(value);
}

QJsonArray storyServerCards(const std::array<std::array<const char16_t *, 2>, 3> &cards)
{
    QJsonArray out;
    for (const auto &card : cards)
        out.append(QJsonObject{{QStringLiteral("emoji"), storyServerText(card[0])},
                               {QStringLiteral("title"), storyServerText(card[1])}});
    return out;
}

FakeReply storyServerRefusal(int status, const QString &code, const QString &message)
{
    return FakeReply::error(status, QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}

FakeReply storyServerNotFound(const QString &what)
{
    return storyServerRefusal(404, QStringLiteral("not_found"), QStringLiteral("找不到") + what);
}

// A whole number written in decimal, nothing else.
std::optional<int> storyServerNumber(const QString &text)
{
    bool ok = false;
    // toInt would accept "+3", so the sign is checked separately. Empty text and numbers too large
    // for an int fail through ok. "-3" does pass, which is why the callers test the lower bound
    // themselves.
    const int value = text.toInt(&ok);
    return ok && !text.startsWith(QLatin1Char('+')) ? std::optional(value) : std::nullopt;
}

// Milliseconds of sound in a 16-bit mono 16 kHz WAV; none when it is not one.
std::optional<int> storyServerWavMs(const QByteArray &wav)
{
    // Looks at the length and the two marks only; sample rate and width are assumed, not read from
    // the header. At 16 samples of two bytes, a millisecond takes 32 bytes, so a file of 64044
    // bytes lasts 2000 ms.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    return int((wav.size() - 44) / 32);
}

}  // namespace

// Sent as "redirect" in the record of a job that ends as "rejected", for a refused page text and a
// refused redraw note alike.
const QString FakeStoryServer::kRefusedRedirect = QStringLiteral("这个情节有点吓人，我们换一个温柔一点的吧。");

FakeStoryServer::FakeStoryServer(FakeFamilyBackend &family, FakeBookServer &books)
    : m_family(family)
    , m_books(books)
{
    installRoutes();
}

QString FakeStoryServer::sentenceFor(int pageIndex)
{
    return storyServerText(storyServerRow(pageIndex).heard);
}

QString FakeStoryServer::heardTitle()
{
    return QStringLiteral("会唱歌的星星");
}

QString FakeStoryServer::heardChange()
{
    return QStringLiteral("把星星画得再亮一点");
}

QStringList FakeStoryServer::titleSuggestions()
{
    return {QStringLiteral("小熊和唱歌的星星"), QStringLiteral("星星的晚安歌")};
}

bool FakeStoryServer::authorised(const FakeRequest &request) const
{
    return m_family.isAccepted(FakeFamilyBackend::bearerOf(request));
}

// Gives an empty object for any record that is not a draft, which the handlers answer with 404; a
// finished book therefore no longer takes pages, seeds or takes. The result is a copy, so a change
// to it has to go back through m_books.put.
QJsonObject FakeStoryServer::draftOf(const QString &id) const
{
    const QJsonObject book = m_books.record(id);
    if (book.value(QLatin1String("lifecycle")).toString() != QLatin1String("draft"))
        return {};
    return book;
}

// Searches the pages of all the family's books, drafts and finished ones, for the id. The position
// found counts from 0, one less than the page number, and callers read a negative one as not
// found. The book in the result is a copy that finish must store again after a change.
FakeStoryServer::Found FakeStoryServer::committedPage(const QString &pageId) const
{
    for (const QJsonArray &list : std::as_const(m_family.books)) {
        for (const QJsonValue &entry : list) {
            const QJsonObject book = entry.toObject();
            const QJsonArray pages = book.value(QLatin1String("pages")).toArray();
            for (qsizetype i = 0; i < pages.size(); ++i) {
                if (pages.at(i).toObject().value(QLatin1String("id")).toString() == pageId)
                    return Found{book, int(i)};
            }
        }
    }
    return {};
}

// One counter serves all prefixes, so the number alone is unique in this object: if a take got
// rec-srv-5, the next page would be page-srv-6.
QString FakeStoryServer::nextId(const QString &prefix)
{
    return prefix + QStringLiteral("-srv-") + QString::number(m_next++);
}

QString FakeStoryServer::now() const
{
    return Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
}

bool FakeStoryServer::refused(const QString &text) const
{
    // Empty entries are skipped because every text contains the empty string, and one such entry
    // would refuse everything.
    return std::any_of(refusedWords.cbegin(), refusedWords.cend(),
                       [&text](const QString &word) { return !word.isEmpty() && text.contains(word); });
}

void FakeStoryServer::installRoutes()
{
    installTakeRoutes();
    installPageRoutes();
    installVoiceRoutes();
    installBookRoutes();
}

// ---- takes: upload, transcription, ideas and titles

void FakeStoryServer::installTakeRoutes()
{
    FakeBackend &server = m_family.server();

    server.route("POST", QStringLiteral("/drafts/{id}/recordings"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString draftId = request.params.value(QStringLiteral("id"));
        if (draftOf(draftId).isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        const FakePart *file = request.part("file");
        const FakePart *index = request.part("pageIndex");
        // The number arrives as a form part, hence as text. A missing part and one that is no
        // number both end up as nullopt and get the same 400 as a page outside 1 to 9.
        const std::optional<int> pageIndex = index ? storyServerNumber(QString::fromUtf8(index->data)) : std::nullopt;
        if (!pageIndex || *pageIndex < 1 || *pageIndex > 9)
            return storyServerRefusal(400, QStringLiteral("invalid_page_index"), QStringLiteral("页码不对"));
        // The length must be measurable here, since the reply below dereferences it without
        // another check.
        if (!file || file->filename.isEmpty() || !storyServerWavMs(file->data))
            return storyServerRefusal(400, QStringLiteral("invalid_audio"), QStringLiteral("录音文件无法识别"));
        const QString id = nextId(QStringLiteral("rec"));
        // The take remembers its draft, so that transcribing it or putting it on a page can be
        // refused for any other draft.
        m_takes.insert(id, Take{draftId, file->data});
        return FakeReply::json(QJsonObject{{QStringLiteral("recordingId"), id},
                                           {QStringLiteral("durationMs"), *storyServerWavMs(file->data)}});
    });

    server.route("POST", QStringLiteral("/drafts/{id}/transcribe"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString draftId = request.params.value(QStringLiteral("id"));
        if (draftOf(draftId).isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        const QJsonObject body = request.json().toObject();
        const QString recordingId = body.value(QLatin1String("recordingId")).toString();
        if (!m_takes.contains(recordingId) || m_takes.value(recordingId).draftId != draftId)
            return storyServerNotFound(QStringLiteral("这段录音"));
        const QString purpose = body.value(QLatin1String("purpose")).toString();
        // A missing or non-numeric pageIndex becomes 0 and is refused. The check comes before the
        // purposes are told apart, so even a confirmation, which does not use the number, has to
        // send one.
        const int pageIndex = body.value(QLatin1String("pageIndex")).toInt(0);
        if (pageIndex < 1)
            return storyServerRefusal(400, QStringLiteral("invalid_page_index"), QStringLiteral("页码不对"));
        // From here the purpose alone selects the answer and the sound of the take plays no part:
        // a confirmation is heard as a yes, whatever was recorded.
        if (purpose == QLatin1String("confirm")) {
            return FakeReply::json(QJsonObject{{QStringLiteral("intent"), QStringLiteral("yes")},
                                               {QStringLiteral("text"), QStringLiteral("对")},
                                               {QStringLiteral("confidence"), 0.95}});
        }
        if (purpose == QLatin1String("title") || purpose == QLatin1String("redrawNote")) {
            const QString text = purpose == QLatin1String("title") ? heardTitle() : heardChange();
            return FakeReply::json(QJsonObject{{QStringLiteral("intent"), QStringLiteral("content")},
                                               {QStringLiteral("text"), text},
                                               {QStringLiteral("confidence"), 0.9}});
        }
        if (purpose != QLatin1String("page"))
            return storyServerRefusal(400, QStringLiteral("invalid_purpose"), QStringLiteral("不认识的用途"));
        // An idea card the child picked first leads the sentence.
        const QString hint = body.value(QLatin1String("hint")).toString();
        const QString text = (hint.isEmpty() ? QString() : hint + QStringLiteral("，")) + sentenceFor(pageIndex);
        // The closing full stop is cut off here and put back in "ack", so the acknowledgement ends
        // in exactly one whether or not the text had its own.
        QString said = text;
        if (said.endsWith(QStringLiteral("。")))
            said.chop(1);
        return FakeReply::json(QJsonObject{
            {QStringLiteral("intent"), QStringLiteral("content")},
            {QStringLiteral("text"), text},
            {QStringLiteral("confidence"), 0.93},
            {QStringLiteral("raw"), QStringLiteral("嗯……") + text},
            {QStringLiteral("ack"), QStringLiteral("我听到了：") + said + QStringLiteral("。")},
            {QStringLiteral("complete"), true},
        });
    });

    server.route("GET", QStringLiteral("/drafts/{id}/ideas"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        if (draftOf(request.params.value(QStringLiteral("id"))).isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        const std::optional<int> pageIndex = storyServerNumber(
            request.query.queryItemValue(QStringLiteral("pageIndex")));
        if (!pageIndex || *pageIndex < 1)
            return storyServerRefusal(400, QStringLiteral("invalid_page_index"), QStringLiteral("页码不对"));
        // Ideas for page n are the nextIdeas of page n - 1, the same cards that page carries once
        // drawn: page 3 gets those of row 1, starting with 云朵上的小羊. Page 1 has no page before it
        // and takes the opening cards.
        const QJsonArray ideas = *pageIndex == 1 ? storyServerCards(kStoryServerFirstIdeas)
                                                 : storyServerCards(storyServerRow(*pageIndex - 1).nextIdeas);
        return FakeReply::json(QJsonObject{{QStringLiteral("ideas"), ideas}});
    });

    server.route("POST", QStringLiteral("/drafts/{id}/ideas/used"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject draft = draftOf(request.params.value(QStringLiteral("id")));
        if (draft.isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        draft.insert(QStringLiteral("usedIdeaCard"), true);
        m_books.put(draft);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    server.route("GET", QStringLiteral("/drafts/{id}/titles"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        if (draftOf(request.params.value(QStringLiteral("id"))).isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        return FakeReply::json(QJsonObject{{QStringLiteral("titles"), QJsonArray::fromStringList(titleSuggestions())}});
    });
}

// ---- pages and drawing jobs

void FakeStoryServer::installPageRoutes()
{
    FakeBackend &server = m_family.server();

    server.route("PUT", QStringLiteral("/drafts/{id}/pages/{n}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString draftId = request.params.value(QStringLiteral("id"));
        const QJsonObject draft = draftOf(draftId);
        if (draft.isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        const std::optional<int> index = storyServerNumber(request.params.value(QStringLiteral("n")));
        if (!index || *index < 1)
            return storyServerRefusal(400, QStringLiteral("invalid_page_index"), QStringLiteral("页码不对"));
        const QJsonObject body = request.json().toObject();
        const QString text = body.value(QLatin1String("text")).toString().trimmed();
        if (text.isEmpty())
            return storyServerRefusal(422, QStringLiteral("empty_text"), QStringLiteral("这一页还没有文字"));
        // The stored pages decide what may be sent. With two in the draft, 1 and 2 count as drawn,
        // 3 is the next page and is accepted, and 4 would leave a gap and gets 409.
        const QJsonArray pages = draft.value(QLatin1String("pages")).toArray();
        if (*index <= pages.size()) {
            // Drawn already (by another device, or an earlier try).
            if (!body.value(QLatin1String("reconcileCommitted")).toBool())
                return storyServerRefusal(409, QStringLiteral("page_committed"), QStringLiteral("这一页已经画好了"));
            // A caller that asks to reconcile gets the stored page back and the text it sent is
            // dropped. The "committed" flag is what tells this reply from that of an open page
            // below.
            QJsonObject page = pages.at(*index - 1).toObject();
            page.insert(QStringLiteral("committed"), true);
            return FakeReply::json(page);
        }
        if (*index > pages.size() + 1)
            return storyServerRefusal(409, QStringLiteral("page_out_of_order"), QStringLiteral("前面的页还没讲完"));
        const QString recordingId = body.value(QLatin1String("recordingId")).toString();
        // A take is optional. For an unknown id, value() returns a default Take whose draft does
        // not match, so this one comparison refuses unknown takes and those of other drafts.
        if (!recordingId.isEmpty() && m_takes.value(recordingId).draftId != draftId)
            return storyServerNotFound(QStringLiteral("这段录音"));
        // The same page again (a drawing that failed is tried once more)
        // keeps its id and takes the next revision.
        QString pageId;
        for (auto it = m_openPages.cbegin(); it != m_openPages.cend(); ++it) {
            if (it->draftId == draftId && it->index == *index)
                pageId = it.key();
        }
        if (pageId.isEmpty())
            pageId = nextId(QStringLiteral("page"));
        // Creates the entry for a new id and finds the existing one on a retry. The body is
        // replaced as a whole, so a retry may bring another text or take. Raising the revision
        // makes a job that was started for the earlier body end as "stale" in finish.
        OpenPage &open = m_openPages[pageId];
        open.draftId = draftId;
        open.index = *index;
        open.revision += 1;
        open.body = body;
        // Overwrites the text as sent with the trimmed one, because finish and drawnPage read it
        // from this body.
        open.body.insert(QStringLiteral("text"), text);
        return FakeReply::json(QJsonObject{{QStringLiteral("id"), pageId},
                                           {QStringLiteral("revision"), open.revision},
                                           {QStringLiteral("committed"), false}});
    });

    server.route("POST", QStringLiteral("/pages/{id}/jobs"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString pageId = request.params.value(QStringLiteral("id"));
        const QJsonObject body = request.json().toObject();
        const QString kind = body.value(QLatin1String("kind")).toString();
        const bool first = kind == QLatin1String("illustrate");
        if (!first && kind != QLatin1String("redraw"))
            return storyServerRefusal(400, QStringLiteral("invalid_kind"), QStringLiteral("不认识的任务"));
        const Found committed = committedPage(pageId);
        // An illustrate job may also name a page already in a book; finish then returns that page
        // as it stands. A redraw needs a committed page, as there is no picture to replace before
        // that.
        const bool drawing = first ? m_openPages.contains(pageId) || committed.at >= 0 : committed.at >= 0;
        if (!drawing)
            return storyServerNotFound(QStringLiteral("这一页"));
        const QString key = body.value(QLatin1String("idempotencyKey")).toString();
        // A repeated key returns the first job instead of starting another, so a request sent
        // twice does not draw twice. Only the key is compared, not kind or page, and the repeat
        // does not count as a poll.
        if (!key.isEmpty() && m_jobByKey.contains(key)) {
            Job &again = m_jobs[m_jobByKey.value(key)];
            return FakeReply::json(again.ended.isEmpty()
                                       ? QJsonObject{{QStringLiteral("id"), again.id},
                                                     {QStringLiteral("stage"), QStringLiteral("running")}}
                                       : again.ended);
        }
        Job job;
        job.id = nextId(QStringLiteral("job"));
        job.pageId = pageId;
        job.kind = kind;
        // Stored unchecked, with -1 for a missing number; finish compares it when the drawing is
        // due, since the page may change until then.
        job.revision = body.value(QLatin1String("revision")).toInt(-1);
        job.note = body.value(QLatin1String("note")).toString();
        m_jobs.insert(job.id, job);
        if (!key.isEmpty())
            m_jobByKey.insert(key, job.id);
        // Works on the entry in the map, not on the local job, so that the poll count and the
        // final record are kept. With drawingPolls at 0 this first reply already carries the
        // finished page.
        return FakeReply::json(advance(m_jobs[job.id]));
    });

    server.route("GET", QStringLiteral("/jobs/{id}"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const auto it = m_jobs.find(request.params.value(QStringLiteral("id")));
        if (it == m_jobs.end())
            return storyServerNotFound(QStringLiteral("这个任务"));
        return FakeReply::json(advance(*it));
    });

    // Pictures and kept takes are files: no token, as a media server serves them.
    server.route("GET", QStringLiteral("/story/pictures/{name}"), [this](const FakeRequest &request) {
        const auto it = m_pictures.constFind(request.params.value(QStringLiteral("name")));
        if (it == m_pictures.constEnd())
            return storyServerNotFound(QStringLiteral("这张画"));
        return FakeReply::raw(*it, 200, "image/png");
    });
    server.route("GET", QStringLiteral("/story/recordings/{name}"), [this](const FakeRequest &request) {
        const QString name = request.params.value(QStringLiteral("name"));
        // The suffix test has to come first: it guarantees the four characters that chopped(4)
        // removes to get from the file name back to the take's id.
        if (!name.endsWith(QLatin1String(".wav")) || !m_takes.contains(name.chopped(4)))
            return storyServerNotFound(QStringLiteral("这段录音"));
        return FakeReply::raw(m_takes.value(name.chopped(4)).wav, 200, "audio/wav");
    });
}

// With drawingPolls at 2, the creating POST finds 0 and the first GET finds 1, both "running"; the
// second GET finds 2 and finishes the job. The final record is stored and returned from then on,
// so finish runs once per job. It is never empty, as finish puts the id in first, and that is what
// marks the job as ended.
QJsonObject FakeStoryServer::advance(Job &job)
{
    if (!job.ended.isEmpty())
        return job.ended;
    if (job.polls++ < drawingPolls)
        return QJsonObject{{QStringLiteral("id"), job.id}, {QStringLiteral("stage"), QStringLiteral("running")}};
    job.ended = finish(job);
    return job.ended;
}

// Produces the final record: "done" with the page, "rejected" with a redirect, or "stale" when the
// page or draft no longer fits the job. Revision and page order are tested here rather than at
// creation, because other requests can change them between polls.
QJsonObject FakeStoryServer::finish(Job &job)
{
    QJsonObject record{{QStringLiteral("id"), job.id}};
    const auto ended = [&record](const QString &stage) {
        record.insert(QStringLiteral("stage"), stage);
        return record;
    };
    if (job.kind == QLatin1String("illustrate")) {
        const auto open = m_openPages.constFind(job.pageId);
        if (open == m_openPages.constEnd()) {
            // Drawn by an earlier job: its page as it stands.
            const Found found = committedPage(job.pageId);
            // Neither open nor in a book, for instance because another job for the same page was
            // rejected and removed it.
            if (found.at < 0)
                return ended(QStringLiteral("stale"));
            record.insert(QStringLiteral("page"), found.book.value(QLatin1String("pages")).toArray().at(found.at));
            return ended(QStringLiteral("done"));
        }
        // A copy: the open page is forgotten below.
        const OpenPage opened = *open;
        if (job.revision != opened.revision)
            return ended(QStringLiteral("stale"));
        if (refused(opened.body.value(QLatin1String("text")).toString())) {
            record.insert(QStringLiteral("redirect"), kRefusedRedirect);
            // Forgetting the open page gives the next PUT for this number a new id. A job that
            // ends as stale leaves the open page in place, so it can still be drawn by a job with
            // the right revision.
            m_openPages.remove(job.pageId);
            return ended(QStringLiteral("rejected"));
        }
        const QJsonObject draft = draftOf(opened.draftId);
        // The draft may have been finished or have grown since the PUT. With two pages stored,
        // only page 3 may be added; anything else would put the list out of step with the page
        // numbers.
        if (draft.isEmpty() || draft.value(QLatin1String("pages")).toArray().size() + 1 != opened.index)
            return ended(QStringLiteral("stale"));
        // The picture starts at revision 1 however often the page was put: the open page's
        // revision counts PUTs, the picture's counts drawings. The first redraw therefore asks for
        // 2.
        const QJsonObject page = drawnPage(job.pageId, opened.index, opened.body, 1, 0);
        m_openPages.remove(job.pageId);
        QJsonObject book = m_books.appendPage(opened.draftId, page);
        // The first page's picture becomes the cover unless the book has one. appendPage has
        // stored the page already, so the book is put again only for this change.
        if (opened.index == 1 && book.value(QLatin1String("coverUrl")).toString().isEmpty()) {
            book.insert(QStringLiteral("coverUrl"), page.value(QLatin1String("illustrationUrl")));
            m_books.put(book);
        }
        record.insert(QStringLiteral("page"), page);
        return ended(QStringLiteral("done"));
    }

    // A redraw of a committed page: the next picture revision only.
    const Found found = committedPage(job.pageId);
    if (found.at < 0)
        return ended(QStringLiteral("stale"));
    QJsonObject book = found.book;
    QJsonArray pages = book.value(QLatin1String("pages")).toArray();
    const QJsonObject old = pages.at(found.at).toObject();
    const int revision = old.value(QLatin1String("imageRevision")).toInt(1);
    // Exactly the next revision is accepted. If two jobs both ask for 3 while the page is at 2,
    // the one that finishes first raises it to 3 and the other ends as stale.
    if (job.revision != revision + 1)
        return ended(QStringLiteral("stale"));
    // A refused note leaves the page and its revision untouched, so the same revision can be asked
    // for again with another note.
    if (refused(job.note)) {
        record.insert(QStringLiteral("redirect"), kRefusedRedirect);
        return ended(QStringLiteral("rejected"));
    }
    // The old page takes the place of the PUT body, so its text, the child's wording and the take
    // carry over. A page without an index gets its position plus one.
    QJsonObject page = drawnPage(job.pageId, old.value(QLatin1String("index")).toInt(found.at + 1), old, job.revision,
                                 old.value(QLatin1String("redrawCount")).toInt(0) + 1);
    // Replaces the row's comment that drawnPage has just written, so it must follow that call.
    page.insert(QStringLiteral("comment"), QStringLiteral("重新画好了！这张怎么样？"));
    if (!job.note.isEmpty())
        page.insert(QStringLiteral("redrawNote"), job.note);
    const QString oldPicture = old.value(QLatin1String("illustrationUrl")).toString();
    // The cover follows the redraw only where it showed the old picture; a cover taken from
    // another page stays.
    if (book.value(QLatin1String("coverUrl")).toString() == oldPicture)
        book.insert(QStringLiteral("coverUrl"), page.value(QLatin1String("illustrationUrl")));
    // Both pages and book are copies: the page goes into the array, the array into the book, and
    // the book into the store. Leave out one step and the redraw is lost.
    pages.replace(found.at, page);
    book.insert(QStringLiteral("pages"), pages);
    book.insert(QStringLiteral("updatedAt"), now());
    m_books.put(book);
    record.insert(QStringLiteral("page"), page);
    return ended(QStringLiteral("done"));
}

// Builds the record for first drawings and redraws alike; body is the PUT body or the stored page,
// which share their keys. The picture and the voice are put in their maps on the way, so the links
// in the record work at once. Adding the page to a book is left to the caller.
QJsonObject FakeStoryServer::drawnPage(const QString &pageId, int index, const QJsonObject &body, int revision,
                                       int redraws)
{
    const QString text = body.value(QLatin1String("text")).toString();
    const QString childText = body.value(QLatin1String("childText")).toString(text);
    QJsonObject page = FakeBookServer::pageRecord(pageId, index, text, revision);
    page.insert(QStringLiteral("childText"), childText);
    // The revision is part of the name, as in page-srv-4-r2.png, so a redraw gets a new link and
    // the earlier picture can still be fetched.
    const QString picture = pageId + QStringLiteral("-r") + QString::number(revision) + QStringLiteral(".png");
    m_pictures.insert(picture, drawPicture(text, index, revision));
    page.insert(QStringLiteral("illustrationUrl"), m_family.baseUrl() + QStringLiteral("/story/pictures/") + picture);
    page.insert(QStringLiteral("redrawCount"), redraws);
    page.insert(QStringLiteral("fromIdea"), body.value(QLatin1String("fromIdea")).toBool());
    if (body.value(QLatin1String("rawTranscript")).isString())
        page.insert(QStringLiteral("rawTranscript"), body.value(QLatin1String("rawTranscript")));
    const QString recordingId = body.value(QLatin1String("recordingId")).toString();
    // A page without a take, or with an unknown one, gets none of the recording fields below.
    const auto take = m_takes.constFind(recordingId);
    if (take != m_takes.constEnd()) {
        page.insert(QStringLiteral("recordingId"), recordingId);
        page.insert(QStringLiteral("hasRecording"), true);
        page.insert(QStringLiteral("recordingUrl"),
                    m_family.baseUrl() + QStringLiteral("/story/recordings/") + recordingId + QStringLiteral(".wav"));
        page.insert(QStringLiteral("recordingDurationMs"), storyServerWavMs(take->wav).value_or(0));
    }
    const StoryServerRow &row = storyServerRow(index);
    page.insert(QStringLiteral("comment"), storyServerText(row.comment));
    page.insert(QStringLiteral("nextQuestion"), storyServerText(row.nextQuestion));
    page.insert(QStringLiteral("nextIdeas"), storyServerCards(row.nextIdeas));
    const QJsonObject voice = voiceFor(text);
    page.insert(QStringLiteral("narrationUrl"), voice.value(QLatin1String("url")));
    page.insert(QStringLiteral("characterTimings"), voice.value(QLatin1String("characterTimings")));
    return page;
}

QByteArray FakeStoryServer::drawPicture(const QString &text, int pageIndex, int revision)
{
    constexpr int width = 800;
    constexpr int height = 600;
    // Twenty bytes that depend on nothing but the text, used as stable picks for scene, colours
    // and positions: the same text, page and revision give the same picture on every run.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    // The index wraps around the digest. The cast to quint8 matters where char is signed: a
    // negative byte would lead to negative hues.
    const auto byte = [&digest](int i) { return int(quint8(digest.at(i % digest.size()))); };

    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A story picture chosen by the text and the revision, else a sky of its own.
    const char *scene = storyServerScene(text, byte(0), revision);
    QImageReader reader(QStringLiteral(":/assets/images/%1.webp").arg(QLatin1String(scene)));
    const QImage backdrop = reader.read();
    // The image is null when the resource or a WebP reader is not available; the painted sky and
    // hills then stand in, so a picture comes out either way.
    if (!backdrop.isNull()) {
        p.drawImage(QRect(0, 0, width, height), backdrop);
    } else {
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor::fromHsv((byte(1) * 3 + revision * 40) % 360, 90, 250));
        sky.setColorAt(1, QColor::fromHsv((byte(2) * 3 + revision * 40) % 360, 60, 255));
        p.fillRect(image.rect(), sky);
        QPainterPath hills(QPointF(0, height * 0.75));
        hills.cubicTo(width * 0.3, height * 0.6, width * 0.6, height * 0.9, width, height * 0.7);
        hills.lineTo(width, height);
        hills.lineTo(0, height);
        p.fillPath(hills, QColor::fromHsv(110 + byte(3) % 40, 120, 170));
    }
    // The page's own marks: a warm glow where the text puts it, and one star
    // per page number; each revision moves and tints them.
    const QPointF glowAt(width * (0.2 + 0.6 * ((byte(4) + revision * 53) % 100) / 100.0), height * 0.25);
    // The centre stays between 20% and 80% of the width. With byte(4) at 10, revision 1 gives 63
    // and x = 462, revision 2 gives 16 and x = 237, so a redraw visibly differs even on the same
    // backdrop.
    QRadialGradient glow(glowAt, 120);
    const QColor warm = QColor::fromHsv((40 + revision * 70) % 360, 120, 255);
    glow.setColorAt(0, QColor(warm.red(), warm.green(), warm.blue(), 170));
    // The same colour with no opacity, so the glow fades into the backdrop at its rim.
    glow.setColorAt(1, QColor(warm.red(), warm.green(), warm.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(glowAt, 120, 120);
    p.setBrush(QColor::fromHsv((50 + revision * 70) % 360, 150, 255));
    // At least one star, even for page 0. At 46 pixels apart, 17 of them fit in the width.
    for (int i = 0; i < std::max(1, pageIndex); ++i) {
        const QPointF centre(40 + i * 46, 40);
        QPainterPath star;
        // Ten corners 36 degrees apart, starting at the top and alternating between radius 18 and
        // 8, which makes five points.
        for (int k = 0; k < 10; ++k) {
            const qreal radius = k % 2 == 0 ? 18 : 8;
            const qreal angle = -M_PI / 2 + k * M_PI / 5;
            const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            if (k == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    p.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// ---- the guide's voice

QJsonObject FakeStoryServer::voiceFor(const QString &text)
{
    // The name comes from the text, so asking again for the same text gives the same link and
    // overwrites the entry instead of adding one.
    const QString name = QString::fromLatin1(
                             QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
                         + QStringLiteral(".wav");
    // At least 1 ms per character keeps the timings rising. With a step of 200, three characters
    // end at 200, 400 and 600 in a sound of 800 ms, one step after the last. Characters are UTF-16
    // units, so an emoji outside the basic plane takes two timings.
    const int step = std::max(1, voiceMsPerCharacter);
    QJsonArray timings;
    for (qsizetype i = 0; i < text.size(); ++i)
        timings.append(int((i + 1) * step));
    // Only the length is kept; the voice route makes the tone from it on each request.
    m_voices.insert(name, int(text.size() + 1) * step);
    return QJsonObject{{QStringLiteral("url"), m_family.baseUrl() + QStringLiteral("/story/voices/") + name},
                       {QStringLiteral("characterTimings"), timings}};
}

void FakeStoryServer::installVoiceRoutes()
{
    FakeBackend &server = m_family.server();
    server.route("POST", QStringLiteral("/tts"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QString text = request.json().toObject().value(QLatin1String("text")).toString();
        // Trimming serves this test alone. The text goes on as sent, so that the timings match the
        // caller's string character by character.
        if (text.trimmed().isEmpty())
            return storyServerRefusal(400, QStringLiteral("empty_text"), QStringLiteral("没有要读的文字"));
        return FakeReply::json(voiceFor(text));
    });
    server.route("GET", QStringLiteral("/story/voices/{name}"), [this](const FakeRequest &request) {
        const auto it = m_voices.constFind(request.params.value(QStringLiteral("name")));
        if (it == m_voices.constEnd())
            return storyServerNotFound(QStringLiteral("这段朗读"));
        return FakeReply::raw(FakeListenServer::wave(*it), 200, "audio/wav");
    });
}

// ---- openings, mini books grown, sequels and new endings

void FakeStoryServer::installBookRoutes()
{
    FakeBackend &server = m_family.server();

    server.route("PUT", QStringLiteral("/drafts/{id}/seed"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject draft = draftOf(request.params.value(QStringLiteral("id")));
        if (draft.isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        const std::optional<StorySeed> seed = StorySeed::fromId(
            request.json().toObject().value(QLatin1String("seedId")).toString());
        if (!seed)
            return storyServerRefusal(400, QStringLiteral("invalid_seed"), QStringLiteral("不认识的故事开头"));
        // An opening can be set or changed until the first page is stored; after that its question
        // would no longer fit the story.
        if (!draft.value(QLatin1String("pages")).toArray().isEmpty())
            return storyServerRefusal(409, QStringLiteral("story_started"), QStringLiteral("故事已经开始了"));
        draft.insert(QStringLiteral("storySeedId"), seed->name());
        draft.insert(QStringLiteral("lastPrompt"), seed->question());
        draft.insert(QStringLiteral("updatedAt"), now());
        m_books.put(draft);
        return FakeReply::json(QJsonObject{{QStringLiteral("storySeedId"), seed->name()},
                                           {QStringLiteral("lastPrompt"), seed->question()}});
    });

    server.route("POST", QStringLiteral("/drafts/{id}/expand"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        QJsonObject draft = draftOf(request.params.value(QStringLiteral("id")));
        if (draft.isEmpty())
            return storyServerNotFound(QStringLiteral("这本草稿"));
        // Growing works once: the flag is cleared below, so a second call gets this 409. The pages
        // already told stay in the draft.
        if (!draft.value(QLatin1String("isMini")).toBool())
            return storyServerRefusal(409, QStringLiteral("not_mini"), QStringLiteral("这不是小绘本"));
        draft.insert(QStringLiteral("isMini"), false);
        draft.insert(QStringLiteral("updatedAt"), now());
        m_books.put(draft);
        return FakeReply::json(QJsonObject{{QStringLiteral("isMini"), false},
                                           {QStringLiteral("draftResume"), draft.value(QLatin1String("draftResume"))}});
    });

    server.route("POST", QStringLiteral("/books/{id}/fork"), [this](const FakeRequest &request) {
        if (!authorised(request))
            return FakeFamilyBackend::unauthorised();
        const QJsonObject source = m_books.record(request.params.value(QStringLiteral("id")));
        if (source.isEmpty())
            return storyServerNotFound(QStringLiteral("这本书"));
        const QJsonObject body = request.json().toObject();
        const QString mode = body.value(QLatin1String("mode")).toString();
        if (mode != QLatin1String("sequel") && mode != QLatin1String("ending"))
            return storyServerRefusal(400, QStringLiteral("invalid_mode"), QStringLiteral("不认识的续写方式"));
        const QJsonArray sourcePages = source.value(QLatin1String("pages")).toArray();
        // Besides unfinished books this turns away a finished one without pages, which the recap
        // below relies on when it takes the last source page.
        if (source.value(QLatin1String("lifecycle")).toString() != QLatin1String("finished") || sourcePages.isEmpty())
            return storyServerRefusal(409, QStringLiteral("not_finished"), QStringLiteral("请选一本已经讲完的绘本"));
        const QString key = body.value(QLatin1String("idempotencyKey")).toString();
        // A repeated key returns the draft made the first time, as it stands now, with any pages
        // added since, instead of forking again.
        if (!key.isEmpty() && m_forkByKey.contains(key))
            return FakeReply::json(m_books.record(m_forkByKey.value(key)));

        const QString id = nextId(QStringLiteral("fork"));
        const bool ending = mode == QLatin1String("ending");
        QJsonArray pages;
        // A new ending copies all pages but the last: four of five, and none of a single one. For
        // a sequel the condition is false from the start, so its draft begins empty.
        for (qsizetype i = 0; ending && i + 1 < sourcePages.size(); ++i) {
            QJsonObject page = sourcePages.at(i).toObject();
            // Fresh ids are needed because committedPage looks a page up by id across all books;
            // with a shared id, a redraw in the fork could change the source book.
            page.insert(QStringLiteral("id"), nextId(QStringLiteral("page")));
            // Redraw counting starts over for the copy, whose first redraw asks for revision 2.
            // Its picture link still points at the source's picture until then.
            page.insert(QStringLiteral("imageRevision"), 1);
            page.insert(QStringLiteral("redrawCount"), 0);
            for (const char *gone : {"hasRecording", "recordingUrl", "recordingDurationMs", "recordingId",
                                     "parentNarrationUrl", "rawTranscript", "nextIdeas"})
                page.remove(QLatin1String(gone));
            pages.append(page);
        }
        // The recap is the text of the page the child continues from: the last copied page for a
        // new ending, the last source page for a sequel or when nothing was copied.
        const QJsonObject recapPage = ending && !pages.isEmpty() ? pages.last().toObject()
                                                                 : sourcePages.last().toObject();
        QJsonObject draft = FakeBookServer::draftRecord(source.value(QLatin1String("childId")).toString(), id, 0, 0);
        draft.insert(QStringLiteral("pages"), pages);
        // A sequel is a full-size book even when its source was a mini one; a new ending keeps the
        // source's size.
        draft.insert(QStringLiteral("isMini"), ending && source.value(QLatin1String("isMini")).toBool());
        draft.insert(QStringLiteral("lastPrompt"),
                     ending ? QStringLiteral("这一次，故事会怎么结束？") : QStringLiteral("后来又发生了什么？"));
        draft.insert(QStringLiteral("storySeedId"), source.value(QLatin1String("storySeedId")));
        draft.insert(QStringLiteral("fork"),
                     QJsonObject{{QStringLiteral("sourceId"), source.value(QLatin1String("id"))},
                                 {QStringLiteral("title"), source.value(QLatin1String("title"))},
                                 {QStringLiteral("mode"), mode},
                                 {QStringLiteral("prefixPages"), pages.size()},
                                 {QStringLiteral("recap"), recapPage.value(QLatin1String("text"))}});
        // The nested object comes out as a copy, so it is put back after the change. Its pageCount
        // has to agree with the copied pages, 4 in the example of a five-page source and 0 for a
        // sequel.
        QJsonObject resume = draft.value(QLatin1String("draftResume")).toObject();
        resume.insert(QStringLiteral("pageCount"), pages.size());
        draft.insert(QStringLiteral("draftResume"), resume);
        if (!key.isEmpty())
            m_forkByKey.insert(key, id);
        m_books.put(draft);
        return FakeReply::json(draft);
    });
}
