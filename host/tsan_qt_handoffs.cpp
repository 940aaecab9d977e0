// ThreadSanitizer builds only (PELLORIA_SANITIZE=thread): tells the sanitizer
// about the hand-offs between threads that Qt orders for us. Debian's Qt is not
// built with the sanitizer, and its event queues, thread pool queue and future
// states are ordered by locks inside libQt6Core that it cannot see: "written
// on one thread, posted or started through Qt, read on the other" would be
// reported although Qt orders it.
//
// The Qt functions through which our code hands work to another thread are
// defined here again (the executable is linked with its symbols exported, so
// these come before libQt6Core's) and forward to Qt's own. Each releases a
// key before the hand-off; the other side acquires it before it runs what was
// handed over:
// - an event or queued call to an object: the key of the object's thread,
//   acquired by that thread before it delivers any event (Qt's event filter
//   callback), as Qt's own per-thread queue lock orders it;
// - a queued signal (receivers unknown here): one key for all signals,
//   acquired before a queued call is delivered;
// - a future's end: one key for all futures, acquired before a future's
//   notification (QFutureWatcher) is delivered;
// - a pool task: the pool queue's key, acquired by every task as it starts
//   (Qt's queue lock orders every start before every later take from it);
// - a thread's end: released as the thread finishes, acquired by a wait()
//   that saw it end;
// - a wait condition: woken (release) and waking (acquire) on the condition,
//   and, for a wait of our code, the mutex it waits with unlocked and locked
//   again as Qt does inside wait(), where the sanitizer would otherwise think
//   it held all along.
// Nothing here changes what Qt does, but for one thing at the end: a child
// process Qt starts is made with fork() in this build.
#include <QCoreApplication>
#include <QEvent>
#include <QFutureInterfaceBase>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>
#include <link.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace {

char g_tsanQueuedSignals;
char g_tsanFutures;
char g_tsanPoolQueue;

// The definition of `name` in a library loaded with its own scope (a plugin
// and what it brought along, loaded with RTLD_LOCAL): RTLD_NEXT looks in the
// global scope only, but such a library's calls to its own exported functions
// still come here first. The first loaded library that defines it but for the
// executable itself.
struct TsanLocalSearch
{
    const char *name;
    void *found;
};

int tsanSearchLoaded(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<TsanLocalSearch *>(data);
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;  // the executable
    void *library = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return 0;
    search->found = dlsym(library, search->name);
    dlclose(library);
    return search->found ? 1 : 0;
}

template<typename Function>
Function tsanRealQt(const char *mangled)
{
    void *real = dlsym(RTLD_NEXT, mangled);
    if (!real) {
        TsanLocalSearch search{mangled, nullptr};
        dl_iterate_phdr(&tsanSearchLoaded, &search);
        real = search.found;
    }
    if (!real) {
        std::fprintf(stderr, "tsan_qt_handoffs: %s not found in Qt\n", mangled);
        std::abort();
    }
    return reinterpret_cast<Function>(real);
}

void *tsanThreadKey(const QObject *object)
{
    return object ? static_cast<void *>(object->thread()) : nullptr;
}

bool tsanBeforeEvent(void **data)
{
    __tsan_acquire(QThread::currentThread());
    if (const auto *event = static_cast<const QEvent *>(data[1])) {
        if (event->type() == QEvent::MetaCall)
            __tsan_acquire(&g_tsanQueuedSignals);
        else if (event->type() == QEvent::FutureCallOut)
            __tsan_acquire(&g_tsanFutures);
    }
    return false;  // Qt delivers the event as always
}

// Registered as the program loads, before any event is delivered.
[[maybe_unused]] const bool g_tsanRegistered = QInternal::registerCallback(QInternal::EventNotifyCallback,
                                                                           &tsanBeforeEvent);

// A function handed to another thread's object: the calling thread and the
// event that carries it each hold a reference to it, counted inside Qt out of
// the sanitizer's sight, and whichever lets go last destroys it: the caller
// after the call when the event went first (always so for a blocking call).
// Handed over in this wrapper, whose call releases a key after it ran and
// whose destruction acquires it first, the call is ordered before the function
// goes on either thread.
class TsanHandedSlot : public QtPrivate::QSlotObjectBase
{
public:
    explicit TsanHandedSlot(QtPrivate::QSlotObjectBase *inner)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
    {}

private:
    static void impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret)
    {
        auto *handed = static_cast<TsanHandedSlot *>(self);
        switch (which) {
        case Call:
            handed->m_inner->call(receiver, args);
            __tsan_release(handed);
            break;
        case Compare:
            *ret = handed->m_inner->compare(args);
            break;
        case Destroy:
            __tsan_acquire(handed);
            handed->m_inner->destroyIfLastRef();
            delete handed;
            break;
        default:
            break;
        }
    }

    QSlotObjectBase *m_inner;
};

}  // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    using Real = bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *);
    static const Real real = tsanRealQt<Real>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    void *key = tsanThreadKey(object);
    if (!slot || !object || type == Qt::DirectConnection) {
        if (key)
            __tsan_release(key);
        return real(object, slot, type, ret);
    }
    // Qt takes over the reference passed to it, the handed wrapper's here.
    auto *handed = new TsanHandedSlot(slot);
    handed->ref();  // ours, let go of below: a blocking call's result is read after the call ran
    if (key)
        __tsan_release(key);
    const bool invoked = real(object, handed, type, ret);
    __tsan_acquire(handed);
    handed->destroyIfLastRef();
    return invoked;
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    using Real = void (*)(QObject *, QEvent *, int);
    static const Real real = tsanRealQt<Real>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (void *key = tsanThreadKey(receiver))
        __tsan_release(key);
    real(receiver, event, priority);
}

void QObject::deleteLater()
{
    using Real = void (*)(QObject *);
    static const Real real = tsanRealQt<Real>("_ZN7QObject11deleteLaterEv");
    if (void *key = tsanThreadKey(this))
        __tsan_release(key);
    real(this);
}

void QMetaObject::activate(QObject *sender, const QMetaObject *meta, int localSignalIndex, void **argv)
{
    using Real = void (*)(QObject *, const QMetaObject *, int, void **);
    static const Real real = tsanRealQt<Real>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_tsanQueuedSignals);
    real(sender, meta, localSignalIndex, argv);
}

bool QFutureInterfaceBase::isFinished() const
{
    using Real = bool (*)(const QFutureInterfaceBase *);
    static const Real real = tsanRealQt<Real>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(this);
    if (finished)
        __tsan_acquire(&g_tsanFutures);
    return finished;
}

bool QFutureInterfaceBase::queryState(State state) const
{
    using Real = bool (*)(const QFutureInterfaceBase *, State);
    static const Real real = tsanRealQt<Real>("_ZNK20QFutureInterfaceBase10queryStateENS_5StateE");
    const bool in = real(this, state);
    __tsan_acquire(&g_tsanFutures);
    return in;
}

void QFutureInterfaceBase::waitForFinished()
{
    using Real = void (*)(QFutureInterfaceBase *);
    static const Real real = tsanRealQt<Real>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    __tsan_acquire(&g_tsanFutures);
}

void QFutureInterfaceBase::reportFinished()
{
    using Real = void (*)(QFutureInterfaceBase *);
    static const Real real = tsanRealQt<Real>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(&g_tsanFutures);
    real(this);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using Real = void (*)(QThreadPool *, std::function<void()>, int);
    static const Real real = tsanRealQt<Real>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> task = [functionToRun = std::move(functionToRun)] {
        __tsan_acquire(&g_tsanPoolQueue);
        functionToRun();
    };
    __tsan_release(&g_tsanPoolQueue);
    real(this, std::move(task), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    using Real = bool (*)(QThreadPool *, std::function<void()>);
    static const Real real = tsanRealQt<Real>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    std::function<void()> task = [functionToRun = std::move(functionToRun)] {
        __tsan_acquire(&g_tsanPoolQueue);
        functionToRun();
    };
    __tsan_release(&g_tsanPoolQueue);
    return real(this, std::move(task));
}

void QThreadPool::start(QRunnable *runnable, int priority)
{
    using Real = void (*)(QThreadPool *, QRunnable *, int);
    static const Real real = tsanRealQt<Real>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable) {
        real(this, runnable, priority);
        return;
    }
    // Run as Qt would: the runnable's own autoDelete decides whether it goes.
    QRunnable *wrapped = QRunnable::create([runnable] {
        __tsan_acquire(&g_tsanPoolQueue);
        const bool autoDelete = runnable->autoDelete();
        runnable->run();
        if (autoDelete)
            delete runnable;
    });
    __tsan_release(&g_tsanPoolQueue);
    real(this, wrapped, priority);
}

// A thread's end: everything the thread did is ordered before a wait() on it
// that saw it end (Qt orders it with a wait condition of its own). The thread
// releases a key of its QThread object as it finishes (finished() is emitted
// on it, after run()), and wait() acquires it.
namespace {
void *tsanThreadEndKey(QThread *thread)
{
    return reinterpret_cast<char *>(thread) + 1;
}
}  // namespace

void QThread::start(Priority priority)
{
    using Real = void (*)(QThread *, Priority);
    static const Real real = tsanRealQt<Real>("_ZN7QThread5startENS_8PriorityE");
    // Run on the ending thread; the release on the key of the QThread
    // object's own thread orders this call before that thread lets go of
    // the object (and of this connection with it) from its event loop.
    QObject::connect(
        this, &QThread::finished, this,
        [this] {
            // Both keys before either release: what the call reads is ordered too.
            void *end = tsanThreadEndKey(this);
            void *owner = tsanThreadKey(this);
            if (owner)
                __tsan_release(owner);
            __tsan_release(end);
        },
        Qt::DirectConnection);
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Real = bool (*)(QThread *, QDeadlineTimer);
    static const Real real = tsanRealQt<Real>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(tsanThreadEndKey(this));
    return ended;
}

// The mutex a wait is called with was locked by its caller. Code built with
// the sanitizer (ours) locks a QMutex through Qt's inline functions, which tell
// the sanitizer; Qt's own libraries lock theirs out of its sight, and waits
// inside them come here too (the QtDBus and xcb threads). Only a wait called
// from code built with the sanitizer says that the mutex is let go of and
// taken again: for the others the sanitizer never saw it held.
namespace {
bool tsanInstrumentedModule(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fbase)
        return false;
    Dl_info own{};
    if (dladdr(reinterpret_cast<const void *>(&tsanInstrumentedModule), &own) && own.dli_fbase == info.dli_fbase)
        return true;  // this executable
    if (!info.dli_fname)
        return false;
    // A library built with the sanitizer needs its runtime: the runtime's
    // entry hook is found from the library's own scope.
    void *library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    const bool instrumented = dlsym(library, "__tsan_func_entry") != nullptr;
    dlclose(library);
    return instrumented;
}

// Per thread, the last few callers asked about (a plain array: nothing to
// destroy as the thread ends, and no lock that would order threads).
struct TsanCallerAnswer
{
    const void *caller;
    bool instrumented;
};
thread_local TsanCallerAnswer t_tsanCallers[8];
thread_local unsigned t_tsanCallersNext;

bool tsanCalledFromInstrumented(const void *caller)
{
    for (const TsanCallerAnswer &answer : t_tsanCallers) {
        if (answer.caller == caller)
            return answer.instrumented;
    }
    const bool instrumented = tsanInstrumentedModule(caller);
    t_tsanCallers[t_tsanCallersNext++ % std::size(t_tsanCallers)] = {caller, instrumented};
    return instrumented;
}

void tsanMutexReleased(QMutex *mutex, bool seen)
{
    if (!seen)
        return;
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void tsanMutexTaken(QMutex *mutex, bool seen)
{
    if (!seen)
        return;
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}
}  // namespace

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    using Real = bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer);
    static const Real real = tsanRealQt<Real>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    const bool seen = tsanCalledFromInstrumented(__builtin_return_address(0));
    tsanMutexReleased(lockedMutex, seen);
    const bool woken = real(this, lockedMutex, deadline);
    tsanMutexTaken(lockedMutex, seen);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    using Real = bool (*)(QWaitCondition *, QMutex *, unsigned long);
    static const Real real = tsanRealQt<Real>("_ZN14QWaitCondition4waitEP6QMutexm");
    const bool seen = tsanCalledFromInstrumented(__builtin_return_address(0));
    tsanMutexReleased(lockedMutex, seen);
    const bool woken = real(this, lockedMutex, time);
    tsanMutexTaken(lockedMutex, seen);
    __tsan_acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    using Real = void (*)(QWaitCondition *);
    static const Real real = tsanRealQt<Real>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    using Real = void (*)(QWaitCondition *);
    static const Real real = tsanRealQt<Real>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    real(this);
}

// The sound server's client library. Its threaded main loop runs every
// callback (a stream's state, a read, an underflow) on its own thread with the
// loop's lock held, and the thread that sets a stream up or takes it down holds
// the same lock: Qt's sinks and sources (which call our stream's atEnd() there)
// and our input route watch. That lock and the library's others are its
// pa_mutex and pa_cond, whose calls to the C library are left out by the
// suppressions, unseen. The library calls them through its own exported
// functions, defined here again as above: each lock and unlock is told to the
// sanitizer as an acquire and a release on the mutex.
// A wait is the one place where the C library's call is seen: the library's
// wait ends in a tail call, so the wait returns here, outside the library, and
// the sanitizer unlocks and locks the mutex itself. Around it the mutex is
// told as held, as it is, and let go of again after, so that both ways (seen
// or not) agree; the acquire and release around it order the wait either way.
// Nothing else changes.
extern "C" {
struct pa_mutex;
struct pa_cond;

void pa_mutex_lock(pa_mutex *mutex)
{
    using Real = void (*)(pa_mutex *);
    static const Real real = tsanRealQt<Real>("pa_mutex_lock");
    real(mutex);
    __tsan_acquire(mutex);
}

bool pa_mutex_try_lock(pa_mutex *mutex)
{
    using Real = bool (*)(pa_mutex *);
    static const Real real = tsanRealQt<Real>("pa_mutex_try_lock");
    const bool taken = real(mutex);
    if (taken)
        __tsan_acquire(mutex);
    return taken;
}

void pa_mutex_unlock(pa_mutex *mutex)
{
    using Real = void (*)(pa_mutex *);
    static const Real real = tsanRealQt<Real>("pa_mutex_unlock");
    __tsan_release(mutex);
    real(mutex);
}

int pa_cond_wait(pa_cond *condition, pa_mutex *mutex)
{
    using Real = int (*)(pa_cond *, pa_mutex *);
    static const Real real = tsanRealQt<Real>("pa_cond_wait");
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
    __tsan_release(mutex);
    const int result = real(condition, mutex);
    __tsan_acquire(mutex);
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    return result;
}
}

// A child process started by Qt (QProcess: the speech service, the tests' sound
// server commands) is made with clone() sharing the parent's memory until it
// runs the program (vfork semantics). The child then runs on the parent
// thread's sanitizer state, which the sanitizer does not expect: that thread's
// accesses before the start are no longer ordered before its hand-offs after
// it, and every hand-off of memory it touched is reported. Here such a child is
// made with fork() instead, which the sanitizer knows, with the same result for
// the caller: the child runs the same function and ends with its result, and a
// process descriptor asked for is opened on it. Other clone() calls go on as
// asked.
extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    constexpr int kVforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & kVforkLike) != kVforkLike || (flags & CLONE_THREAD)) {
        using Real = int (*)(int (*)(void *), void *, int, void *, ...);
        static const Real real = tsanRealQt<Real>("clone");
        return real(function, stack, flags, argument, parentTid, tls, childTid);
    }
    const pid_t child = fork();
    if (child == 0)
        _exit(function(argument));
    if (child < 0)
        return -1;
    if (flags & CLONE_PIDFD) {
        const int descriptor = int(syscall(SYS_pidfd_open, child, 0));
        if (descriptor < 0) {
            const int error = errno;
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            errno = error;
            return -1;
        }
        *reinterpret_cast<int *>(parentTid) = descriptor;
    }
    return child;
}
