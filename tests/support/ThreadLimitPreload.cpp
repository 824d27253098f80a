// Preloaded into a program under test (LD_PRELOAD), lets it start only PELLACORE_TEST_THREADS
// threads; every later pthread_create fails with EAGAIN, as it does when a limit on processes is
// reached. Without the variable every thread starts.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {
using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

long ThreadsAllowed()
{
    const char* value = std::getenv("PELLACORE_TEST_THREADS");
    return value ? std::atol(value) : -1;
}
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    static const auto next = reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
    static const bool limited = ThreadsAllowed() >= 0;
    static std::atomic<long> left{ThreadsAllowed()};
    if (limited && left.fetch_sub(1) <= 0) return EAGAIN;
    return next(thread, attributes, start, argument);
}
