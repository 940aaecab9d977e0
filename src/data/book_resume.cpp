// Book: the draft helpers that resume synchronisation and story resumption use.
#include "data/book.h"

#include <QJsonDocument>

// The pending answer's keys hang on pending alone: while it is unset, changes to
// pendingConfirmation, pendingFromIdea or pendingSec do not alter the checkpoint and so cause no
// write.
QJsonObject Book::draftResume() const
{
    QJsonObject o;
    o.insert(QStringLiteral("pageCount"), int(pages.size()));
    if (draftStep)
        o.insert(QStringLiteral("step"), enumName(*draftStep));
    o.insert(QStringLiteral("titles"), QJsonArray::fromStringList(draftTitles));
    if (pendingTitle)
        o.insert(QStringLiteral("pendingTitle"), *pendingTitle);
    if (pending) {
        o.insert(QStringLiteral("pendingText"), *pending);
        o.insert(QStringLiteral("pendingConfirmation"), pendingConfirmation);
        o.insert(QStringLiteral("pendingFromIdea"), pendingFromIdea);
        if (pendingVoiceAsset)
            o.insert(QStringLiteral("recordingId"), *pendingVoiceAsset);
        o.insert(QStringLiteral("recordingSeconds"), pendingSec);
    }
    return o;
}

QString Book::draftResumeText() const
{
    // QJsonObject keeps its keys sorted, so equal values give equal text whatever the order of the
    // inserts.
    return QString::fromUtf8(QJsonDocument(draftResume()).toJson(QJsonDocument::Compact));
}

QJsonArray Book::draftPageVersions() const
{
    QJsonArray out;
    for (const StoryPage &page : pages)
        out.append(QJsonObject{{QStringLiteral("id"), page.id}, {QStringLiteral("imageRevision"), page.rev}});
    return out;
}

// draftSyncRevision is not copied. resumeCheckpoint comes along with the dirty flag so that the
// next persistDraft compares against the text recorded for these values, not for the old ones.
void Book::copyDraftResume(const Book &other)
{
    draftStep = other.draftStep;
    draftTitles = other.draftTitles;
    pendingTitle = other.pendingTitle;
    pending = other.pending;
    pendingConfirmation = other.pendingConfirmation;
    pendingFromIdea = other.pendingFromIdea;
    pendingVoiceAsset = other.pendingVoiceAsset;
    pendingSec = other.pendingSec;
    draftSyncDirty = other.draftSyncDirty;
    resumeCheckpoint = other.resumeCheckpoint;
}

QString Book::coverAsset() const
{
    if (cover)
        return *cover;
    if (!pages.isEmpty())
        return pages.first().illustration;
    return QStringLiteral("night-wash");
}

bool Book::canFinish() const
{
    const qsizetype n = pages.size();
    // An ending fork needs one page beyond its prefix and ignores the usual minimum: with
    // prefixPages 5, five pages are not enough and six are.
    if (fork && fork->mode == ForkMode::ending)
        return n > fork->prefixPages;
    return isMini ? n >= 2 : n >= 4;
}

// The first match wins, so the order is the priority: a chosen title outranks a pending answer,
// which outranks the saved step. A step whose condition fails falls through: ideas on a full book
// of 8 pages ends at naming.
DraftResumeStage Book::resumeStage() const
{
    const qsizetype n = pages.size();
    const qsizetype prefix = fork ? fork->prefixPages : 0;
    const bool finishable = canFinish();

    if (pendingTitle && finishable)
        return DraftResumeStage::completionRetry;
    if (pending)
        return pendingConfirmation ? DraftResumeStage::confirming : DraftResumeStage::drawing;
    if (draftStep == DraftStep::naming && finishable)
        return DraftResumeStage::naming;
    if (draftStep == DraftStep::review && n > 1)
        return DraftResumeStage::review;
    // A last page with redraw at 0 or 1 resumes here, at 2 it does not. The checks on n come first
    // because last() needs a non-empty list.
    if (draftStep == DraftStep::redraw && n > 0 && n > prefix && pages.last().redraw < 2)
        return DraftResumeStage::redraw;
    if (draftStep == DraftStep::revealed && n > prefix)
        return DraftResumeStage::revealed;
    if (draftStep == DraftStep::ideas && n < pageLimit())
        return DraftResumeStage::ideas;
    if (draftStep == DraftStep::safe)
        return DraftResumeStage::safe;
    if (n < pageLimit())
        return DraftResumeStage::ready;
    return DraftResumeStage::naming;
}
