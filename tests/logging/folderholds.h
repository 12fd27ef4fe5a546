#pragma once

// Whether any file under `folder` (sub-folders included) holds `text`.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>

inline bool folderHolds(const QString &folder, const QByteArray &text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}
