#include "platform/qt_audio_player.h"

#include "base/signal_or_gone.h"
#include "platform/platform_error.h"
#include "platform/playback_tap.h"
#include "platform/qt_clip_player.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace {
QUrl urlOf(const QString &source)
{
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://")))
        return QUrl(source);
    if (source.startsWith(QLatin1String(":/")))
        return QUrl(QLatin1String("qrc") + source);
    return QUrl::fromLocalFile(source);
}

bool isPlayable(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
           || status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
}
}  // namespace

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_tapTrack(PlaybackTap::instance().addTrack())
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    // What this player sends out, for the recorder's echo cancelling.
    connect(m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { PlaybackTap::instance().followPosition(m_tapTrack, ms); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        PlaybackTap::instance().setPlaying(m_tapTrack, state == QMediaPlayer::PlayingState, m_player->position());
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &message) {
        if (m_loading) {
            m_loading = false;
            emit loadSettled(false, message);
            return;
        }
        emit failed(message);
    });
}

QtAudioPlayer::~QtAudioPlayer()
{
    m_player->stop();
    PlaybackTap::instance().removeTrack(m_tapTrack);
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
        emit completed();
}

QCoro::Task<> QtAudioPlayer::load(QString source)
{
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
    m_player->setPosition(ms);
    PlaybackTap::instance().setPlaying(m_tapTrack, isPlaying(), ms);
}

void QtAudioPlayer::play()
{
    m_player->play();
}

void QtAudioPlayer::pause()
{
    m_player->pause();
}

void QtAudioPlayer::stop()
{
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
