#pragma once

#include "story/confirm_intent.h"

#include <QDebug>
#include <QString>

#include <optional>

// The values a backend may add to a Transcript's text. Declared outside the
// class: GCC 12 cannot use a nested type with member initialisers as a
// default argument of its enclosing class.
struct TranscriptExtras
{
    // A short acknowledgement phrased by the backend, read back in place
    // of the locally built read-back.
    std::optional<QString> ack;
    // Server id of the uploaded recording (page answers only).
    std::optional<QString> recordingId;
    // The transcript before the backend's clean-up.
    std::optional<QString> raw;
    // False when the backend judges the answer unfinished.
    bool complete = true;
    // For a spoken confirmation: what the child meant.
    ConfirmIntent intent = ConfirmIntent::none;

    bool operator==(const TranscriptExtras &) const = default;
};

// The result of one transcription. Immutable: built once by a StoryBackend.
class Transcript
{
public:
    using Extras = TranscriptExtras;

    // text is empty when nothing was understood; confidence is 0 to 1.
    Transcript(QString text, double confidence, Extras extras = {});

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] double confidence() const { return m_confidence; }
    [[nodiscard]] const std::optional<QString> &ack() const { return m_extras.ack; }
    [[nodiscard]] const std::optional<QString> &recordingId() const { return m_extras.recordingId; }
    [[nodiscard]] const std::optional<QString> &raw() const { return m_extras.raw; }
    [[nodiscard]] bool complete() const { return m_extras.complete; }
    [[nodiscard]] ConfirmIntent intent() const { return m_extras.intent; }
    // True when the text holds nothing but white space.
    [[nodiscard]] bool empty() const;

    bool operator==(const Transcript &) const = default;

private:
    QString m_text;
    double m_confidence = 0;
    Extras m_extras;
};

QDebug operator<<(QDebug debug, const Transcript &transcript);
