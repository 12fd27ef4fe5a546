#pragma once

// ProgramModule: the program's own modules, the libraries it loads when it
// first needs them. A module lies beside the program when there is a file of
// its name there, as an installed program has it, else at the path the build
// gave, which programs built elsewhere in the build tree (the tests) load it
// from.

#include <QString>
#include <QtGlobal>

namespace ProgramModule {

// Where the module the build put at `builtPath` is loaded from.
QString path(const QString &builtPath);

// Loads the module at `path` with every symbol bound now, so that a module
// that does not fit the program fails here with the reason rather than at
// its first call, and returns its entry point `name`; null, with the reason
// in `error`, when it cannot. The module stays loaded: the code the entry
// point makes lives in it. Safe from any thread.
QFunctionPointer entryPoint(const QString &path, const char *name, QString *error);

} // namespace ProgramModule
