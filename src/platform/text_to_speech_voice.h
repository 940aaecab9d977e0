#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// The platform's system voice. speak() returns once speaking has begun; its
// end arrives as one of finished(), cancelled() or failed(), on the thread
// the voice lives on, as every signal of it.
class TextToSpeechVoice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~TextToSpeechVoice() override = default;

    // Each setter throws PlatformError when the voice refuses the value.
    // language: a BCP 47 tag such as "zh-CN".
    virtual QCoro::Task<> setLanguage(QString language) = 0;
    // rate 0..1 with 0.5 normal; pitch 0.5..2 with 1 normal; volume 0..1.
    virtual QCoro::Task<> setSpeechRate(double rate) = 0;
    virtual QCoro::Task<> setPitch(double pitch) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> speak(QString text) = 0;
    virtual QCoro::Task<> stop() = 0;
    // Whether progress() follows a line as it is spoken. A voice without
    // reports only its end.
    [[nodiscard]] virtual bool reportsProgress() const { return false; }

signals:
    // The part of the text being spoken, as UTF-16 offsets.
    void progress(int start, int end);
    void finished();
    void cancelled();
    void failed(const QString &message);
};

class TextToSpeechFactory
{
public:
    virtual ~TextToSpeechFactory() = default;
    // Throws PlatformError when the platform has no usable voice.
    [[nodiscard]] virtual std::unique_ptr<TextToSpeechVoice> create() = 0;
    // create() without holding up the calling thread, where the platform's
    // voice takes long to start: the voice arrives on the calling thread.
    // By default it is made at once.
    [[nodiscard]] virtual QCoro::Task<std::unique_ptr<TextToSpeechVoice>> make() { co_return create(); }
};
