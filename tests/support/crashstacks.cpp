// Prints the stack of every thread when the process crashes.

#include "crashstacks.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavritest {

#if !defined(__SANITIZE_ADDRESS__)
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

volatile sig_atomic_t s_printing = 0;

void writeError(const char *text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(ignored);
}

void printStacksAndDie(int signal)
{
    // Only the first crash is printed: a second one, in another thread or in
    // a handler that runs after this one, goes its default way.
    if (!s_printing) {
        s_printing = 1;
        writeError("\nthe program crashed (signal ");
        writeError(signal == SIGSEGV   ? "SIGSEGV"
                   : signal == SIGABRT ? "SIGABRT"
                   : signal == SIGBUS  ? "SIGBUS"
                   : signal == SIGFPE  ? "SIGFPE"
                                       : "SIGILL");
        writeError("); the stack of every thread follows\n");
        // This process's number, read now: a forked child that crashes is the
        // one to look at. Written out by hand, as printf may not be called
        // here.
        char pid[24];
        char *digit = pid + sizeof pid;
        *--digit = '\0';
        for (pid_t rest = ::getpid(); rest > 0; rest /= 10)
            *--digit = char('0' + rest % 10);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            ::execlp("gdb", "gdb", "-q", "-batch", "-nx", "-p", digit, "-ex", "thread apply all bt 40",
                     static_cast<char *>(nullptr));
            writeError("gdb could not be started\n");
            ::_exit(127);
        }
        if (child > 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    // The default action from here on, whichever handler called this one: a
    // fault returns to its instruction, which then ends the process; a sent
    // signal (abort) is sent again and ends it once the handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int each : kSignals)
        ::sigaction(each, &fallback, nullptr);
    ::raise(signal);
}

} // namespace

void printStacksOnCrash()
{
    // gdb, a child of this process, may attach to it where ptrace is limited
    // to a process's ancestors.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    struct sigaction action = {};
    action.sa_handler = printStacksAndDie;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}
#else
void printStacksOnCrash() {}
#endif

} // namespace tavritest
