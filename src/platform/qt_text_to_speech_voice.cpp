/*
 * Drives one Qt speech engine and turns its state changes into the voice's finished, cancelled and
 * failed signals. speak() and stop() only start things; the end of a line arrives later through
 * the handler connected in the constructor, which tells an end from a cancel by two flags shared
 * with those methods. The voice's coroutines never suspend, so their errors are thrown to whoever
 * awaits them. The factory builds a voice in place, or on a worker thread that then gives it to
 * the asking thread.
 */
#include "platform/qt_text_to_speech_voice.h"

#include "platform/own_thread_task.h"
#include "platform/platform_error.h"

#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {
// make() hands this to onOwnThread() and making() reads it; create() leaves it alone, so a voice
// made that way is not counted.
std::atomic<int> qtVoicesInTheMaking{0};
}  // namespace

QtTextToSpeechVoice::QtTextToSpeechVoice(QObject *parent)
    : TextToSpeechVoice(parent)
    , m_tts(new QTextToSpeech(this))
{
    // When this throws, the base class is already built and its destructor deletes the engine,
    // which is a child.
    if (m_tts->state() == QTextToSpeech::Error)
        throw PlatformError(QStringLiteral("speech engine: %1").arg(m_tts->errorString()));
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        switch (state) {
        case QTextToSpeech::Speaking:
            m_speaking = true;
            break;
        case QTextToSpeech::Ready:
            // Ready with no line under way ends nothing, so nothing is emitted.
            if (!m_speaking)
                break;
            m_speaking = false;
            // Clearing the flag as it is read keeps the next line's normal end from being reported
            // as cancelled.
            if (std::exchange(m_stopping, false))
                emit cancelled();
            else
                emit finished();
            break;
        case QTextToSpeech::Error:
            m_speaking = false;
            m_stopping = false;
            emit failed(m_tts->errorString());
            break;
        case QTextToSpeech::Paused:
            break;
        }
    });
}

QCoro::Task<> QtTextToSpeechVoice::setLanguage(QString language)
{
    const QLocale wanted(language);
    // A refused setLocale() leaves the engine in its error state, so only
    // offered locales are tried.
    const QList<QLocale> offered = m_tts->availableLocales();
    for (const QLocale &locale : offered) {
        // With "de-AT" wanted and only de_DE offered, nothing matches here, and the second search
        // accepts a German voice of any territory.
        if (locale.language() == wanted.language() && locale.territory() == wanted.territory()) {
            m_tts->setLocale(locale);
            co_return;
        }
    }
    // espeak-ng offers its Mandarin voice under the "C" locale only: look
    // through every locale for a voice in the wanted language.
    for (const QLocale &locale : offered) {
        // availableVoices() lists the voices of the current locale only, so each locale has to be
        // set before it can be searched.
        m_tts->setLocale(locale);
        for (const QVoice &voice : m_tts->availableVoices()) {
            const bool mandarin = wanted.language() == QLocale::Chinese
                                  && voice.name().contains(QLatin1String("Mandarin"), Qt::CaseInsensitive);
            if (mandarin || voice.locale().language() == wanted.language()) {
                m_tts->setVoice(voice);
                co_return;
            }
        }
    }
    throw PlatformError(QStringLiteral("no voice for %1").arg(language));
}

// A rate of 0.75 gives 0.5; rates outside 0..1 end at -1 or 1.
QCoro::Task<> QtTextToSpeechVoice::setSpeechRate(double rate)
{
    // 0..1 with 0.5 normal becomes Qt's -1..1 with 0 normal.
    m_tts->setRate(std::clamp((rate - 0.5) * 2.0, -1.0, 1.0));
    co_return;
}

QCoro::Task<> QtTextToSpeechVoice::setPitch(double pitch)
{
    // Normal pitch 1 becomes Qt's 0, 0.5 becomes -0.5, and 2 or more becomes 1.
    m_tts->setPitch(std::clamp(pitch - 1.0, -1.0, 1.0));
    co_return;
}

QCoro::Task<> QtTextToSpeechVoice::setVolume(double volume)
{
    m_tts->setVolume(std::clamp(volume, 0.0, 1.0));
    co_return;
}

QCoro::Task<> QtTextToSpeechVoice::speak(QString text)
{
    m_stopping = false;
    m_tts->say(text);
    if (m_tts->state() == QTextToSpeech::Error)
        throw PlatformError(QStringLiteral("cannot speak: %1").arg(m_tts->errorString()));
    // Set without waiting for the Speaking state, so that a stop() arriving before it still counts
    // as a cancel.
    m_speaking = true;
    co_return;
}

QCoro::Task<> QtTextToSpeechVoice::stop()
{
    // Marked before the engine is stopped, as Ready may be signalled from inside that call.
    if (m_speaking)
        m_stopping = true;
    m_tts->stop();
    co_return;
}

std::unique_ptr<TextToSpeechVoice> QtTextToSpeechFactory::create()
{
    return std::make_unique<QtTextToSpeechVoice>();
}

bool QtTextToSpeechFactory::making()
{
    return qtVoicesInTheMaking.load() > 0;
}

QCoro::Task<std::unique_ptr<TextToSpeechVoice>> QtTextToSpeechFactory::make()
{
    // Read before the work starts: inside the lambda, the current thread would be the worker.
    QThread *home = QThread::currentThread();
    std::function<std::unique_ptr<TextToSpeechVoice>()> work = [home]() -> std::unique_ptr<TextToSpeechVoice> {
        // Made without a parent, because Qt refuses to move an object that has one; the engine, as
        // a child, moves along.
        auto voice = std::make_unique<QtTextToSpeechVoice>();
        // Pushed to the asking thread before the worker ends: its signals
        // and the engine's then run there.
        voice->moveToThread(home);
        return voice;
    };
    try {
        co_return co_await onOwnThread(std::move(work), &qtVoicesInTheMaking, QStringLiteral("voice start"));
    } catch (const PlatformError &) {
        // Already in the form callers expect, so it passes unchanged; other standard exceptions
        // are wrapped below.
        throw;
    } catch (const std::exception &error) {
        throw PlatformError(QStringLiteral("speech engine: %1").arg(QString::fromUtf8(error.what())));
    }
}
