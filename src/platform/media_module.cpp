/*
 * Finds and loads the AppMedia library on demand, and puts factories in front of it so that
 * callers can hold one before the library is in memory. load() makes one attempt per process and
 * publishes the result in g_entry, which isLoaded() and voiceMaking() read without starting a
 * load. A factory's first create() or make() goes through its Lazy, which asks the loader for the
 * Entry and builds the real factory from one of its function pointers. When that gives nothing,
 * players and recorders are replaced by objects that do nothing or fail, and voices throw.
 */
#include "platform/media_module.h"

#include "base/log.h"
#include "platform/media_framework.h"
#include "platform/platform_error.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <mutex>
#include <optional>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

// Null until load() has succeeded. Atomic because isLoaded() and voiceMaking() read it without
// passing through load()'s once_flag.
std::atomic<const MediaModule::Entry *> g_entry{nullptr};

// AppMedia is built and installed beside this library.
QString libraryPath()
{
#if defined(Q_OS_UNIX)
    Dl_info info{};
    // dladdr names the file that holds the code of isLoaded(), that is, the binary this code is
    // linked into. The path carries no suffix: QLibrary tries the platform's own.
    if (::dladdr(reinterpret_cast<void *>(&MediaModule::isLoaded), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/AppMedia");
#endif
    return QStringLiteral("AppMedia");
}

const QString kNotLoaded = QStringLiteral("the sound and voice library (AppMedia) is not loaded");

[[noreturn]] void notLoaded()
{
    throw PlatformError(kNotLoaded);
}

class UnavailablePlayer final : public AudioPlayer
{
public:
    QCoro::Task<> load(QString) override
    {
        // The co_return below is never reached, but it makes this a coroutine: the error is kept
        // in the task and comes out at the caller's co_await, not at the call.
        notLoaded();
        co_return;
    }
    void setVolume(double) override {}
    void setLooping(bool) override {}
    void setSpeed(double) override {}
    void seek(qint64) override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    [[nodiscard]] bool isPlaying() const override { return false; }
    [[nodiscard]] qint64 durationMs() const override { return 0; }
    [[nodiscard]] qint64 positionMs() const override { return 0; }
};

class UnavailableRecorder final : public AudioRecorder
{
public:
    QCoro::Task<bool> hasPermission() override { co_return false; }
    QCoro::Task<> start(QString) override
    {
        notLoaded();
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

// The library's factory of one kind, made on first use.
template<typename Factory>
class Lazy
{
public:
    Lazy(MediaModule::Loader loader, Factory *(*MediaModule::Entry::*make)())
        : m_loader(std::move(loader))
        , m_make(make)
    {}

    // Takes no lock, so calls on one factory must not overlap. The loader is dropped after its
    // first answer, good or bad: after a failed load m_factory stays null for the life of this
    // object.
    Factory *get()
    {
        if (!m_factory && m_loader) {
            if (const MediaModule::Entry *entry = m_loader())
                m_factory.reset((entry->*m_make)());
            m_loader = nullptr;  // asked once
        }
        return m_factory.get();
    }

private:
    MediaModule::Loader m_loader;
    // Points at a field of Entry, not at a function: get() picks the field first, then calls the
    // function pointer in it.
    Factory *(*MediaModule::Entry::*m_make)();
    std::unique_ptr<Factory> m_factory;
};

// A factory of recorders: the library's, or stand-ins that fail.
template<typename Factory, typename Made, typename Unavailable>
class LazyFactory final : public Factory
{
public:
    LazyFactory(MediaModule::Loader loader, Factory *(*MediaModule::Entry::*make)())
        : m_lazy(std::move(loader), make)
    {}
    std::unique_ptr<Made> create() override
    {
        if (Factory *factory = m_lazy.get())
            return factory->create();
        return std::make_unique<Unavailable>();
    }

private:
    Lazy<Factory> m_lazy;
};

class LazyPlayers final : public AudioPlayerFactory
{
public:
    LazyPlayers(MediaModule::Loader loader, bool readies)
        : m_lazy(std::move(loader), &MediaModule::Entry::audioPlayers)
        , m_readies(readies)
    {}
    std::unique_ptr<AudioPlayer> create() override
    {
        if (AudioPlayerFactory *factory = m_lazy.get())
            return factory->create();
        return std::make_unique<UnavailablePlayer>();
    }
    std::unique_ptr<AudioPlayer> createClip() override
    {
        if (AudioPlayerFactory *factory = m_lazy.get())
            return factory->createClip();
        return std::make_unique<UnavailablePlayer>();
    }
    QCoro::Task<> prepare() override
    {
        // Only where this library is the one in use: a loader of tests
        // readies nothing.
        if (m_readies)
            co_await MediaFramework::warmUp();
    }

private:
    Lazy<AudioPlayerFactory> m_lazy;
    bool m_readies;
};

class LazyVoices final : public TextToSpeechFactory
{
public:
    explicit LazyVoices(MediaModule::Loader loader)
        : m_lazy(std::move(loader), &MediaModule::Entry::voices)
    {}
    std::unique_ptr<TextToSpeechVoice> create() override
    {
        if (TextToSpeechFactory *factory = m_lazy.get())
            return factory->create();
        notLoaded();
    }
    // A coroutine, so unlike in create() the error reaches the caller at co_await.
    QCoro::Task<std::unique_ptr<TextToSpeechVoice>> make() override
    {
        TextToSpeechFactory *factory = m_lazy.get();
        if (!factory)
            notLoaded();
        co_return co_await factory->make();
    }

private:
    Lazy<TextToSpeechFactory> m_lazy;
};

}  // namespace

namespace MediaModule {

const Entry *load()
{
    static std::once_flag once;
    // A failed attempt counts as the one run too: g_entry stays null and later calls return
    // nullptr without trying again.
    std::call_once(once, [] {
        QLibrary library(libraryPath());
        // The entry and the functions it points to live inside the library, so it must stay mapped
        // after this local QLibrary is gone.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        const auto entryOf = reinterpret_cast<const Entry *(*)()>(library.resolve(kEntryName));
        const Entry *entry = entryOf ? entryOf() : nullptr;
        // An entry of another version may be laid out differently, so it is not published and none
        // of its functions is called.
        if (entry && entry->version == kEntryVersion)
            g_entry.store(entry);
        else
            qCWarning(lcPlatform).noquote()
                << "no sound or voice:" << kNotLoaded << '(' << library.errorString() << ')';
    });
    return g_entry.load();
}

bool isLoaded()
{
    return g_entry.load() != nullptr;
}

std::unique_ptr<AudioPlayerFactory> audioPlayers(Loader loader)
{
    // The media framework is readied only for this process's own library.
    using LoadFunction = const Entry *(*)();
    // target() gives null when loader holds another kind of callable, such as a lambda. It has to
    // be read before the move below empties loader.
    const LoadFunction *function = loader.target<LoadFunction>();
    const bool own = function && *function == &load;
    return std::make_unique<LazyPlayers>(std::move(loader), own);
}

std::unique_ptr<AudioRecorderFactory> recorders(Loader loader)
{
    return std::make_unique<LazyFactory<AudioRecorderFactory, AudioRecorder, UnavailableRecorder>>(std::move(loader),
                                                                                                   &Entry::recorders);
}

std::unique_ptr<TextToSpeechFactory> voices(Loader loader)
{
    return std::make_unique<LazyVoices>(std::move(loader));
}

bool voiceMaking()
{
    const Entry *entry = g_entry.load();
    return entry && entry->voiceMaking();
}

}  // namespace MediaModule
