// Tests: the registration of the program as the handler of tavri: links.

#include "desktopentryfile.h"
#include "testenvironment.h"
#include "urlschemeregistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A PNG picture of that size in one colour.
QString writePicture(const QString &name, QSize size, QColor color)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path, "PNG") ? path : QString();
}

} // namespace

class TestUrlSchemeRegistration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writesEntryAndDefaultHandler();
    void foreignMimeAppsLinesSurvive();
    void reRegisteringKeepsBytes();
    void changedIconIsCopiedAgain();
    void entryValidates();
    void desktopListsTheHandler();
    void unwritableConfigFails();

private:
    QStringList m_icons;
    const QString m_program = QStringLiteral("/opt/Ostrel Apps/tavri");
};

void TestUrlSchemeRegistration::init()
{
    QFile::remove(host::UrlSchemeRegistration::desktopEntryPath());
    QFile::remove(host::UrlSchemeRegistration::mimeAppsPath());
    QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively());
    m_icons = QStringList{writePicture(QStringLiteral("logo16.png"), QSize(16, 16), Qt::red),
                          writePicture(QStringLiteral("logo48.png"), QSize(48, 48), Qt::red)};
    QVERIFY(!m_icons.contains(QString()));
}

// Waits for the refreshes of the MIME cache that registering started, which
// write into the folders that init() removes.
void awaitCacheRefreshes()
{
    // Guarded before any wait: while one is waited for, the others may end
    // and go too.
    QList<QPointer<QProcess>> refreshes;
    for (QProcess *refresh :
         QCoreApplication::instance()->findChildren<QProcess *>(host::UrlSchemeRegistration::cacheRefreshName()))
        refreshes.append(refresh);
    for (const QPointer<QProcess> &refresh : qAsConst(refreshes)) {
        if (!refresh)
            continue;
        QSignalSpy ended(refresh.data(), &QObject::destroyed);
        QVERIFY(ended.wait(30000));
        QVERIFY(!refresh);
    }
}

void TestUrlSchemeRegistration::cleanup()
{
    awaitCacheRefreshes();
}

void TestUrlSchemeRegistration::writesEntryAndDefaultHandler()
{
    QVERIFY(host::UrlSchemeRegistration::registerScheme(QStringLiteral("tavri"), QStringLiteral("URL:Tavri Protocol"),
                                                        m_program, m_icons));
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QCOMPARE(host::UrlSchemeRegistration::desktopEntryPath(), dataHome + "/applications/ostrel-tavri.desktop");

    host::DesktopEntryFile entry(host::UrlSchemeRegistration::desktopEntryPath());
    QVERIFY(entry.load());
    const QString group = host::DesktopEntryFile::mainGroup();
    QCOMPARE(entry.value(group, "Type"), QStringLiteral("Application"));
    QCOMPARE(entry.value(group, "Name"), QStringLiteral("Tavri"));
    QCOMPARE(entry.value(group, "Terminal"), QStringLiteral("false"));
    QCOMPARE(entry.value(group, "Comment"), QStringLiteral("URL:Tavri Protocol"));
    QCOMPARE(entry.value(group, "MimeType"), QStringLiteral("x-scheme-handler/tavri;"));
    QCOMPARE(entry.execArgumentsOf(), QStringList({m_program, QStringLiteral("%u")}));
    QCOMPARE(entry.value(group, "Categories"), QStringLiteral("Network;InstantMessaging;Chat;"));
    QCOMPARE(entry.value(group, "StartupWMClass"), QStringLiteral("Tavri"));
    // The icon is named from the user's hicolor theme, one picture per size.
    QCOMPARE(entry.value(group, "Icon"), QStringLiteral("ostrel-tavri"));
    QCOMPARE(readAll(dataHome + "/icons/hicolor/16x16/apps/ostrel-tavri.png"), readAll(m_icons.at(0)));
    QCOMPARE(readAll(dataHome + "/icons/hicolor/48x48/apps/ostrel-tavri.png"), readAll(m_icons.at(1)));

    host::DesktopEntryFile mimeApps(host::UrlSchemeRegistration::mimeAppsPath());
    QVERIFY(mimeApps.load());
    QCOMPARE(mimeApps.value("Default Applications", "x-scheme-handler/tavri"), QStringLiteral("ostrel-tavri.desktop"));
}

void TestUrlSchemeRegistration::foreignMimeAppsLinesSurvive()
{
    writeAll(host::UrlSchemeRegistration::mimeAppsPath(),
             "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
             "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tavri=old.desktop\n");
    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    QCOMPARE(readAll(host::UrlSchemeRegistration::mimeAppsPath()),
             QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                        "[Default Applications]\ntext/html=firefox.desktop\n"
                        "x-scheme-handler/tavri=ostrel-tavri.desktop\n"));
}

// Registration runs at every start; when nothing changed, nothing is rewritten,
// and actions that another part of the program added to the entry stay.
void TestUrlSchemeRegistration::reRegisteringKeepsBytes()
{
    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    host::DesktopEntryFile entry(host::UrlSchemeRegistration::desktopEntryPath());
    QVERIFY(entry.load());
    entry.setValue(host::DesktopEntryFile::mainGroup(), "Actions", "quit;");
    entry.setValue("Desktop Action quit", "Name", "Exit Tavri");
    QVERIFY(entry.save());
    const QByteArray entryBytes = readAll(host::UrlSchemeRegistration::desktopEntryPath());
    const QByteArray mimeBytes = readAll(host::UrlSchemeRegistration::mimeAppsPath());
    const QDateTime stamp = QFileInfo(host::UrlSchemeRegistration::desktopEntryPath()).lastModified();

    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    QCOMPARE(readAll(host::UrlSchemeRegistration::desktopEntryPath()), entryBytes);
    QCOMPARE(readAll(host::UrlSchemeRegistration::mimeAppsPath()), mimeBytes);
    QCOMPARE(QFileInfo(host::UrlSchemeRegistration::desktopEntryPath()).lastModified(), stamp);
}

void TestUrlSchemeRegistration::changedIconIsCopiedAgain()
{
    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    const QString changed = writePicture(QStringLiteral("logo16.png"), QSize(16, 16), Qt::blue);
    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    QCOMPARE(readAll(host::UrlSchemeRegistration::iconPath(16)), readAll(changed));

    // Pictures that cannot be read, or are not square, are reported; the
    // rest is still registered, and the entry names no icon that is missing.
    QVERIFY(QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/icons").removeRecursively());
    const QString oblong = writePicture(QStringLiteral("oblong.png"), QSize(32, 16), Qt::red);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot read the link icon \".*nonexistent.png\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot read the link icon \".*oblong.png\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not fully registered"));
    QVERIFY(!host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program,
                                                         {"/nonexistent.png", oblong}));
    host::DesktopEntryFile entry(host::UrlSchemeRegistration::desktopEntryPath());
    QVERIFY(entry.load());
    QVERIFY(!entry.contains(host::DesktopEntryFile::mainGroup(), "Icon"));
    QVERIFY(!QFile::exists(host::UrlSchemeRegistration::iconPath(32)));
    QCOMPARE(entry.execArgumentsOf(), QStringList({m_program, QStringLiteral("%u")}));
}

void TestUrlSchemeRegistration::entryValidates()
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    QProcess process;
    process.start(validator, {host::UrlSchemeRegistration::desktopEntryPath()});
    QVERIFY(process.waitForFinished(10000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0 && !output.contains("error"), output.constData());
}

// The desktop's own tools find the program as the scheme's handler: the MIME
// cache of the applications folder lists it, and GIO names it (GIO passes
// over entries whose program does not exist, so a real one is registered).
void TestUrlSchemeRegistration::desktopListsTheHandler()
{
    QVERIFY(host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol",
                                                        QCoreApplication::applicationFilePath(), m_icons));
    // The refresh runs on after registering returns.
    QCOMPARE(
        QCoreApplication::instance()->findChildren<QProcess *>(host::UrlSchemeRegistration::cacheRefreshName()).size(),
        1);
    awaitCacheRefreshes();
    const QString cache = QFileInfo(host::UrlSchemeRegistration::desktopEntryPath())
                              .absoluteDir()
                              .filePath(QStringLiteral("mimeinfo.cache"));
    QVERIFY2(readAll(cache).contains("x-scheme-handler/tavri=ostrel-tavri.desktop;"), readAll(cache).constData());

    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QVERIFY2(!gio.isEmpty(), "gio is not installed (scripts/install-deps)");
    QProcess process;
    process.start(gio, {QStringLiteral("mime"), QStringLiteral("x-scheme-handler/tavri")});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("Default application for “x-scheme-handler/tavri”: ostrel-tavri.desktop")
                 || output.contains("Default application for \"x-scheme-handler/tavri\": ostrel-tavri.desktop"),
             output.constData());
    QVERIFY2(output.contains("Registered applications:\n\tostrel-tavri.desktop"), output.constData());
}

void TestUrlSchemeRegistration::unwritableConfigFails()
{
    // A folder where mimeapps.list should be: the handler cannot be recorded.
    QVERIFY(QDir().mkpath(host::UrlSchemeRegistration::mimeAppsPath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not fully registered"));
    QVERIFY(!host::UrlSchemeRegistration::registerScheme("tavri", "URL:Tavri Protocol", m_program, m_icons));
    QVERIFY(QDir(host::UrlSchemeRegistration::mimeAppsPath()).removeRecursively());
}

TAVRI_TEST_GUILESS_MAIN(TestUrlSchemeRegistration)
#include "tst_urlschemeregistration.moc"
