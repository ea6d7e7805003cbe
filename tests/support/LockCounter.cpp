#include "LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
// Constant-initialised thread-locals: touching them takes no lock and allocates nothing.
thread_local int activeScopes = 0;
thread_local int64_t locks = 0;

void note() noexcept
{
    if (activeScopes > 0)
        ++locks;
}

// The next definition in lookup order: the sanitizer's interceptor when there is one,
// else libc's. Resolved without a function-local static, whose guard could lock.
template <typename Fn>
Fn next (std::atomic<void*>& cache, const char* name) noexcept
{
    void* f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = dlsym (RTLD_NEXT, name);
        cache.store (f, std::memory_order_release);
    }
    return reinterpret_cast<Fn> (f);
}

std::atomic<void*> mutexLock, mutexTryLock, readLock, writeLock;
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        note();
        return next<int (*) (pthread_mutex_t*)> (mutexLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        note();
        return next<int (*) (pthread_mutex_t*)> (mutexTryLock, "pthread_mutex_trylock") (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        note();
        return next<int (*) (pthread_rwlock_t*)> (readLock, "pthread_rwlock_rdlock") (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        note();
        return next<int (*) (pthread_rwlock_t*)> (writeLock, "pthread_rwlock_wrlock") (l);
    }
}

namespace ox::test
{
LockCounter::LockCounter() noexcept
{
    ++activeScopes;
    start = locks;
}

LockCounter::~LockCounter()
{
    --activeScopes;
}

int64_t LockCounter::count() const noexcept
{
    return locks - start;
}
} // namespace ox::test
