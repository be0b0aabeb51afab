// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CountingAllocator.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

// glibc's own allocator entry points, called directly, so the replacements below do not look them
// up at run time.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Per thread, so only the thread that called start counts, and other threads' allocations and
// locks are never added.
thread_local bool countingThisThread = false;
thread_local int allocations = 0;
thread_local int locks = 0;

void noteAllocation()
{
    if (countingThisThread)
        ++allocations;
}

void noteLock()
{
    if (countingThisThread)
        ++locks;
}

// RTLD_NEXT finds the next definition after this library, the real pthread function that these
// wrappers hide.
template <typename Function>
Function realFunction (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);
// Looked up before main, so no lookup happens while counting.
const MutexFunction realMutexLock = realFunction<MutexFunction> ("pthread_mutex_lock");
const MutexFunction realMutexTryLock = realFunction<MutexFunction> ("pthread_mutex_trylock");
const RwLockFunction realReadLock = realFunction<RwLockFunction> ("pthread_rwlock_rdlock");
const RwLockFunction realWriteLock = realFunction<RwLockFunction> ("pthread_rwlock_wrlock");
} // namespace

// Visible to the dynamic linker, so that plug-ins loaded with dlopen call these too.
#pragma GCC visibility push(default)
extern "C"
{
// Each replacement counts the call while counting is on for the calling thread, then forwards it
// to glibc.
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}
void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
void free (void* pointer)
{
    // Freeing null is a no-op and is not counted; every other free counts as an allocation event.
    if (pointer != nullptr)
        noteAllocation();
    __libc_free (pointer);
}
// Every lock attempt is counted, trylock included, whether or not it succeeds; unlocking is not
// wrapped.
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock();
    return realMutexLock (mutex);
}
int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    noteLock();
    return realMutexTryLock (mutex);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    noteLock();
    return realReadLock (lock);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    noteLock();
    return realWriteLock (lock);
}
}

// Goes through the replaced malloc so C++ allocations are counted too; a zero-size request asks
// for one byte, so a distinct pointer comes back.
void* operator new (size_t size)
{
    if (void* pointer = malloc (size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}
void* operator new[] (size_t size) { return operator new (size); }
void operator delete (void* pointer) noexcept { free (pointer); }
void operator delete[] (void* pointer) noexcept { free (pointer); }
void operator delete (void* pointer, size_t) noexcept { free (pointer); }
void operator delete[] (void* pointer, size_t) noexcept { free (pointer); }
#pragma GCC visibility pop

namespace counting
{
// Resets both counters and starts counting on the calling thread; stop must be called on the same
// thread to read them.
void start()
{
    allocations = locks = 0;
    countingThisThread = true;
}

// Turns counting off before reading, so building the result adds nothing to the counts.
Counts stop()
{
    countingThisThread = false;
    return { allocations, locks };
}
} // namespace counting
