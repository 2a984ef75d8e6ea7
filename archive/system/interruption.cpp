#include "system/interruption.h"

#include <atomic>
#include <csignal>

#if defined(SA_RESETHAND)
#include <pthread.h>
#endif

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

#if defined(SA_RESETHAND)
pthread_t g_mainThread;

void setAction(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe (or a read of an idle
    // one) returns, so that the caller can see the request instead of
    // waiting for the other end forever.
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}
#endif

extern "C" void recordSignal(int signal)
{
#if defined(SA_RESETHAND)
    // A blocked call of the main thread returns only when the signal is
    // handled there; the system may have picked any thread for it.
    if (!pthread_equal(pthread_self(), g_mainThread)) {
        pthread_kill(g_mainThread, signal);
        return;
    }
#endif
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    // The next one, of either kind, has its default effect.
#if defined(SA_RESETHAND)
    setAction(SIGINT, SIG_DFL);
    setAction(SIGTERM, SIG_DFL);
#else
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
}

} // namespace

void catchInterruptions()
{
#if defined(SA_RESETHAND)
    g_mainThread = pthread_self();
    setAction(SIGINT, recordSignal);
    setAction(SIGTERM, recordSignal);
#else
    std::signal(SIGINT, recordSignal);
    std::signal(SIGTERM, recordSignal);
#endif
}

int interruptionSignal()
{
    return g_signal.load();
}

bool interrupted()
{
    return g_signal.load() != 0;
}
