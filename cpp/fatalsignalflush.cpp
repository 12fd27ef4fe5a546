// The fatal-signal handlers that write out the write-behind buffers before the crash reporter runs.

#include "fatalsignalflush.h"

#include "writebehindbuffer.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_installed{false};

void onFatalSignal(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    WriteBehindBuffer::flushAllAfterCrash();
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] != signal)
            continue;
        const struct sigaction &previous = g_previous[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
        } else if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL
                   && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
        } else {
            // The default action: a fault returns to the faulting
            // instruction, which then ends the process; a signal that was
            // sent (abort, kill) is sent again.
            struct sigaction fallback = {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            ::sigaction(signal, &fallback, nullptr);
            if (!info || info->si_code <= 0)
                ::raise(signal);
        }
        break;
    }
    errno = savedErrno;
}

} // namespace

void installFatalSignalFlush()
{
    if (g_installed.exchange(true))
        return;
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}
