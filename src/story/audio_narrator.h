#pragma once

#include "base/clock.h"
#include "base/one_shot.h"
#include "story/narrator_port.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

class Api;
class AudioPlayer;
class Completion;

// The guide's voice from the backend: each line is spoken by the server's
// text-to-speech in the current story theme's voice and played here with
// character progress, ducking the theme music meanwhile. When the server or
// the audio fails, the system voice speaks instead where there is one.
class AudioNarrator final : public NarratorPort
{
    Q_OBJECT
public:
    // theme answers the current story theme's name at each request.
    AudioNarrator(Api *api, std::function<QString()> theme, QObject *parent = nullptr);
    ~AudioNarrator() override;

    QCoro::Task<void> speak(QString text, Progress onProgress = {}) override;
    QCoro::Task<void> play(std::optional<QString> url, QString text, QList<int> characterTimings,
                           PlayOptions options = {}) override;
    QCoro::Task<void> warm(QStringList lines) override;
    void stop() override;

    [[nodiscard]] QString theme() const;
    // The server audio of a line is kept per theme and full text.
    [[nodiscard]] QString cacheKey(const QString &text) const;
    // Characters spoken at a position of the narration.
    [[nodiscard]] static int spokenAt(qint64 positionMs, qint64 durationMs, const QString &text,
                                      const QList<int> &timings);

    static constexpr int kLineLimit = 80;
    static constexpr double kDefaultSpeed = 0.7;

private:
    struct VoiceLine
    {
        QString url;
        QList<int> timings;
    };
    [[nodiscard]] static std::optional<VoiceLine> lineOf(const QJsonValue &reply);
    [[nodiscard]] bool systemVoiceOnly() const;
    void dropSubscriptions();
    // Ends the running play at its safety time, should its player report
    // neither its end nor a failure (a stalled sound pipeline): no one waits
    // for a line for ever.
    void armSafety(QString text, Progress onProgress, Completion pending, double speed, qint64 startedMs);

    QPointer<Api> m_api;
    std::function<QString()> m_theme;
    std::unique_ptr<AudioPlayer> m_player;
    QHash<QString, VoiceLine> m_voiceCache;
    // Completes the running play(); its state is shared with that play.
    std::unique_ptr<Completion> m_pendingPlay;
    QMetaObject::Connection m_positionSubscription;
    QMetaObject::Connection m_stateSubscription;
    QMetaObject::Connection m_errorSubscription;
    ClockTimer m_safetyTimer;
    int m_requestCounter = 0;
};
