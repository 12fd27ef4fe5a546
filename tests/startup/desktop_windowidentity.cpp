// The program's identity as a desktop reads it: the program is started as a
// process on an X display with a window manager, and its login window is
// read back from the X server. The window's class (WM_CLASS) is the one the
// program's desktop entry names in StartupWMClass, so that the desktop
// matches the running window to the entry, and the window carries the
// program's icon (_NET_WM_ICON) in every size the program ships. The same on
// a desktop of 192 dots per inch. Runs on the X display it is given; without
// a window manager there it starts openbox.
#include <QtTest/QtTest>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <poll.h>
#include <xcb/xcb.h>

#include "desktoptools.h"
#include "fakewebservice.h"
#include "programserver.h"
#include "testenvironment.h"
#include "testlocation.h"

namespace {

const int kStartTimeoutMs = 120000;
using desktoptools::kDesktopWaitMs;
using desktoptools::run;
using desktoptools::windowManagerRunning;

// The desktop's dots per inch as a person's desktop sets them: Xft.dpi in
// the X server's resources, which Qt reads as it starts. 0 removes it.
bool setDesktopDpi(int dpi)
{
    QProcess xprop;
    if (dpi == 0)
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("RESOURCE_MANAGER")});
    else
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"),
                     QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                     QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)});
    return xprop.waitForFinished(kDesktopWaitMs) && xprop.exitCode() == 0;
}

// The value of `key` in the main group of the desktop entry at `path`.
QString desktopEntryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}

// The sizes of the program's icon pictures, as they ship beside its sources,
// smallest first.
QList<int> shippedIconSides()
{
    QList<int> sides;
    const QDir textures(tavritest::location(PROGRAM_TEXTURES));
    for (const QString &name : textures.entryList({QStringLiteral("app_icon_*.png")}, QDir::Files)) {
        const QSize size = QImageReader(textures.filePath(name)).size();
        if (size.width() == size.height())
            sides.append(size.width());
    }
    std::sort(sides.begin(), sides.end());
    return sides;
}

// A window the window manager lists, as it reads now.
struct ListedWindow {
    bool ofProgram = false; // its _NET_WM_PID is the program's
    bool splash = false;    // a window of type splash
    bool shown = false;     // mapped, and so are the windows it is in
    QString state;          // what was read, for a failure's message
    QString failure;        // a tool failed for a reason other than the window being gone
};

// Reads the listed window `id`. Its owner may have destroyed it since the
// list was read: a window gone by the time a tool reads it is none of the
// program's (its tool fails with BadWindow, or, for xwininfo, finds no such
// window).
ListedWindow readListedWindow(const QString &id, qint64 programPid)
{
    ListedWindow window;
    const desktoptools::ToolRun properties =
        desktoptools::runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID"),
                                                        QStringLiteral("_NET_WM_WINDOW_TYPE")});
    if (!properties.succeeded()) {
        if (!properties.failure.contains(QLatin1String("BadWindow")))
            window.failure = properties.failure;
        window.state = QStringLiteral("gone");
        return window;
    }
    const QRegularExpressionMatch pid =
        QRegularExpression(QStringLiteral("^_NET_WM_PID\\(CARDINAL\\) = (\\d+)$"), QRegularExpression::MultilineOption)
            .match(properties.output);
    if (!pid.hasMatch() || pid.captured(1).toLongLong() != programPid) {
        window.state = QStringLiteral("another's (%1)").arg(pid.hasMatch() ? pid.captured(0) : properties.output);
        return window;
    }
    window.splash = properties.output.contains(QRegularExpression(QStringLiteral("\\b_NET_WM_WINDOW_TYPE_SPLASH\\b")));
    const desktoptools::ToolRun geometry =
        desktoptools::runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!geometry.succeeded()) {
        if (!geometry.failure.contains(QLatin1String("No such window")))
            window.failure = geometry.failure;
        window.state = QStringLiteral("gone");
        return window;
    }
    window.ofProgram = true;
    const QRegularExpressionMatch mapState =
        QRegularExpression(QStringLiteral("^\\s*Map State: (\\w+)$"), QRegularExpression::MultilineOption)
            .match(geometry.output);
    window.shown = mapState.captured(1) == QLatin1String("IsViewable");
    window.state =
        QStringLiteral("%1, %2").arg(window.splash ? QStringLiteral("splash") : QStringLiteral("not a splash"),
                                     mapState.hasMatch() ? mapState.captured(1) : geometry.output);
    return window;
}

// The window manager's list of the windows it manages (_NET_CLIENT_LIST on
// the root window), read as it is and again each time it changes or a
// window is mapped. The
// root's property changes are asked for, and the request known to be in
// force, before the list is read: no change falls between the two. (xprop
// -spy reads the list first and asks for changes after, and on a busy
// machine misses a change made in between: the login window, mapped then,
// never showed in what it printed.)
class ClientListWatch
{
public:
    ClientListWatch()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const QByteArray name("_NET_CLIENT_LIST");
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return;
        m_atom = atom->atom;
        free(atom);
        // A window listed before its frame is mapped shows once the frame,
        // a child of the root, is mapped: that is a change too.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_watching = !error;
        free(error);
    }
    ~ClientListWatch() { xcb_disconnect(m_connection); }
    ClientListWatch(const ClientListWatch &) = delete;
    ClientListWatch &operator=(const ClientListWatch &) = delete;

    bool watching() const { return m_watching; }

    // The windows listed now, as xprop names them ("0x600003").
    QStringList windows() const
    {
        QStringList ids;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!reply)
            return ids;
        const auto *listed = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)); ++i)
            ids << QStringLiteral("0x%1").arg(listed[i], 0, 16);
        free(reply);
        return ids;
    }

    // Waits up to `timeoutMs` for the list to change, or for a window on the
    // root to be mapped; false when neither came.
    bool awaitChange(qint64 timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            bool changed = false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_PROPERTY_NOTIFY)
                    changed = changed || reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == m_atom;
                else if (type == XCB_MAP_NOTIFY)
                    changed = true;
                free(event);
            }
            if (changed)
                return true;
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return false;
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&descriptor, 1, int(left));
        }
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_atom = XCB_NONE;
    bool m_watching = false;
};

} // namespace

class TestWindowIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginWindowCarriesClassAndIcon_data();
    void loginWindowCarriesClassAndIcon();

private:
    std::unique_ptr<FakeWebService> m_web;
    QProcess m_windowManager;
};

void TestWindowIdentity::initTestCase()
{
    QVERIFY2(tavritest::TestEnvironment::hasX11Display(), "needs an X display");
    for (const char *tool : {"xprop", "xwininfo"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    if (!windowManagerRunning()) {
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(m_windowManager.waitForStarted(), "openbox did not start");
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), kDesktopWaitMs);
    }
    // The program sends its analytics to the fake.
    m_web = std::make_unique<FakeWebService>();
    QVERIFY(programserver::pointAt(m_web->host()));
    QVERIFY(!shippedIconSides().isEmpty());
}

void TestWindowIdentity::cleanupTestCase()
{
    setDesktopDpi(0);
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(kDesktopWaitMs);
    }
}

void TestWindowIdentity::loginWindowCarriesClassAndIcon_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 0;
    QTest::newRow("192 dpi") << 192;
}

void TestWindowIdentity::loginWindowCarriesClassAndIcon()
{
    QFETCH(int, dpi);
    QVERIFY(setDesktopDpi(dpi));
    // The entry is the one this start writes.
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QVERIFY(QDir(applications).removeRecursively());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(folder.path());
    // The program reports its login window's first frame.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRI_STARTUP_PROBE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(tavritest::location(STARTUP_PROBE), QStringList());
    QVERIFY(program.waitForStarted());
    QString output;
    const auto finish = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    QElapsedTimer started;
    started.start();
    while (!output.contains(QLatin1String("Application Initialized in"))) {
        QVERIFY2(program.state() == QProcess::Running && started.elapsed() < kStartTimeoutMs, qPrintable(output));
        program.waitForReadyRead(200);
        output += QString::fromLocal8Bit(program.readAll());
    }

    // The login window, as the window manager sees it: the program's one
    // shown window among those it manages (a tray icon, embedded in the
    // desktop's tray, is not one of them; the splash, which shows while the
    // program starts, is a window of type splash and leaves). The window
    // manager lists a window once it has mapped it, which may come well after
    // the line above on a busy machine: its list is read as it is now and
    // each time it changes, for the whole start's time, until a window of
    // the program other than its splash is in it. A listed window may be
    // gone by the time it is read (the splash, as the program takes it
    // down): it is not the login window.
    ClientListWatch watch;
    QVERIFY2(watch.watching(), "the root window's property changes could not be watched");
    QStringList windows;
    QStringList seen;
    QElapsedTimer listing;
    listing.start();
    for (;;) {
        const QStringList listed = watch.windows();
        seen = QStringList{QStringLiteral("listed: ") + listed.join(QStringLiteral(", "))};
        for (const QString &id : listed) {
            const ListedWindow window = readListedWindow(id, program.processId());
            QVERIFY2(window.failure.isEmpty(), qPrintable(window.failure));
            seen.append(QStringLiteral("%1: %2").arg(id, window.state));
            if (window.ofProgram && window.shown && !window.splash)
                windows.append(id);
        }
        if (!windows.isEmpty() || !watch.awaitChange(kStartTimeoutMs - listing.elapsed()))
            break;
    }
    output += QString::fromLocal8Bit(program.readAll());
    // Without the window: the list as the window manager holds it now (a
    // change not seen, or a manager that stopped taking windows), and the
    // program's windows in the X server's tree, each with its state (a login
    // window never mapped, or mapped and never taken).
    QStringList now;
    if (windows.size() != 1) {
        now << desktoptools::run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")})
                   .trimmed();
        const QStringList tree =
            desktoptools::run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                .split(QLatin1Char('\n'));
        for (const QString &line : tree) {
            if (!line.contains(QLatin1String("tavri"), Qt::CaseInsensitive))
                continue;
            const QString id = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).match(line).captured();
            now << QStringLiteral("%1 (%2)").arg(line.trimmed(), readListedWindow(id, program.processId()).state);
        }
        // QTest cuts a failure's message at 1,024 bytes: what was found is
        // printed in full first, then where the window manager and the
        // program each stand (a manager or a program stuck, and on what).
        qWarning().noquote() << "the last list read and its windows:" << seen.join(QStringLiteral("; "));
        qWarning().noquote() << "now:" << now.join(QStringLiteral("; "));
        qWarning().noquote() << "the program's output ends:" << output.right(3000);
        const qint64 manager = desktoptools::windowManagerPid();
        qWarning().noquote() << "the window manager:"
                             << (manager ? desktoptools::stacksOf(manager) : QStringLiteral("none running"));
        qWarning().noquote() << "the program:" << desktoptools::stacksOf(program.processId());
    }
    QVERIFY2(windows.size() == 1,
             qPrintable(QStringLiteral("the program's shown windows other than its splash: %1").arg(windows.size())));
    const QString login = windows.first();

    // Its class is the one the program's desktop entry names.
    const QStringList entries = QDir(applications).entryList({QStringLiteral("*.desktop")}, QDir::Files);
    QCOMPARE(entries.size(), 1);
    const QString entryClass =
        desktopEntryValue(QDir(applications).filePath(entries.first()), QStringLiteral("StartupWMClass"));
    QVERIFY2(!entryClass.isEmpty(), qPrintable(entries.first()));
    const QString wmClass = run(QStringLiteral("xprop"), {QStringLiteral("-id"), login, QStringLiteral("WM_CLASS")});
    const QRegularExpressionMatch classMatch =
        QRegularExpression(QStringLiteral("^WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\"$")).match(wmClass);
    QVERIFY2(classMatch.hasMatch(), qPrintable(wmClass));
    QCOMPARE(classMatch.captured(2), entryClass);

    // It carries the program's icon in each shipped size, once, at the
    // picture's own pixels whatever the desktop's density. Its decoding
    // waits until the window has drawn its first frame.
    const QLatin1String lateWork("Start-up work after the first frame done");
    while (!output.contains(lateWork)) {
        QVERIFY2(program.state() == QProcess::Running && started.elapsed() < kStartTimeoutMs, qPrintable(output));
        program.waitForReadyRead(200);
        output += QString::fromLocal8Bit(program.readAll());
    }
    const int firstFrame = output.indexOf(QLatin1String("STARTUP-PROBE frame"));
    QVERIFY2(firstFrame >= 0 && firstFrame < output.indexOf(lateWork), qPrintable(output.right(3000)));
    // Unless told how much to read, xprop cuts a long property short.
    const QString icon = run(QStringLiteral("xprop"), {QStringLiteral("-len"), QStringLiteral("16000000"),
                                                       QStringLiteral("-id"), login, QStringLiteral("_NET_WM_ICON")});
    QList<int> sides;
    QRegularExpressionMatchIterator sizes =
        QRegularExpression(QStringLiteral("Icon \\((\\d+) x (\\d+)\\):")).globalMatch(icon);
    while (sizes.hasNext()) {
        const QRegularExpressionMatch size = sizes.next();
        QCOMPARE(size.captured(1), size.captured(2));
        sides.append(size.captured(1).toInt());
    }
    std::sort(sides.begin(), sides.end());
    QCOMPARE(sides, shippedIconSides());

    // It ends in order.
    program.terminate();
    QVERIFY(program.waitForFinished(kStartTimeoutMs));
    output += QString::fromLocal8Bit(program.readAll());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(output.right(900)));
}

int main(int argc, char *argv[])
{
    tavritest::TestEnvironment environment(tavritest::TestEnvironment::Display::X11);
    QCoreApplication app(argc, argv);
    TestWindowIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_windowidentity.moc"
