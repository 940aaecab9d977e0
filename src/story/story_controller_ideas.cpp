/*
 * Decides which idea cards a child sees, reads them aloud, turns a tap into page text and runs the
 * choice of a story opening. suggestedCards picks a source from the draft's state and ideaCards
 * removes rejected titles; showing, reading and tapping work on that filtered list. Backend
 * requests and card reading run detached: they hold a QPointer, and fetching and reading also
 * compare a generation number with the one noted at their start, so a late result is dropped once
 * the screen has moved on. A tap leads to saveAndDraw for younger children and mini stories, and
 * to startRecording otherwise.
 */
#include "story/story_controller.h"

#include "base/detached_task.h"
#include "base/log.h"
#include "data/app_state.h"
#include "story/story_narration.h"

#include <QDebug>

#include <exception>

// Idea cards for a child who does not know what to say next, and the five
// guided story openings of a fresh free story.

namespace {

const QString kMiniLineTail = QStringLiteral(" 点一张图，或自己说。");
const QString kSeedLine = QStringLiteral("选一个故事开头，或者点话筒自己讲。");
const QString kOlderLine = QStringLiteral("选个点子，也可以自己说。");
const QString kYoungerFreshLine = QStringLiteral("点一张图就能画，也可以点话筒。");
const QString kNoCardsLine = QStringLiteral("点话筒，自己说一个吧。");
const QString kResumeIdeas = QStringLiteral("接着选个点子吧。");
const QString kMiniHeroQuestion = QStringLiteral("谁来当故事的主角？");
const QString kMiniEndQuestion = QStringLiteral("故事最后怎么样了？");
const QString kHeroIs = QStringLiteral("故事的主角是");
const QString kSeedNotStored = QStringLiteral("故事开头还没选好。再点一次，或者自己讲。");

// The order of the list is kept and matters: callers cut longer lists from the front, and the
// reading phrases the first card differently from the rest.
QList<StoryIdea> cards(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<StoryIdea> out;
    for (const auto &[emoji, title] : list)
        out.append(StoryIdea{QString::fromUtf8(emoji), QString::fromUtf8(title)});
    return out;
}

const QList<StoryIdea> &firstPageCards()
{
    static const QList<StoryIdea> list = cards({{"🐰", "小兔"}, {"🐻", "小熊"}});
    return list;
}

}  // namespace

QList<StoryIdea> StorySessionController::builtInDefaultIdeas()
{
    return cards({{"🚀", "坐火箭"}, {"🐳", "请鲸鱼帮忙"}, {"🎈", "坐热气球"}});
}

// ---- which cards

QList<StoryIdea> StorySessionController::suggestedCards() const
{
    // The first matching source wins: mini story, fork still at its prefix, ideas stored with the
    // last page, the chosen seed, the defaults for older children, then fixed pairs. The fork test
    // has to come before the page ideas, or a fresh fork would show the ideas of its last prefix
    // page.
    const QList<StoryPage> &pages = m_draft->pages;
    const QList<StoryIdea> lastIdeas = pages.isEmpty() ? QList<StoryIdea>() : pages.last().nextIdeas;
    if (m_draft->isMini) {
        if (pages.isEmpty())
            return firstPageCards();
        // A mini story shows a pair: with three page ideas the first two are taken, with a single
        // one the fixed pair below is used.
        if (!m_draft->fork && lastIdeas.size() >= 2)
            return lastIdeas.mid(0, 2);
        return cards({{"🤝", "和朋友一起想办法"}, {"🏡", "开开心心回家"}});
    }
    // True until the fork has a page of its own: with prefixPages 3 and three pages these cards
    // show, and from the fourth page on the rules below decide.
    if (m_draft->fork && pages.size() == m_draft->fork->prefixPages) {
        if (m_draft->fork->mode == ForkMode::ending)
            return cards({{"🤝", "一起想办法"}, {"🏡", "开开心心回家"}});
        return cards({{"🚪", "发现一扇门"}, {"💌", "收到一封信"}});
    }
    if (!lastIdeas.isEmpty())
        return lastIdeas.mid(0, younger() ? 2 : 3);
    if (m_draft->storySeedId) {
        const StorySeed seed = *m_draft->storySeedId;
        if (pages.isEmpty())
            return seed.openingIdeas();
        const StoryPage &last = pages.last();
        return seed.followUp(last.child.value_or(last.text), last.index, isWrapPageNext()).ideas;
    }
    if (!younger())
        return m_defaultIdeas;
    if (pages.isEmpty())
        return firstPageCards();
    // For younger children the cards follow the wording of the question. 怎么去 or 怎么到 gives ways to
    // travel, and 月亮 in the same question changes them from walking and driving to a rocket and a
    // ladder. An unset or unmatched prompt ends at the last pair.
    const QString prompt = m_draft->prompt.value_or(QString());
    if (prompt.contains(QStringLiteral("怎么去")) || prompt.contains(QStringLiteral("怎么到"))) {
        if (prompt.contains(QStringLiteral("月亮")))
            return cards({{"🚀", "坐火箭"}, {"🪜", "爬梯子"}});
        return cards({{"👣", "走过去"}, {"🚙", "坐车去"}});
    }
    if (prompt.contains(QStringLiteral("看到了什么")))
        return cards({{"⭐", "看见星星"}, {"🌳", "看见大树"}});
    return cards({{"👀", "四处看看"}, {"👋", "打个招呼"}});
}

QList<StoryIdea> StorySessionController::ideaCards() const
{
    // The filter runs at each call, so a card is gone as soon as rejectIdea has stored its title.
    // Refilled ideas count only when no suggestion is left, and pass the same filter. The result
    // can be empty, and callers must cope with that.
    QList<StoryIdea> shown;
    for (const StoryIdea &idea : suggestedCards()) {
        if (!m_rejectedIdeas.contains(idea.title))
            shown.append(idea);
    }
    if (!shown.isEmpty())
        return shown;
    for (const StoryIdea &idea : m_refilledIdeas) {
        if (!m_rejectedIdeas.contains(idea.title))
            shown.append(idea);
    }
    return shown;
}

bool StorySessionController::showPictureIdeas() const
{
    // Retry counts for younger children because recognize shows them the cards together with the
    // misheard line. readIdeasNow also uses this as a condition to go on, so leaving these phases
    // ends the reading.
    return m_phase == StoryPhase::ideas || (m_phase == StoryPhase::retry && younger());
}

bool StorySessionController::showStorySeeds() const
{
    // A first page, a chosen seed, or an answer take that has once opened the microphone (it sets
    // m_seedsDismissed) ends the offer.
    return !m_draft->isMini && !m_draft->fork && !m_draft->storySeedId && m_draft->pages.isEmpty() && !m_seedsDismissed
           && (m_phase == StoryPhase::ready || m_phase == StoryPhase::ideas);
}

QList<StorySeed> StorySessionController::visibleSeeds() const
{
    const auto all = StorySeed::values();
    if (!younger())
        return QList<StorySeed>(all.begin(), all.end());
    // A window of two that wraps round: with five seeds and offset 4 the indexes are 4 and 0.
    const int n = int(all.size());
    return {all[std::size_t(m_seedOffset % n)], all[std::size_t((m_seedOffset + 1) % n)]};
}

// ---- the ideas phase

QCoro::Task<> StorySessionController::showIdeas()
{
    toIdeas();
    co_return;
}

void StorySessionController::toIdeas(std::optional<QString> message, bool resuming)
{
    // The new generation makes a fetch from an earlier visit drop its result. The defaults go back
    // to the built-in cards before ideaCards is asked, so ideas fetched for an earlier page do not
    // linger while a new request runs.
    m_idleTimer.cancel();
    const int generation = ++m_promptGeneration;
    m_defaultIdeas = builtInDefaultIdeas();

    const bool hasCards = !ideaCards().isEmpty();
    const QString prompt = m_draft->prompt.value_or(QString());
    QString line;
    // The order of the cases matters: having no cards beats the rest, and seeds beat the age
    // lines. A younger child hears the draft's question again only when a page, a seed or a fork
    // stands behind it.
    if (!hasCards)
        line = kNoCardsLine;
    else if (m_draft->isMini)
        line = prompt + kMiniLineTail;
    else if (showStorySeeds())
        line = kSeedLine;
    else if (!younger())
        line = kOlderLine;
    else if (prompt.isEmpty() || (m_draft->pages.isEmpty() && !m_draft->storySeedId && !m_draft->fork))
        line = kYoungerFreshLine;
    else
        line = prompt + kMiniLineTail;
    // A message replaces the whole line, even when resuming is set as well.
    if (message)
        line = *message;
    else if (resuming)
        line = kResumeIdeas + line;

    set(StoryPhase::ideas, line);
    say(m_prompt);

    // pickIdea refuses idea cards while the seeds are offered, so they are not read out then
    // either.
    const bool seeds = showStorySeeds();
    if ((younger() || m_draft->isMini) && !seeds)
        readIdeas();
    const bool freeStory = !m_draft->isMini && !seeds && !m_draft->storySeedId && !m_draft->fork;
    const bool fewSuggestions = m_draft->pages.isEmpty() || m_draft->pages.last().nextIdeas.size() < 2;
    if (!younger() && freeStory && fewSuggestions)
        detachedTask(fetchIdeas(generation), "fetching ideas");
}

QCoro::Task<> StorySessionController::fetchIdeas(int generation)
{
    QPointer<StorySessionController> self(this);
    QList<StoryIdea> fetched;
    try {
        auto asking = m_backend->ideas(m_draft, int(m_draft->pages.size()) + 1);
        fetched = co_await std::move(asking);
    } catch (const std::exception &e) {
        // A failure leaves fetched empty, so the check below returns and the built-in cards stay.
        qCDebug(lcStory).noquote() << "ideas failed:" << e.what();
    }
    // self is tested first: the controller may have been destroyed during the await, and the
    // members after it could not be read then.
    if (!self || m_disposed || m_phase != StoryPhase::ideas || m_promptGeneration != generation || fetched.isEmpty())
        co_return;
    m_defaultIdeas = fetched;
    notify();
}

void StorySessionController::showMiniChoices(bool resuming)
{
    // Leftovers of an earlier answer go first. The question has to be in the draft before toIdeas,
    // which builds the spoken line from it: no pages asks for the hero, otherwise for the ending.
    m_pendingText.reset();
    m_ideaPrefix.reset();
    m_recordingId.reset();
    m_draft->prompt = m_draft->pages.isEmpty() ? kMiniHeroQuestion : kMiniEndQuestion;
    toIdeas(std::nullopt, resuming);
}

void StorySessionController::readIdeas()
{
    detachedTask(readIdeasNow(), "reading the idea cards");
}

QCoro::Task<> StorySessionController::readIdeasNow()
{
    // A copy, so that titles and lines keep matching by index even if a card is rejected during
    // the reading.
    const QList<StoryIdea> shown = ideaCards();
    if (shown.isEmpty())
        co_return;
    QPointer<StorySessionController> self(this);
    const int generation = m_ideaReadGeneration;
    const QString restore = m_prompt;
    QStringList lines;
    // For 小兔 and 小熊 the lines are 是要小兔吗？ and 还是小熊呢？
    for (int i = 0; i < shown.size(); ++i)
        lines.append(i == 0 ? QStringLiteral("是要") + shown.at(i).title + QStringLiteral("吗？")
                            : QStringLiteral("还是") + shown.at(i).title + QStringLiteral("呢？"));
    detachedTask(m_narrator->warm(lines), "warming the idea lines");

    // The generation was noted before this wait, so a stop that comes during it already makes
    // current() false and no card is read.
    auto quiet = narration().drained();
    co_await std::move(quiet);
    const auto current = [self, generation] {
        return self && !self->m_disposed && self->m_ideaReadGeneration == generation && self->showPictureIdeas();
    };
    for (int i = 0; i < shown.size() && current(); ++i) {
        const QString title = shown.at(i).title;
        const QString line = lines.at(i);
        NarratorPort *voice = m_narrator;
        m_readingIdea = title;
        const Completion said = speak(
            [self, voice, line]() -> QCoro::Task<> {
                self->showLine(line);
                return voice->speak(line);
            },
            current);
        co_await said;
    }
    if (!self)
        co_return;
    m_readingIdea.reset();
    if (!m_disposed) {
        // Puts the question back unless stopReadingIdeas ran in between; after that m_prompt may
        // hold a newer line.
        if (m_ideaReadGeneration == generation)
            m_prompt = restore;
        notify();
    }
}

void StorySessionController::stopReadingIdeas()
{
    // The number goes up even when no card is being read, which also cancels a reading still
    // waiting for its turn. The narrator is stopped only during a card, so other speech is not cut
    // off here.
    ++m_ideaReadGeneration;
    if (m_readingIdea) {
        m_readingIdea.reset();
        m_narrator->stop();
    }
}

// ---- picking

void StorySessionController::pickIdea(const QString &title)
{
    if (!showPictureIdeas() || showStorySeeds() || m_beginningTake || m_startingTake)
        return;
    const QList<StoryIdea> shown = ideaCards();
    if (std::none_of(shown.begin(), shown.end(), [&title](const StoryIdea &idea) { return idea.title == title; }))
        return;
    const bool drawsAtOnce = younger() || m_draft->isMini;
    // The limit is checked here only where the tap draws at once; on the other path startTake
    // checks it before the microphone opens.
    if (drawsAtOnce && m_app->limitReached()) {
        detachedTask(persistAndExit(StoryExit(ExitRest{})), "leaving for rest");
        return;
    }
    stopReadingIdeas();
    m_draft->idea = true;
    detachedTask(m_backend->ideaUsed(m_draft), "reporting the idea");
    if (!drawsAtOnce) {
        // The card is the hint; the child tells the page.
        m_ideaPrefix = title;
        detachedTask(startRecording(), "recording after an idea");
        return;
    }
    // The card takes the place of a spoken answer, so the recording, transcript and parts of
    // earlier tries must not stay attached to this page.
    m_missCount = 0;
    m_ideaPrefix.reset();
    m_recordingId.reset();
    m_rawTranscript.reset();
    m_lastTake.reset();
    discardSegments();
    // On the first page without a seed the card names the hero: 小兔 becomes 故事的主角是小兔。 Otherwise it
    // stands alone, as in 坐火箭。 rejectIdea has to undo both forms.
    const QString text = (!m_draft->pages.isEmpty() || m_draft->storySeedId) ? title + QStringLiteral("。")
                                                                             : kHeroIs + title + QStringLiteral("。");
    saveAndDraw(text, true);
}

void StorySessionController::rejectIdea(const QString &pageText)
{
    // Turns page text back into a card title, because the rejected set is compared with titles:
    // 故事的主角是小兔。 becomes 小兔. One closing mark is cut, and an empty rest is not stored.
    QString title = pageText;
    if (title.startsWith(kHeroIs))
        title = title.mid(kHeroIs.size());
    if (title.endsWith(QStringLiteral("。")) || title.endsWith(QStringLiteral("！"))
        || title.endsWith(QStringLiteral("？")))
        title.chop(1);
    if (title.isEmpty())
        return;
    m_rejectedIdeas.insert(title);
    detachedTask(refillIdeas(), "refilling ideas");
}

QCoro::Task<> StorySessionController::refillIdeas()
{
    // The rejected title is already in the set at this point, so the backend is asked only when no
    // card has survived.
    if (!ideaCards().isEmpty())
        co_return;
    QPointer<StorySessionController> self(this);
    QList<StoryIdea> fetched;
    try {
        auto asking = m_backend->ideas(m_draft, int(m_draft->pages.size()) + 1);
        fetched = co_await std::move(asking);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "refilling ideas failed:" << e.what();
    }
    if (!self)
        co_return;
    // After a failure this stores an empty list. Fetched titles that were rejected before are
    // still filtered out by ideaCards.
    m_refilledIdeas = m_draft->isMini ? fetched.mid(0, 2) : fetched;
    notify();
}

// ---- story seeds

QCoro::Task<> StorySessionController::chooseStorySeed(StorySeed seed)
{
    if (editingStopped() || !showStorySeeds() || m_choosingSeed || m_beginningTake || m_startingTake)
        co_return;
    QPointer<StorySessionController> self(this);
    if (m_app->limitReached()) {
        auto leaving = persistAndExit(StoryExit(ExitRest{}));
        co_await std::move(leaving);
        co_return;
    }
    // Blocks a second choice, rotateStorySeeds and startRecording while the seed is being stored.
    // The raised generation makes an idea fetch under way drop its result.
    m_choosingSeed = true;
    m_idleTimer.cancel();
    ++m_promptGeneration;
    notify();

    bool stored = true;
    try {
        auto storing = m_app->selectStorySeed(m_draft, seed);
        co_await std::move(storing);
    } catch (const std::exception &e) {
        qCDebug(lcStory).noquote() << "storing the story seed failed:" << e.what();
        stored = false;
    }
    if (!self || editingStopped())
        co_return;
    m_choosingSeed = false;
    // The phase stays as it was, so the seeds can be tapped again while the draft has no seed.
    if (!stored) {
        m_hint = kSeedNotStored;
        notify();
        co_return;
    }
    const QString prompt = m_draft->prompt.value_or(QString());
    toReady(prompt.isEmpty() ? seed.question() : prompt, seed);
}

void StorySessionController::rotateStorySeeds()
{
    if (!showStorySeeds() || m_choosingSeed)
        return;
    // Moves on by one, so one seed of the pair stays in view: offset 0 shows seeds 0 and 1, offset
    // 1 shows 1 and 2.
    m_seedOffset = (m_seedOffset + 1) % 5;
    notify();
}
