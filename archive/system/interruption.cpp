#include "system/interruption.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#if defined(SA_RESETHAND)
#include <pthread.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

// The signals that ask the program to stop: Ctrl-C, a request to
// terminate, and the loss of the terminal (POSIX only).
constexpr int kStopSignals[] = {SIGINT, SIGTERM,
#if defined(SIGHUP)
                                SIGHUP
#endif
};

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

#if defined(__linux__) && defined(SIGEV_THREAD_ID)
// After a stop was asked for, the main thread is woken every tenth of a
// second by a signal of its own: a blocking call it entered just after the
// request (a write to a full pipe, between its look at interrupted() and
// the call) then returns too, instead of waiting on the other end forever.
constexpr int kWakeSignal = SIGURG; // ignored by default; nothing else here uses it
timer_t g_wakeTimer;
bool g_wakeTimerMade = false;

extern "C" void wokenUp(int) {}

void prepareWakeUps()
{
    struct sigaction action = {};
    action.sa_handler = wokenUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the blocked call returns
    if (sigaction(kWakeSignal, &action, nullptr) != 0)
        return;
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kWakeSignal;
    const pid_t self = pid_t(::syscall(SYS_gettid));
#if defined(sigev_notify_thread_id)
    event.sigev_notify_thread_id = self;
#else
    event._sigev_un._tid = self; // older C libraries name the field only
#endif
    g_wakeTimerMade = timer_create(CLOCK_MONOTONIC, &event, &g_wakeTimer) == 0;
}

// Safe in a signal handler (timer_settime is).
void startWakeUps()
{
    if (!g_wakeTimerMade)
        return;
    struct itimerspec every = {};
    every.it_value.tv_nsec = 100000000;
    every.it_interval.tv_nsec = 100000000;
    timer_settime(g_wakeTimer, 0, &every, nullptr);
}
#else
void prepareWakeUps() {}
void startWakeUps() {}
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
    if (g_signal.compare_exchange_strong(none, signal))
        startWakeUps();
    // The next one, of any kind that is caught, has its default effect.
#if defined(SA_RESETHAND)
    for (const int other : kStopSignals) {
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
    prepareWakeUps();
    for (const int signal : kStopSignals) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            setAction(signal, recordSignal);
    }
#else
    for (const int signal : kStopSignals) {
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

void endByInterruption()
{
    const int signal = g_signal.load();
    if (signal == 0)
        std::_Exit(1);
#if defined(SA_RESETHAND)
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
#else
    std::signal(signal, SIG_DFL);
#endif
    std::raise(signal);
    // Only a system that let the program live on after its own signal comes
    // here: the status the shell gives a program that signal killed.
    std::_Exit(128 + signal);
}
