// The program's own icon, in the sizes of the desktop's icon theme.

#include "programicon.h"

#include "programiconengine.h"
#include "urlschemeregistration.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

QStringList ProgramIcon::pictures()
{
    return {QStringLiteral(":/textures/app_icon_16.png"),  QStringLiteral(":/textures/app_icon_32.png"),
            QStringLiteral(":/textures/app_icon_48.png"),  QStringLiteral(":/textures/app_icon_64.png"),
            QStringLiteral(":/textures/app_icon_128.png"), QStringLiteral(":/textures/app_icon_256.png")};
}

QIcon ProgramIcon::icon()
{
    return QIcon(new ProgramIconEngine(pictures()));
}

namespace {

// Reads the picture as PNG only: a reader left to find the format would ask
// every image plugin installed first.
void readAsPng(QImageReader &reader)
{
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

} // namespace

QImage ProgramIcon::readPng(const QString &path)
{
    QImageReader reader(path);
    readAsPng(reader);
    const QImage image = reader.read();
    if (image.isNull())
        qWarning() << "ProgramIcon: cannot read the picture" << path << ":" << reader.errorString();
    return image;
}

QSize ProgramIcon::pngSize(const QString &path)
{
    QImageReader reader(path);
    readAsPng(reader);
    const QSize size = reader.size();
    if (!size.isValid())
        qWarning() << "ProgramIcon: cannot read the picture" << path << ":" << reader.errorString();
    return size;
}

QString ProgramIcon::file()
{
    const QString picture = pictures().constLast();
    const QString installed = host::UrlSchemeRegistration::iconPath(256);
    if (QFileInfo(installed).isFile())
        return installed;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString copy = QDir(cache).filePath(QStringLiteral("program-icon-256.png"));
    if (QFileInfo(copy).size() == QFileInfo(picture).size())
        return copy;
    QFile::remove(copy);
    if (QDir().mkpath(cache) && QFile::copy(picture, copy))
        return copy;
    static bool logged = false;
    if (!logged)
        qWarning() << "ProgramIcon: the icon could not be written to" << copy << "- desktop notices show none";
    logged = true;
    return QString();
}
