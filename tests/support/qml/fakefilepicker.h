#pragma once

// The recording double of the file chooser that windows reach as
// "filePicker": each question is recorded in `log` and answered with the
// file a test prepared. The standins test holds it to TavriFilePicker.

#include <QObject>
#include <QString>

#include "calllog.h"

namespace tavritest {

class FakeFilePicker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    CallLog log;
    // The answer to every question; empty when the person cancels.
    QString m_answer;

    Q_INVOKABLE QString getFileUrl(const QString &heading, const QString &folder, const QString &filter, bool save)
    {
        log.record(QStringLiteral("getFileUrl"), {heading, folder, filter, save});
        return m_answer;
    }
};

} // namespace tavritest
