#include "programmodule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

QString ProgramModule::path(const QString &builtPath)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(builtPath).fileName();
    return QFileInfo::exists(beside) ? beside : builtPath;
}

QFunctionPointer ProgramModule::entryPoint(const QString &path, const char *name, QString *error)
{
    QLibrary module(path);
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const QFunctionPointer entry = module.resolve(name);
    if (!entry && error)
        *error = module.errorString();
    return entry;
}
