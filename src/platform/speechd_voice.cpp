#include "platform/speechd_voice.h"

#include "base/log.h"
#include "platform/platform_error.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QPromise>
#include <QTextBoundaryFinder>
#include <QThread>

#include <QCoro/QCoroFuture>

#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <locale.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unordered_map>

// The connection and what was learnt while opening it. Used on the voice's
// own thread only.
struct SpeechdVoice::Link
{
    SPDConnection *connection = nullptr;
    size_t client = 0;

    Link() = default;
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    // Joins the connection's event thread: no event of it runs afterwards.
    ~Link()
    {
        if (connection)
            spd_close(connection);
    }
};

// The voice's own thread: it runs the commands of the voice and the events of
// its connection in the order they came, each to its end however long the
// service takes to answer. It ends once the voice is gone and what was asked
// of it is done (or dropped).
struct SpeechdVoice::Worker
{
    // What it runs: a command or an event. closing: the voice is gone, and
    // what it asked for is only to be reported as not done.
    using Item = std::function<void(Worker &, bool closing)>;

    // Shared by the threads, under mutex.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> items;
    bool closing = false;
    SpeechdVoice *voice = nullptr;  // the voice the events go to; null once it is gone
    // Lines asked for before this request (a speak() or stop()) are not said
    // any more. Set on the thread the voice lives on, read here.
    std::atomic<quint64> newestRequest{0};

    // The voice's thread's own.
    std::unique_ptr<Link> link;
    qint64 message = -1;      // the message being spoken, -1 when none
    quint64 messageLine = 0;  // the speak() that asked for it
    int lastMark = 0;

    // Starts the thread, which owns the worker (and the link, if any) from
    // then on with the caller.
    static std::shared_ptr<Worker> start(std::unique_ptr<Link> link);

    void post(Item item)
    {
        {
            const std::lock_guard lock(mutex);
            items.push_back(std::move(item));
        }
        wake.notify_one();
    }

    // The voice lets go of it: what is still queued is dropped, what it says
    // is cancelled and the connection closed, on its own thread.
    void close()
    {
        {
            const std::lock_guard lock(mutex);
            closing = true;
            voice = nullptr;
        }
        wake.notify_one();
    }

    void run();
    void handle(Event event, size_t eventMessage, const QByteArray &mark);
    // Hands an event of line to the thread the voice lives on, if the voice
    // is still there.
    void report(Event event, quint64 line, int from = 0, int to = 0);
    void enterRoutes();
    void leaveRoutes();
};

namespace {

std::atomic<int> speechdVoicesInTheMaking{0};

// The threads of the live connections by their client id at
// speech-dispatcher. A thread leaves it before it closes its connection.
// Never destroyed: a connection's thread may still report while the process
// exits.
struct SpeechdRoutes
{
    std::mutex mutex;
    std::unordered_map<size_t, SpeechdVoice::Worker *> workers;
};

SpeechdRoutes &speechdRoutes()
{
    static auto *routes = new SpeechdRoutes;
    return *routes;
}

void speechdEnded(size_t message, size_t client, SPDNotificationType)
{
    SpeechdVoice::route(client, SpeechdVoice::Event::end, message, nullptr);
}

void speechdCancelled(size_t message, size_t client, SPDNotificationType)
{
    SpeechdVoice::route(client, SpeechdVoice::Event::cancel, message, nullptr);
}

void speechdMarked(size_t message, size_t client, SPDNotificationType, char *mark)
{
    SpeechdVoice::route(client, SpeechdVoice::Event::mark, message, mark);
}

// speech-dispatcher's own scales run from -100 to 100.
int speechdScale(double value)
{
    return std::clamp(int(std::lround(value * 100.0)), -100, 100);
}

// Takes a string the library allocated with malloc.
QString speechdTakeString(char *text)
{
    QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

constexpr const char *kSpeechdClient = "pelloria";
// How often a starting speech-dispatcher is looked at, and how long it may
// go without using any processor time before it counts as stuck. A busy
// machine slows its start down, sometimes to a minute or more, but never to
// nothing at all.
constexpr int kSpeechdStartPollMs = 1000;
constexpr int kSpeechdStuckMs = 60000;

// One start of speech-dispatcher at a time in this process: a second
// connection waits for the first one's service instead of starting another.
std::mutex &speechdStartMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

bool speechdLocaleExists(const QString &name)
{
    locale_t locale = newlocale(LC_ALL_MASK, name.toLocal8Bit().constData(), locale_t(nullptr));
    if (!locale)
        return false;
    freelocale(locale);
    return true;
}

// The processor time (clock ticks) a process and every process below it have
// used so far; 0 once it is gone.
qint64 speechdTreeTicks(qint64 pid, int depth = 0)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis: state is the 3rd
    // field of the line, utime and stime the 14th and 15th, cutime and
    // cstime the 16th and 17th.
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    qint64 ticks = 0;
    for (int field = 11; field <= 14 && field < fields.size(); ++field)
        ticks += fields.at(field).toLongLong();
    if (depth > 4)
        return ticks;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (const qint64 childPid = child.trimmed().toLongLong(); childPid > 0)
                ticks += speechdTreeTicks(childPid, depth + 1);
        }
    }
    return ticks;
}

bool speechdAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // A zombie not reaped yet has ended.
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// The service that runs for the address's socket, from the pid file it
// keeps beside it; 0 when none runs.
qint64 speechdServicePid(const SPDConnectionAddress &address)
{
    if (address.method != SPD_METHOD_UNIX_SOCKET || !address.unix_socket_name)
        return 0;
    QFile file(QFileInfo(QString::fromLocal8Bit(address.unix_socket_name))
                   .dir()
                   .filePath(QStringLiteral("pid/speech-dispatcher.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    return pid > 0 && speechdAlive(pid) ? pid : 0;
}

// Waits for the service of the address that is still starting, trying open
// every kSpeechdStartPollMs as long as it lives and keeps using processor
// time. nullptr when none runs, it ended, or it stopped making progress.
template<typename Open>
SPDConnection *speechdAwait(const SPDConnectionAddress &address, const Open &open, QString *why)
{
    const qint64 pid = speechdServicePid(address);
    if (pid == 0)
        return nullptr;
    qint64 ticks = -1;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (speechdAlive(pid)) {
        if (SPDConnection *connection = open())
            return connection;
        const qint64 now = speechdTreeTicks(pid);
        if (now != ticks) {
            ticks = now;
            sinceProgress.restart();
        } else if (sinceProgress.elapsed() > kSpeechdStuckMs) {
            *why += QStringLiteral("; speech-dispatcher stopped making progress while it started");
            return nullptr;
        }
        QThread::msleep(kSpeechdStartPollMs);
    }
    return nullptr;
}

// Starts speech-dispatcher for the address, as the library itself would but
// with an environment it can start under. False, with why, when it cannot be
// started from here. Waits while it starts, however long that takes on a
// busy machine, as long as it keeps working at it: one killed half-way
// through loading its synthesisers and started again never comes up.
bool speechdStart(const SPDConnectionAddress &address, QString *why)
{
    QStringList arguments{QStringLiteral("--spawn"), QStringLiteral("--communication-method")};
    if (address.method == SPD_METHOD_UNIX_SOCKET && address.unix_socket_name) {
        arguments << QStringLiteral("unix_socket") << QStringLiteral("--socket-path")
                  << QString::fromLocal8Bit(address.unix_socket_name);
    } else if (address.method == SPD_METHOD_INET_SOCKET && address.inet_socket_host
               && (qstrcmp(address.inet_socket_host, "localhost") == 0
                   || qstrncmp(address.inet_socket_host, "127.", 4) == 0)) {
        arguments << QStringLiteral("inet_socket") << QStringLiteral("--port")
                  << QString::number(address.inet_socket_port);
    } else {
        *why += QStringLiteral("; speech-dispatcher is not on this computer");
        return false;
    }
    QProcess service;
    service.setProcessEnvironment(
        SpeechdVoiceFactory::serviceEnvironment(QProcessEnvironment::systemEnvironment(), &speechdLocaleExists));
    service.setStandardOutputFile(QProcess::nullDevice());
    service.start(qEnvironmentVariable("SPEECHD_CMD", QStringLiteral("speech-dispatcher")), arguments);
    if (!service.waitForStarted()) {
        *why += QStringLiteral("; speech-dispatcher cannot be started: %1").arg(service.errorString());
        return false;
    }
    // With --spawn it returns once the service listens (or another was
    // there first, which is as good).
    qint64 ticks = -1;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (!service.waitForFinished(kSpeechdStartPollMs)) {
        if (service.state() == QProcess::NotRunning)
            break;
        const qint64 now = speechdTreeTicks(service.processId());
        if (now != ticks) {
            ticks = now;
            sinceProgress.restart();
        } else if (sinceProgress.elapsed() > kSpeechdStuckMs) {
            service.kill();
            service.waitForFinished();
            *why += QStringLiteral("; speech-dispatcher stopped making progress while it started");
            return false;
        }
    }
    if (service.exitStatus() != QProcess::NormalExit || service.exitCode() != 0)
        *why += QStringLiteral("; speech-dispatcher: %1")
                    .arg(QString::fromLocal8Bit(service.readAllStandardError()).trimmed());
    return true;
}

// A connection to the session's speech-dispatcher, started when none
// answers. nullptr, with why, when there is none.
SPDConnection *speechdOpen(const char *name, SPDConnectionMode mode, QString *why)
{
    char *error = nullptr;
    SPDConnectionAddress *address = spd_get_default_address(&error);
    if (!address) {
        *why = speechdTakeString(error);
        return nullptr;
    }
    const std::unique_ptr<SPDConnectionAddress, void (*)(SPDConnectionAddress *)> owned(address,
                                                                                        &SPDConnectionAddress__free);
    QString refused;
    const auto open = [&] {
        char *openError = nullptr;
        SPDConnection *opened = spd_open2(kSpeechdClient, name, nullptr, mode, address, 0, &openError);
        refused = speechdTakeString(openError);
        return opened;
    };
    if (SPDConnection *connection = open())
        return connection;
    *why = refused;
    // Another thread of this process may be starting the service already:
    // its start is waited for, and then tried.
    const std::lock_guard starting(speechdStartMutex());
    if (SPDConnection *connection = open())
        return connection;
    // One started earlier (by an earlier try, or by another program) may
    // still be loading its synthesisers: it is waited for, not started again.
    if (SPDConnection *connection = speechdAwait(*address, open, why))
        return connection;
    if (!speechdStart(*address, why))
        return nullptr;
    // On a busy machine the service may still be on its way when the
    // starting command returns.
    if (SPDConnection *connection = open())
        return connection;
    if (SPDConnection *connection = speechdAwait(*address, open, why))
        return connection;
    *why += QStringLiteral("; then: ") + refused;
    return nullptr;
}

// The library writes to the service's socket with plain writes: one to a
// service that has just died would end the process with SIGPIPE. It must
// fail instead (the voice is then made again), so a broken pipe is ignored,
// unless the process set its own handler.
void speechdIgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

// Opens and sets up the voice's connection: its events, SSML and its client
// id. Blocks; throws PlatformError.
std::unique_ptr<SpeechdVoice::Link> speechdConnectOnce()
{
    speechdIgnoreBrokenPipes();
    QString why;
    auto link = std::make_unique<SpeechdVoice::Link>();
    link->connection = speechdOpen("voice", SPD_MODE_THREADED, &why);
    if (!link->connection)
        throw PlatformError(QStringLiteral("no speech-dispatcher: %1").arg(why));
    SPDConnection *connection = link->connection;
    connection->callback_end = &speechdEnded;
    connection->callback_cancel = &speechdCancelled;
    connection->callback_im = &speechdMarked;
    if (spd_set_notification_on(connection, SPD_END) || spd_set_notification_on(connection, SPD_CANCEL)
        || spd_set_notification_on(connection, SPD_INDEX_MARKS))
        throw PlatformError(QStringLiteral("speech-dispatcher refused its events"));
    if (spd_set_data_mode(connection, SPD_DATA_SSML))
        throw PlatformError(QStringLiteral("speech-dispatcher refused SSML"));
    const int client = spd_get_client_id(connection);
    if (client <= 0)
        throw PlatformError(QStringLiteral("speech-dispatcher gave no client id"));
    link->client = size_t(client);
    return link;
}

constexpr int kSpeechdConnectTries = 3;
constexpr int kSpeechdConnectPauseMs = 500;

// A service that has just died leaves its socket listening for a moment in
// the synthesisers it had started: a connection made then opens, and breaks
// at its first question. It is made again, after the service has gone.
std::unique_ptr<SpeechdVoice::Link> speechdConnect()
{
    for (int attempt = 1;; ++attempt) {
        try {
            return speechdConnectOnce();
        } catch (const PlatformError &error) {
            if (attempt >= kSpeechdConnectTries)
                throw;
            qCDebug(lcPlatform).noquote() << "speech-dispatcher connection failed, trying again:" << error.what();
        }
        QThread::msleep(kSpeechdConnectPauseMs);
    }
}

// What a command of the voice's thread reported, handed to the thread that
// asked for it.
struct SpeechdReply
{
    std::mutex mutex;
    QString error;  // empty when it was done
    QPromise<void> done;
};

// Runs command on the voice's thread after everything asked of it before;
// completes on the calling thread once it ran, or throws PlatformError with
// what it reported. The calling thread is handed back at once.
QCoro::Task<> speechdRun(std::shared_ptr<SpeechdVoice::Worker> worker,
                         std::function<QString(SpeechdVoice::Worker &)> command)
{
    auto reply = std::make_shared<SpeechdReply>();
    QFuture<void> done = reply->done.future();
    reply->done.start();
    worker->post([reply, command = std::move(command)](SpeechdVoice::Worker &on, bool closing) {
        QString error;
        if (closing) {
            error = QStringLiteral("the voice was let go of");
        } else {
            try {
                error = command(on);
            } catch (const std::exception &failure) {
                error = QString::fromUtf8(failure.what());
            } catch (...) {
                error = QStringLiteral("unknown error");
            }
        }
        {
            const std::lock_guard lock(reply->mutex);
            reply->error = error;
        }
        reply->done.finish();
    });
    co_await done;
    QString error;
    {
        const std::lock_guard lock(reply->mutex);
        error = reply->error;
    }
    if (!error.isEmpty())
        throw PlatformError(error);
}

// Lets go of a voice's thread nobody took: a connection being made for a
// caller that is gone.
struct SpeechdWorkerRelease
{
    std::shared_ptr<SpeechdVoice::Worker> worker;
    ~SpeechdWorkerRelease()
    {
        if (worker)
            worker->close();
    }
};

}  // namespace

std::shared_ptr<SpeechdVoice::Worker> SpeechdVoice::Worker::start(std::unique_ptr<Link> link)
{
    auto worker = std::make_shared<Worker>();
    worker->link = std::move(link);
    if (worker->link)
        worker->enterRoutes();
    std::thread([worker] {
        pthread_setname_np(pthread_self(), "speechd voice");
        worker->run();
    }).detach();
    return worker;
}

void SpeechdVoice::Worker::run()
{
    for (;;) {
        Item item;
        bool dropping = false;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return closing || !items.empty(); });
            if (items.empty())
                break;
            item = std::move(items.front());
            items.pop_front();
            dropping = closing;
        }
        item(*this, dropping);
    }
    // A voice let go of says nothing more.
    leaveRoutes();
    if (link && message >= 0)
        spd_cancel(link->connection);
    link.reset();
}

void SpeechdVoice::Worker::enterRoutes()
{
    SpeechdRoutes &routes = speechdRoutes();
    const std::lock_guard lock(routes.mutex);
    routes.workers[link->client] = this;
}

void SpeechdVoice::Worker::leaveRoutes()
{
    if (!link)
        return;
    SpeechdRoutes &routes = speechdRoutes();
    const std::lock_guard lock(routes.mutex);
    // A service started again numbers its clients anew: the id may be
    // another voice's by now.
    const auto found = routes.workers.find(link->client);
    if (found != routes.workers.end() && found->second == this)
        routes.workers.erase(found);
}

void SpeechdVoice::Worker::handle(Event event, size_t eventMessage, const QByteArray &mark)
{
    // Events of a message stopped or replaced meanwhile are late.
    if (message < 0 || qint64(eventMessage) != message)
        return;
    switch (event) {
    case Event::mark: {
        bool ok = false;
        const int offset = mark.toInt(&ok);
        if (ok && offset > lastMark) {
            report(Event::mark, messageLine, lastMark, offset);
            lastMark = offset;
        }
        break;
    }
    case Event::end:
    case Event::cancel:
        message = -1;
        report(event, messageLine);
        break;
    }
}

void SpeechdVoice::Worker::report(Event event, quint64 line, int from, int to)
{
    // Posted under the lock: the voice lets go of this worker under the same
    // lock before it goes, and its posted events go with it.
    const std::lock_guard lock(mutex);
    if (SpeechdVoice *target = voice) {
        QMetaObject::invokeMethod(
            target, [target, event, line, from, to] { target->onEvent(event, line, from, to); }, Qt::QueuedConnection);
    }
}

SpeechdVoice::SpeechdVoice(std::shared_ptr<Worker> worker, QObject *parent)
    : TextToSpeechVoice(parent)
    , m_worker(std::move(worker))
{
    const std::lock_guard lock(m_worker->mutex);
    m_worker->voice = this;
}

SpeechdVoice::~SpeechdVoice()
{
    m_worker->close();
}

void SpeechdVoice::route(size_t client, Event event, size_t message, const char *mark) noexcept
{
    // The library ends its thread with pthread_cancel at any of its
    // cancellation points; none may fall inside the hand-over.
    int cancelState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    try {
        const QByteArray name = mark ? QByteArray(mark) : QByteArray();
        SpeechdRoutes &routes = speechdRoutes();
        // Held while posting: the worker leaves the routes under the same
        // lock before it closes the connection.
        const std::lock_guard lock(routes.mutex);
        const auto found = routes.workers.find(client);
        if (found != routes.workers.end()) {
            found->second->post([event, message, name](Worker &worker, bool closing) {
                if (!closing)
                    worker.handle(event, message, name);
            });
        }
    } catch (...) {
        // Out of memory: the event is lost, the safety time ends the line.
    }
    pthread_setcancelstate(cancelState, nullptr);
}

void SpeechdVoice::onEvent(Event event, quint64 line, int from, int to)
{
    // Events of a line replaced meanwhile are late.
    if (line != m_line)
        return;
    switch (event) {
    case Event::mark:
        emit progress(from, to);
        break;
    case Event::end:
        emit finished();
        break;
    case Event::cancel:
        emit cancelled();
        break;
    }
}

QCoro::Task<> SpeechdVoice::setLanguage(QString language)
{
    // The synthesiser chooses its voice for the language: espeak-ng's for
    // "zh" is Mandarin ("cmn", ahead of Cantonese). Asking it for the list
    // of its voices instead would send thirteen thousand lines, which takes
    // half a minute on a busy machine.
    const QString primary = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    const QString refused = QStringLiteral("speech-dispatcher refused the language %1").arg(language);
    if (primary.isEmpty())
        throw PlatformError(refused);
    auto running = speechdRun(m_worker, [name = primary.toUtf8(), refused](Worker &worker) {
        return spd_set_language(worker.link->connection, name.constData()) ? refused : QString();
    });
    co_await std::move(running);
}

QCoro::Task<> SpeechdVoice::setSpeechRate(double rate)
{
    // 0..1 with 0.5 normal.
    auto running = speechdRun(m_worker, [rate](Worker &worker) {
        return spd_set_voice_rate(worker.link->connection, speechdScale((rate - 0.5) * 2.0))
                   ? QStringLiteral("speech-dispatcher refused the rate %1").arg(rate)
                   : QString();
    });
    co_await std::move(running);
}

QCoro::Task<> SpeechdVoice::setPitch(double pitch)
{
    // 0.5..2 with 1 normal.
    auto running = speechdRun(m_worker, [pitch](Worker &worker) {
        return spd_set_voice_pitch(worker.link->connection, speechdScale(pitch - 1.0))
                   ? QStringLiteral("speech-dispatcher refused the pitch %1").arg(pitch)
                   : QString();
    });
    co_await std::move(running);
}

QCoro::Task<> SpeechdVoice::setVolume(double volume)
{
    // 0..1.
    auto running = speechdRun(m_worker, [volume](Worker &worker) {
        return spd_set_volume(worker.link->connection, speechdScale(std::clamp(volume, 0.0, 1.0) * 2.0 - 1.0))
                   ? QStringLiteral("speech-dispatcher refused the volume %1").arg(volume)
                   : QString();
    });
    co_await std::move(running);
}

QCoro::Task<> SpeechdVoice::speak(QString text)
{
    const quint64 line = ++m_requests;
    m_line = line;
    m_worker->newestRequest.store(line);
    auto running = speechdRun(m_worker, [line, ssml = markedSsml(text).toUtf8()](Worker &worker) {
        // A newer line or a stop was asked for while this one waited.
        if (line < worker.newestRequest.load())
            return QString();
        // Its events are handled on this thread after the call returns, when
        // the message's number is known.
        const int message = spd_say(worker.link->connection, SPD_TEXT, ssml.constData());
        if (message < 0)
            return QStringLiteral("speech-dispatcher refused the text");
        worker.message = message;
        worker.messageLine = line;
        worker.lastMark = 0;
        return QString();
    });
    co_await std::move(running);
}

QCoro::Task<> SpeechdVoice::stop()
{
    m_worker->newestRequest.store(++m_requests);
    // The message's cancel event reports the end.
    auto running = speechdRun(m_worker, [](Worker &worker) {
        return worker.message >= 0 && spd_cancel(worker.link->connection)
                   ? QStringLiteral("speech-dispatcher did not stop")
                   : QString();
    });
    co_await std::move(running);
}

QString SpeechdVoice::markedSsml(const QString &text)
{
    QString ssml = QStringLiteral("<speak>");
    ssml.reserve(text.size() * 24 + 16);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    qsizetype from = 0;
    const auto append = [&ssml, &text](qsizetype start, qsizetype end) {
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('&'))
                ssml += QLatin1String("&amp;");
            else if (c == QLatin1Char('<'))
                ssml += QLatin1String("&lt;");
            else if (c == QLatin1Char('>'))
                ssml += QLatin1String("&gt;");
            else if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                ssml += QLatin1Char(' ');  // not allowed in XML
            else
                ssml += c;
        }
    };
    for (qsizetype at = words.toNextBoundary(); at > 0 && at < text.size(); at = words.toNextBoundary()) {
        append(from, at);
        ssml += QStringLiteral("<mark name=\"%1\"/>").arg(at);
        from = at;
    }
    append(from, text.size());
    ssml += QLatin1String("</speak>");
    return ssml;
}

std::unique_ptr<TextToSpeechVoice> SpeechdVoiceFactory::create()
{
    return std::make_unique<SpeechdVoice>(SpeechdVoice::Worker::start(speechdConnect()));
}

bool SpeechdVoiceFactory::making()
{
    return speechdVoicesInTheMaking.load() > 0;
}

QCoro::Task<std::unique_ptr<TextToSpeechVoice>> SpeechdVoiceFactory::make()
{
    // The connection is made on the voice's own thread, and used there only.
    SpeechdWorkerRelease made{SpeechdVoice::Worker::start(nullptr)};
    // Counted until the command is done with on the voice's thread, made or dropped.
    struct Making
    {
        Making() { ++speechdVoicesInTheMaking; }
        Making(const Making &) = delete;
        Making &operator=(const Making &) = delete;
        ~Making() { --speechdVoicesInTheMaking; }
    };
    auto running = speechdRun(made.worker, [making = std::make_shared<Making>()](SpeechdVoice::Worker &worker) {
        worker.link = speechdConnect();
        worker.enterRoutes();
        return QString();
    });
    co_await std::move(running);
    // Made here: its events are handed to this thread.
    co_return std::make_unique<SpeechdVoice>(std::exchange(made.worker, nullptr));
}

QProcessEnvironment SpeechdVoiceFactory::serviceEnvironment(QProcessEnvironment environment,
                                                            const std::function<bool(const QString &)> &localeExists)
{
    static const char *const kLocaleVariables[] = {
        "LC_ALL",   "LC_CTYPE", "LC_NUMERIC", "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",       "LC_MESSAGES",
        "LC_PAPER", "LC_NAME",  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG"};
    for (const char *name : kLocaleVariables) {
        const QString variable = QString::fromLatin1(name);
        const QString value = environment.value(variable);
        if (value.isEmpty() || localeExists(value))
            continue;
        if (variable == QLatin1String("LANG"))
            environment.insert(variable, QStringLiteral("C.UTF-8"));
        else
            environment.remove(variable);
    }
    return environment;
}
