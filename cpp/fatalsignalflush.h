#pragma once

// Installs handlers of the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) that write what the write-behind buffers hold (log lines, their
// console copies, chat-log lines) and then pass the signal on to the handler
// that was there before (the crash reporter), or to the default action.
// Install after the crash reporter. Installing twice does nothing.
void installFatalSignalFlush();
