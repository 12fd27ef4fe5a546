// Prints the stack of every thread when the process crashes.
#pragma once

namespace tavritest {

// Without the sanitizers (which print their own report), a crash in a test
// program, or in the program an end-to-end test drives, ends the process with
// no more than its signal: such crashes come rarely, on a busy machine, and
// cannot be run again at will. Once this is called, a crash prints every
// thread's stack on standard error with gdb, when gdb is there, and the
// signal then ends the process as it would have. A handler installed later
// that passes the signal on to this one keeps working. Does nothing in a
// sanitised build.
void printStacksOnCrash();

} // namespace tavritest
