#pragma once

// ProgramModule: where one of the program's own modules (the libraries it
// loads when it first needs them) lies: the file of that name beside the
// program when there is one, as an installed program has it, else the path
// the build gave, which programs built elsewhere in the build tree (the
// tests) load it from.

#include <QString>

namespace ProgramModule {

QString path(const QString &builtPath);

} // namespace ProgramModule
