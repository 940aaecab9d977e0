#pragma once

// Work handed from one thread to another through Qt (a thread pool's queue,
// a queued call) is ordered by Qt's own locks. A ThreadSanitizer build of
// this program runs beside a Qt built without it, which cannot tell the
// sanitizer so; these two calls say it where our code hands work over:
// handOver(key) on the giving thread before Qt takes the work, takeOver(key)
// first thing on the thread that runs it, before the work reads anything it
// was given (its captures included: the key is a fixed address, never one
// the work carries). Outside a ThreadSanitizer build they cost nothing.

#if defined(__SANITIZE_THREAD__)
#define PELLORIA_SANITIZE_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELLORIA_SANITIZE_THREAD 1
#endif
#endif

#if defined(PELLORIA_SANITIZE_THREAD)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace SanitizerHandoff {

// The key of work started on a thread pool.
inline const char threadPool = 0;

inline void handOver([[maybe_unused]] const void *key)
{
#if defined(PELLORIA_SANITIZE_THREAD)
    __tsan_release(const_cast<void *>(key));
#endif
}

inline void takeOver([[maybe_unused]] const void *key)
{
#if defined(PELLORIA_SANITIZE_THREAD)
    __tsan_acquire(const_cast<void *>(key));
#endif
}

}  // namespace SanitizerHandoff

#undef PELLORIA_SANITIZE_THREAD
