#include "system/interruption.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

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
    // The next one, of either kind that is caught, has its default effect.
#if defined(SA_RESETHAND)
    for (const int other : {SIGINT, SIGTERM}) {
        struct sigaction old = {};
        if (sigaction(other, nullptr, &old) == 0 && old.sa_handler == recordSignal)
            setAction(other, SIG_DFL);
    }
#else
    std::signal(signal, SIG_DFL);
#endif
}

} // namespace

void catchInterruptions()
{
    // A signal that was ignored when the program started (nohup, a job the
    // shell started in the background) stays ignored, as the shell meant.
#if defined(SA_RESETHAND)
    g_mainThread = pthread_self();
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            setAction(signal, recordSignal);
    }
#else
    for (const int signal : {SIGINT, SIGTERM}) {
        if (std::signal(signal, recordSignal) == SIG_IGN)
            std::signal(signal, SIG_IGN);
    }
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
