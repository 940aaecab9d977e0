#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// A spoken voice with progress. One utterance per narrator at a time: speak()
// and play() first stop whatever this narrator is saying. Default arguments
// are those of this declaration; an override repeats them unchanged.
class NarratorPort : public QObject
{
    Q_OBJECT
public:
    // Called with the number of characters spoken so far (0 to the text's
    // length); with the full length when an utterance ends normally.
    using Progress = std::function<void(int)>;

    struct PlayOptions
    {
        Progress onProgress;
        std::optional<double> speed;  // playback rate; none for normal speed
    };

    using QObject::QObject;

    // Completes when the voice finished, was stopped, or fell back and finished.
    virtual QCoro::Task<void> speak(QString text, Progress onProgress = {}) = 0;
    // Plays prepared narration of text: url is a web address or a local file
    // path; without one the text is spoken as by speak(). characterTimings as
    // DrawnPage::characterTimings (may be empty). Completes like speak().
    virtual QCoro::Task<void> play(std::optional<QString> url, QString text, QList<int> characterTimings,
                                   PlayOptions options = {}) = 0;
    // Prepares lines so that saying them later starts at once; failures are
    // swallowed.
    virtual QCoro::Task<void> warm(QStringList lines) = 0;
    // Ends the current utterance or playback at once; its speak() or play()
    // completes.
    virtual void stop() = 0;
};
