#include "platform/freed_memory.h"

#include "base/background_pool.h"

#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// One release at a time: a call while one runs is dropped (the next screen
// that goes asks again).
std::atomic<bool> freedMemoryReleasing{false};

}  // namespace

void FreedMemory::release()
{
#if defined(__GLIBC__)
    if (freedMemoryReleasing.exchange(true))
        return;
    BackgroundPool::instance()->start([] {
        ::malloc_trim(0);
        freedMemoryReleasing = false;
    });
#endif
}
