/*
 * Stands in for the narrator, recorder and story backend by logging each request and answering
 * from fields the test fills in. Held lines and drawings wait on shared one-shot objects: the port
 * keeps one copy, the coroutine awaits another, and completing the kept copy resumes the waiter.
 * Code that runs after such a wait uses only locals and parameters, which lets the destructors
 * release waiters while the port is going away.
 */
#include "scripted_story_ports.h"

#include <QFile>

#include <stdexcept>
#include <utility>

// ---- narrator

ScriptedNarrator::~ScriptedNarrator()
{
    // The waiters resume here and touch nothing of this narrator.
    for (Completion &line : std::exchange(m_held, {}))
        line.complete();
}

// Common path of speak() and play(). The text is logged before any failure, so failed lines appear
// in spoken too.
QCoro::Task<> ScriptedNarrator::say(QString text)
{
    spoken.append(text);
    if (failNext && failAtOnce) {
        failNext = false;
        throw std::runtime_error("voice unreachable");
    }
    // The failure is claimed when the line starts and kept in a local: a line started meanwhile
    // does not inherit it, and the code after the wait need not read a member.
    const bool fail = std::exchange(failNext, false);
    if (hold) {
        Completion line;
        m_current = line;
        // finishLine() completes a line without taking it out of m_held, so finished ones are
        // dropped here before the next is added.
        m_held.removeIf([](const Completion &held) { return held.isComplete(); });
        m_held.append(line);
        co_await line;
    }
    if (fail)
        throw std::runtime_error("voice unreachable");
}

QCoro::Task<> ScriptedNarrator::speak(QString text, Progress onProgress)
{
    Q_UNUSED(onProgress);
    return say(std::move(text));
}

QCoro::Task<> ScriptedNarrator::play(std::optional<QString> url, QString text, QList<int> characterTimings,
                                     PlayOptions options)
{
    Q_UNUSED(characterTimings);
    playedUrls.append(url);
    playedSpeeds.append(options.speed);
    // Kept until the next play() replaces it; speak() leaves it alone.
    m_progress = options.onProgress;
    return say(std::move(text));
}

QCoro::Task<> ScriptedNarrator::warm(QStringList lines)
{
    warmed.append(lines);
    co_return;
}

void ScriptedNarrator::stop()
{
    ++stops;
    finishLine();
}

void ScriptedNarrator::reportProgress(int spokenNow)
{
    if (m_progress)
        m_progress(spokenNow);
}

void ScriptedNarrator::finishLine()
{
    // m_current is emptied before completing, so if the resumed caller starts another line at
    // once, that line's entry is not wiped.
    if (auto line = std::exchange(m_current, std::nullopt))
        line->complete();
}

// ---- recorder

QCoro::Task<bool> ScriptedRecorder::ensurePermission()
{
    co_return permission;
}

QCoro::Task<> ScriptedRecorder::start()
{
    // Counted before the failure check, so starts includes attempts that failed.
    ++starts;
    if (failStart)
        throw std::runtime_error("microphone busy");
    co_return;
}

QCoro::Task<RecordingResult> ScriptedRecorder::stop()
{
    ++stopsCount;
    co_return nextTake;
}

void ScriptedRecorder::discard(RecordingResult take)
{
    discarded.append(take);
}

// Needs at least one take. The result is the last take under a new id, with nothing added up:
// joining two 3000 ms takes still gives 3000 ms.
QCoro::Task<RecordingResult> ScriptedRecorder::join(QList<RecordingResult> takes)
{
    joined.append(takes);
    RecordingResult whole = takes.last();
    whole.id = QStringLiteral("joined");
    co_return whole;
}

// ---- backend

ScriptedStoryBackend::~ScriptedStoryBackend()
{
    // The waiters resume here and touch nothing of this backend.
    for (DrawRelease &release : std::exchange(m_drawReleases, {}))
        release.set(std::nullopt);
}

QString ScriptedStoryBackend::firstQuestion() const
{
    return QStringLiteral("故事的主角是谁？");
}

QString ScriptedStoryBackend::closingQuestion() const
{
    return closing;
}

QCoro::Task<QList<StoryIdea>> ScriptedStoryBackend::ideas(BookPtr book, int pageIndex)
{
    Q_UNUSED(book);
    ideaRequests.append(pageIndex);
    co_return ideaList;
}

QCoro::Task<> ScriptedStoryBackend::ideaUsed(BookPtr book)
{
    Q_UNUSED(book);
    ++ideasUsed;
    co_return;
}

QCoro::Task<QStringList> ScriptedStoryBackend::titles(BookPtr book)
{
    Q_UNUSED(book);
    co_return titleList;
}

QCoro::Task<bool> ScriptedStoryBackend::titleAllowed(QString title)
{
    co_return !refusedTitles.contains(title);
}

QCoro::Task<Transcript> ScriptedStoryBackend::transcribe(BookPtr book, RecordingResult take, int pageIndex,
                                                         TranscribeOptions options)
{
    Q_UNUSED(book);
    // The bytes are read during the call, so a test can check them even if the file is deleted
    // later. They stay empty when the take has no path or the file cannot be opened.
    QByteArray sound;
    if (take.path) {
        QFile file(*take.path);
        if (file.open(QIODevice::ReadOnly))
            sound = file.readAll();
    }
    // Logged before the script is consulted, so a request that fails for want of a transcript is
    // recorded as well.
    transcribed.append({take, pageIndex, options, sound});
    if (transcripts.isEmpty())
        throw std::runtime_error("network unreachable");
    co_return transcripts.takeFirst();
}

// Returns a task that stays pending until answerDrawing() or the destructor releases it. redraw()
// queues in the same list, so answers go out in request order across both kinds.
QCoro::Task<PageOutcome> ScriptedStoryBackend::drawPage(BookPtr book, int pageNumber, std::optional<QString> raw,
                                                        std::optional<QString> recordingId, QString text)
{
    Q_UNUSED(book);
    Q_UNUSED(raw);
    Q_UNUSED(recordingId);
    drawn.append({pageNumber, text});
    DrawRelease release;
    m_drawReleases.append(release);
    return awaitDrawing(release);
}

QCoro::Task<PageOutcome> ScriptedStoryBackend::redraw(std::optional<QString> note, StoryPage page)
{
    Q_UNUSED(page);
    redrawNotes.append(note.value_or(QString()));
    DrawRelease release;
    m_drawReleases.append(release);
    return awaitDrawing(release);
}

// Static, with the release passed by value, so it can finish after the backend is gone; an empty
// outcome marks that case and becomes a network failure.
QCoro::Task<PageOutcome> ScriptedStoryBackend::awaitDrawing(DrawRelease release)
{
    std::optional<PageOutcome> outcome = co_await release;
    if (!outcome)
        co_return PageFailed{.network = true};
    co_return std::move(*outcome);
}

// Pairs the oldest waiting drawing with the oldest unused outcome. Both leave their lists before
// the waiter is released, so a drawing requested in response queues up as a new one.
void ScriptedStoryBackend::answerDrawing(PageOutcome outcome)
{
    m_outcomes.append(std::move(outcome));
    if (!m_drawReleases.isEmpty())
        m_drawReleases.takeFirst().set(m_outcomes.takeFirst());
}

PageOutcome ScriptedStoryBackend::donePage(const QString &id, const QString &text, const QString &comment)
{
    DrawnPage page;
    page.id = id;
    page.text = text;
    page.illustrationUrl = QStringLiteral("https://pictures.example/") + id + QStringLiteral(".png");
    page.comment = comment;
    page.nextQuestion = QStringLiteral("后来呢？");
    return PageDone{page};
}
