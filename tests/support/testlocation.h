#pragma once

// The files a test program reads or starts, named by the build relative to
// the program's own folder (tavri_test_locations in cmake/TavriHelpers.cmake):
// a full path would differ from clone to clone and keep the compiler cache
// from serving a second clone. Header-only, for the programs that do not link
// the test support library too (the end-to-end tests, the benchmarks).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace tavritest {

// The full path of a place the build named relative to the program's folder,
// from the folder that holds the program, so that it does not depend on the
// folder the program was started from. A file name may follow the build's
// name: location(SOUNDS_DIR "/cue.wav"). Needs the application object, which
// knows the program's folder.
inline QString location(const char *relativePath)
{
    if (!QCoreApplication::instance())
        qFatal("tavritest::location(\"%s\") needs the application object", relativePath);
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QFile::decodeName(relativePath)));
}

} // namespace tavritest
