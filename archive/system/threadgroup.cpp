#include "system/threadgroup.h"

#include <exception>
#include <memory>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#define KORVO_POSIX_THREADS 1
#include <pthread.h>
#else
#include <thread>
#endif

struct ThreadGroup::Thread {
    std::function<void(int)> body;
    int index = 0;
#if defined(KORVO_POSIX_THREADS)
    pthread_t handle{};
#else
    std::thread handle;
#endif
};

namespace {
#if defined(KORVO_POSIX_THREADS)
void *runThread(void *arg)
{
    auto *t = static_cast<ThreadGroup::Thread *>(arg);
    t->body(t->index);
    return nullptr;
}
#endif
} // namespace

int ThreadGroup::start(int count, const std::function<void(int)> &body)
{
    int started = 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Thread> t(new (std::nothrow) Thread);
        if (!t)
            break;
        try {
            t->body = body;
            m_threads.reserve(m_threads.size() + 1);
        } catch (const std::exception &) {
            break;
        }
        t->index = i;
#if defined(KORVO_POSIX_THREADS)
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            break;
        pthread_attr_setstacksize(&attr, kStageStackSize);
        const int r = pthread_create(&t->handle, &attr, runThread, t.get());
        pthread_attr_destroy(&attr);
        if (r != 0)
            break; // no more threads (or no memory for their stacks)
#else
        try {
            Thread *raw = t.get();
            t->handle = std::thread([raw] { raw->body(raw->index); });
        } catch (const std::exception &) {
            break;
        }
#endif
        m_threads.push_back(t.release());
        ++started;
    }
    return started;
}

void ThreadGroup::join()
{
    for (Thread *t : m_threads) {
#if defined(KORVO_POSIX_THREADS)
        pthread_join(t->handle, nullptr);
#else
        t->handle.join();
#endif
        delete t;
    }
    m_threads.clear();
}
