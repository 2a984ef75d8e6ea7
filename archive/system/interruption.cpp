#include "system/interruption.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

extern "C" void recordSignal(int signal)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    // The next one, of either kind, has its default effect.
#if defined(SA_RESETHAND)
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGINT, &byDefault, nullptr);
    sigaction(SIGTERM, &byDefault, nullptr);
#else
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
}

} // namespace

void catchInterruptions()
{
#if defined(SA_RESETHAND)
    struct sigaction action = {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe returns, so that the
    // writer can see the request instead of waiting for a reader forever.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
