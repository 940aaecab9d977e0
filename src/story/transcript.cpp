/*
 * Builds the result of one transcription and prints it for debugging, leaving out optional values
 * that are absent.
 */
#include "story/transcript.h"

#include <utility>

Transcript::Transcript(QString text, double confidence, Extras extras)
    : m_text(std::move(text))
    , m_confidence(confidence)
    , m_extras(std::move(extras))
{}

bool Transcript::empty() const
{
    // Works on a trimmed copy: a text of two blanks counts as empty, yet text() still returns the
    // blanks.
    return m_text.trimmed().isEmpty();
}

QDebug operator<<(QDebug debug, const Transcript &transcript)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Transcript(" << transcript.text() << ", " << transcript.confidence();
    if (transcript.ack())
        debug << ", ack " << *transcript.ack();
    if (transcript.recordingId())
        debug << ", recording " << *transcript.recordingId();
    if (transcript.raw())
        debug << ", raw " << *transcript.raw();
    if (!transcript.complete())
        debug << ", incomplete";
    return debug << ", " << transcript.intent() << ')';
}
