#pragma once

// RuntimeSettingsFile: reads the server overrides of a RuntimeSettings.qml
// file without trusting it.
//
// The file is run by a QML engine of its own on a thread of its own, with no
// network access (remote imports and requests fail). A file whose script
// does not finish within the time limit is interrupted; the caller waits at
// most a little longer and then gives up on it. Any error leaves the result
// without values.

#include <QString>
#include <QStringList>

class RuntimeSettingsFile
{
public:
    struct Result {
        bool loaded = false; // the object was made without errors
        QString domain, applicationServer, downloadServer;
        QStringList errors; // what went wrong, one text each
    };

    // A missing file gives a result without values and without errors.
    static Result read(const QString &path, int timeLimitMs);

    // Starts reading `path` now, when the file is there, on a thread of its
    // own: the next read() of the same path takes that result, waiting for
    // it as for a read of its own. The file is read as it was when this was
    // called. A read() of another path, or another readAhead(), finishes
    // this reading unused.
    static void readAhead(const QString &path, int timeLimitMs);
};
