#pragma once

// For tests that start the program as a process: the web service address
// the program reads at its start (RuntimeSettings.qml in its data folder,
// under the test's own home), so that it talks to a fake or to nothing.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace programserver {

// Points the started programs at `address` ("host:port"). Returns false when
// the file cannot be written.
inline bool pointAt(const QString &address)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavri"));
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QFile runtime(dataFolder + QStringLiteral("/RuntimeSettings.qml"));
    return QDir().mkpath(dataFolder) && runtime.open(QIODevice::WriteOnly)
           && runtime.write("import QtQuick 2.0\nQtObject { property string applicationServer: \"http://"
                            + address.toUtf8() + "\" }\n")
                  > 0;
}

} // namespace programserver
