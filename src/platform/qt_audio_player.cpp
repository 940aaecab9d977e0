#include "platform/qt_audio_player.h"

#include "base/signal_or_gone.h"
#include "platform/media_framework.h"
#include "platform/platform_error.h"
#include "platform/playback_tap.h"
#include "platform/qt_clip_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {
QUrl urlOf(const QString &source)
{
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://")))
        return QUrl(source);
    if (source.startsWith(QLatin1String(":/")))
        return QUrl(QLatin1String("qrc") + source);
    return QUrl::fromLocalFile(source);
}

// Counts a handler of the media player's signals while it runs.
class QtPlayerSignalScope
{
public:
    explicit QtPlayerSignalScope(std::shared_ptr<int> depth)
        : m_depth(std::move(depth))
    {
        ++*m_depth;
    }
    ~QtPlayerSignalScope() { --*m_depth; }
    QtPlayerSignalScope(const QtPlayerSignalScope &) = delete;
    QtPlayerSignalScope &operator=(const QtPlayerSignalScope &) = delete;

private:
    std::shared_ptr<int> m_depth;
};

// A media player, made once the media framework is ready.
QMediaPlayer *readiedMediaPlayer(QObject *parent)
{
    MediaFramework::ready();
    return new QMediaPlayer(parent);
}

bool isPlayable(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
           || status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
}
}  // namespace

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
    , m_player(readiedMediaPlayer(this))
    , m_output(new QAudioOutput(m_player))
    , m_tapTrack(PlaybackTap::instance().addTrack())
    , m_inQtSignal(std::make_shared<int>(0))
{
    m_player->setAudioOutput(m_output);
    // Every handler of the QMediaPlayer's signals counts itself in
    // m_inQtSignal: a listener of this player may let go of it from there.
    const std::shared_ptr<int> depth = m_inQtSignal;
    connect(m_player, &QMediaPlayer::positionChanged, this, [this, depth](qint64 ms) {
        const QtPlayerSignalScope scope(depth);
        // What this player sends out, for the recorder's echo cancelling.
        PlaybackTap::instance().followPosition(m_tapTrack, ms);
        emit positionChanged(ms);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this, depth](QMediaPlayer::PlaybackState state) {
        const QtPlayerSignalScope scope(depth);
        PlaybackTap::instance().setPlaying(m_tapTrack, state == QMediaPlayer::PlayingState, m_player->position());
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this, depth] {
        const QtPlayerSignalScope scope(depth);
        onStatus();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this, depth](QMediaPlayer::Error, const QString &message) {
        const QtPlayerSignalScope scope(depth);
        if (m_loading) {
            m_loading = false;
            emit loadSettled(false, message);
            return;
        }
        reportLater([this, message] { emit failed(message); });
    });
}

QtAudioPlayer::~QtAudioPlayer()
{
    PlaybackTap::instance().removeTrack(m_tapTrack);
    // Nothing of the media player reaches this one any more. Its source is
    // let go of before it goes, which winds down the framework's threads
    // behind it (they report to the media player) while it still stands.
    m_player->disconnect(this);
    m_player->setParent(nullptr);
    m_player->stop();
    QCoreApplication *application = QCoreApplication::instance();
    if (*m_inQtSignal > 0 && application && !QCoreApplication::closingDown()) {
        // Let go of inside one of the media player's own signals: Qt goes on
        // using it after the handler returns, so it goes from the event loop
        // (or with the application object, when that goes first).
        QMediaPlayer *player = m_player;
        player->setParent(application);
        QMetaObject::invokeMethod(
            player,
            [player] {
                player->setSource(QUrl());
                player->deleteLater();
            },
            Qt::QueuedConnection);
        return;
    }
    m_player->setSource(QUrl());
    delete m_player;  // the audio output, its child, after it
}

void QtAudioPlayer::onStatus()
{
    const auto status = m_player->mediaStatus();
    if (m_loading) {
        if (isPlayable(status)) {
            m_loading = false;
            emit loadSettled(true, {});
        } else if (status == QMediaPlayer::InvalidMedia) {
            m_loading = false;
            emit loadSettled(false, m_player->errorString());
        }
        return;
    }
    if (status == QMediaPlayer::EndOfMedia && m_player->loops() != QMediaPlayer::Infinite)
        reportLater([this] { emit completed(); });
}

void QtAudioPlayer::reportLater(std::function<void()> report)
{
    // From the event loop: a listener may play again, load another source or
    // let go of this player, none of which Qt allows inside its own signal.
    // What a later call of the caller's has overtaken is dropped.
    const quint64 serial = m_callSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial, report = std::move(report)] {
            if (serial == m_callSerial)
                report();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> QtAudioPlayer::load(QString source)
{
    ++m_callSerial;
    const bool local = !source.startsWith(QLatin1String("http://")) && !source.startsWith(QLatin1String("https://"));
    if (local && !QFile::exists(source))
        throw PlatformError(QStringLiteral("no such audio file: %1").arg(source));

    QPointer<QtAudioPlayer> self(this);
    const QUrl url = urlOf(source);
    if (m_player->source() == url && isPlayable(m_player->mediaStatus()))
        co_return;
    m_loading = true;
    PlaybackTap::instance().setSource(m_tapTrack, source);
    m_player->setSource(url);
    if (!m_loading)  // settled inside setSource
        co_return;
    if (isPlayable(m_player->mediaStatus())) {
        m_loading = false;
        co_return;
    }
    const auto settled = co_await signalOrGone(this, &QtAudioPlayer::loadSettled);
    if (!self || !settled)
        throw PlatformError(QStringLiteral("audio player destroyed while loading"));
    const auto &[ok, error] = *settled;
    if (!ok)
        throw PlatformError(QStringLiteral("cannot load %1: %2").arg(source, error));
}

void QtAudioPlayer::setVolume(double volume)
{
    m_output->setVolume(static_cast<float>(volume));
    PlaybackTap::instance().setVolume(m_tapTrack, volume);
}

void QtAudioPlayer::setLooping(bool looping)
{
    m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    PlaybackTap::instance().setLooping(m_tapTrack, looping);
}

void QtAudioPlayer::setSpeed(double speed)
{
    m_player->setPlaybackRate(speed);
    PlaybackTap::instance().setSpeed(m_tapTrack, speed);
}

void QtAudioPlayer::seek(qint64 ms)
{
    ++m_callSerial;
    m_player->setPosition(ms);
    PlaybackTap::instance().setPlaying(m_tapTrack, isPlaying(), ms);
}

void QtAudioPlayer::play()
{
    ++m_callSerial;
    m_player->play();
}

void QtAudioPlayer::pause()
{
    ++m_callSerial;
    m_player->pause();
}

void QtAudioPlayer::stop()
{
    ++m_callSerial;
    m_player->stop();
}

bool QtAudioPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 QtAudioPlayer::durationMs() const
{
    return m_player->duration();
}

qint64 QtAudioPlayer::positionMs() const
{
    return m_player->position();
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::create()
{
    return std::make_unique<QtAudioPlayer>();
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::createClip()
{
    return std::make_unique<QtClipPlayer>();
}
