#include "programmodule.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramModule::path(const QString &builtPath)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(builtPath).fileName();
    return QFileInfo::exists(beside) ? beside : builtPath;
}
