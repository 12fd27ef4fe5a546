// Makes the desktop open links of a URL scheme ("tavri:") with this program.

#include "urlschemeregistration.h"

#include "desktopentryfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace host {

namespace {

const QString kDesktopId = QStringLiteral("ostrel-tavri.desktop");
// Freedesktop categories: a chat program of the network group.
const QString kCategories = QStringLiteral("Network;InstantMessaging;Chat;");
const int kCacheRefreshTimeoutMs = 10000;

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Copies the icon when the copy is missing or differs. Returns false when the
// source cannot be read or the copy cannot be written.
bool updateIcon(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read the link icon" << source << ":" << in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        qWarning() << "Cannot create the folder of" << target;
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning() << "Cannot write the link icon" << target << ":" << out.errorString();
        return false;
    }
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Installs each picture under its own size in the icon theme. Returns false
// when a picture cannot be read or is not square, or a copy cannot be
// written; *installed tells whether any size is in place.
bool installIcons(const QStringList &pictures, bool *installed)
{
    bool ok = true;
    *installed = false;
    for (const QString &picture : pictures) {
        // The theme's icons are PNG pictures: read as such, without loading
        // every image format plugin to ask whether it reads them.
        QImageReader reader(picture, "png");
        reader.setAutoDetectImageFormat(false);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() != size.height()) {
            qWarning() << "Cannot read the link icon" << picture << "as a square picture";
            ok = false;
            continue;
        }
        if (updateIcon(picture, UrlSchemeRegistration::iconPath(size.width())))
            *installed = true;
        else
            ok = false;
    }
    return ok;
}

// Rebuilds the MIME cache (mimeinfo.cache) of the applications folder, from
// which the desktop learns which programs handle a scheme. Without the tool
// the default handler in mimeapps.list still works. The tool runs on its own
// (it reads every entry of the folder): nobody waits for it, a failure is
// logged when it ends.
void refreshMimeCache(const QString &applicationsFolder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) {
        qInfo() << "update-desktop-database is not installed; the MIME cache of" << applicationsFolder
                << "is not refreshed";
        return;
    }
    auto *process = new QProcess(QCoreApplication::instance());
    process->setObjectName(UrlSchemeRegistration::cacheRefreshName());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto *timeout = new QTimer(process);
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, process, [process, applicationsFolder] {
        qWarning() << "update-desktop-database did not end on" << applicationsFolder << "and is stopped";
        process->kill();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, applicationsFolder](QProcess::ProcessError) {
        if (process->state() == QProcess::NotRunning) {
            qWarning() << "update-desktop-database failed on" << applicationsFolder << ":" << process->errorString();
            process->deleteLater();
        }
    });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     [process, applicationsFolder](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             qWarning() << "update-desktop-database failed on" << applicationsFolder << ": exit code"
                                        << exitCode;
                         process->deleteLater();
                     });
    process->start(tool, {applicationsFolder});
    timeout->start(kCacheRefreshTimeoutMs);
}

} // namespace

QString UrlSchemeRegistration::desktopEntryPath()
{
    return QDir(dataHome()).filePath(QStringLiteral("applications/") + kDesktopId);
}

QString UrlSchemeRegistration::mimeAppsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("mimeapps.list"));
}

QString UrlSchemeRegistration::iconName()
{
    return QStringLiteral("ostrel-tavri");
}

QString UrlSchemeRegistration::iconPath(int side)
{
    return QDir(dataHome())
        .filePath(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(QString::number(side), iconName()));
}

QString UrlSchemeRegistration::cacheRefreshName()
{
    return QStringLiteral("mimeCacheRefresh");
}

QString UrlSchemeRegistration::windowClass()
{
    return QStringLiteral("Tavri");
}

bool UrlSchemeRegistration::registerScheme(const QString &scheme, const QString &description,
                                           const QString &programPath, const QStringList &iconPictures)
{
    if (scheme.isEmpty() || programPath.isEmpty()) {
        qWarning() << "Link scheme not registered: scheme" << scheme << "program" << programPath;
        return false;
    }
    bool ok = true;
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme;
    const QString group = DesktopEntryFile::mainGroup();

    DesktopEntryFile entry(desktopEntryPath());
    ok = entry.load() && ok;
    entry.setValue(group, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(group, QStringLiteral("Name"), QStringLiteral("Tavri"));
    entry.setValue(group, QStringLiteral("Comment"), description);
    entry.setValue(group, QStringLiteral("Exec"), DesktopEntryFile::execLine({programPath}, QStringLiteral("%u")));
    entry.setValue(group, QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.setValue(group, QStringLiteral("MimeType"), mimeType + QLatin1Char(';'));
    entry.setValue(group, QStringLiteral("Categories"), kCategories);
    entry.setValue(group, QStringLiteral("StartupWMClass"), windowClass());
    bool iconInstalled = false;
    ok = installIcons(iconPictures, &iconInstalled) && ok;
    if (iconInstalled)
        entry.setValue(group, QStringLiteral("Icon"), iconName());
    else
        entry.remove(group, QStringLiteral("Icon")); // never name an icon that is not there
    const bool entryChanged = fileBytes(entry.path()) != entry.toByteArray();
    const bool entrySaved = entry.saveIfChanged();
    ok = entrySaved && ok;
    if (entrySaved
        && (entryChanged || !QFile::exists(QFileInfo(entry.path()).absoluteDir().filePath("mimeinfo.cache"))))
        refreshMimeCache(QFileInfo(entry.path()).absolutePath());

    DesktopEntryFile mimeApps(mimeAppsPath());
    if (mimeApps.load()) {
        mimeApps.setValue(QStringLiteral("Default Applications"), mimeType, kDesktopId);
        ok = mimeApps.saveIfChanged() && ok;
    } else {
        // Writing over a file we could not read would lose the user's choices.
        ok = false;
    }
    if (!ok)
        qWarning() << "Link scheme" << scheme << "not fully registered";
    return ok;
}

} // namespace host
