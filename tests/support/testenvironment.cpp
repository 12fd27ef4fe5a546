// Gives a test process a home of its own before Qt reads any path.

#include "testenvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavritest {

namespace {

QTemporaryDir *s_folder = nullptr;
bool s_x11 = false;

[[noreturn]] void fail(const QString &what)
{
    // No message handler or application exists yet; say it plainly and stop,
    // since running on would let the test touch the real home folder.
    std::fprintf(stderr, "TestEnvironment: %s\n", qPrintable(what));
    std::abort();
}

QString makeFolder(const QString &root, const QString &name, QFile::Permissions permissions)
{
    const QString path = QDir(root).filePath(name);
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, permissions))
        fail(QStringLiteral("cannot create %1").arg(path));
    return path;
}

void setVariable(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

// Qt Test ends the process with exit() when it only lists the functions or
// prints its help, so the environment's destructor never runs: the folder
// goes at exit then.
void removeFolderAtExit()
{
    delete s_folder;
    s_folder = nullptr;
}

// Without the sanitizers (which print their own report), a crash outside
// Qt Test's own handling, as the application object is destroyed after the
// last test function, would end the process with no more than its signal:
// such crashes come rarely, on a busy machine, and cannot be run again at
// will. The handler prints every thread's stack with gdb first, when gdb is
// there, and then lets the signal end the process as it would have.
#if !defined(__SANITIZE_ADDRESS__)
void writeError(const char *text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    Q_UNUSED(ignored)
}

void printStacksAndDie(int signal)
{
    writeError("\nTestEnvironment: the test program crashed (signal ");
    writeError(signal == SIGSEGV   ? "SIGSEGV"
               : signal == SIGABRT ? "SIGABRT"
               : signal == SIGBUS  ? "SIGBUS"
               : signal == SIGFPE  ? "SIGFPE"
                                   : "SIGILL");
    writeError("); the stack of every thread follows\n");
    // This process's number, read now: a forked child that crashes is the
    // one to look at. Written out by hand, as printf may not be called here.
    char pid[24];
    char *digit = pid + sizeof pid;
    *--digit = '\0';
    for (pid_t rest = ::getpid(); rest > 0; rest /= 10)
        *--digit = char('0' + rest % 10);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execlp("gdb", "gdb", "-q", "-batch", "-nx", "-p", digit, "-ex", "thread apply all bt 40",
                 static_cast<char *>(nullptr));
        writeError("TestEnvironment: gdb could not be started\n");
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The handler was reset as it was entered: the signal now does what it
    // does by default.
    ::raise(signal);
}

void printStacksOnCrash()
{
    // gdb, a child of this process, may attach to it where ptrace is limited
    // to a process's ancestors.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    struct sigaction action = {};
    action.sa_handler = printStacksAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        ::sigaction(signal, &action, nullptr);
}
#else
void printStacksOnCrash() {}
#endif

} // namespace

TestEnvironment::TestEnvironment(Display display)
{
    printStacksOnCrash();

    if (s_folder)
        fail(QStringLiteral("set up twice in one process"));

    // QDir::tempPath() is "" for a TMPDIR that does not exist. Local sockets
    // live below the temporary folder and their paths hold at most 107
    // bytes, so a deep TMPDIR (a build folder's test home) would leave the
    // socket names of the tests too little room, or none, depending on where
    // the project was checked out: a long one gives way to /tmp, where the
    // folder made is as private and is removed all the same.
    constexpr int kLongestBaseBytes = 32;
    QString base = QDir::tempPath();
    if (base.isEmpty() || !QFileInfo(base).isDir() || QFile::encodeName(base).size() > kLongestBaseBytes)
        base = QStringLiteral("/tmp");
    s_folder = new QTemporaryDir(QDir(base).filePath(QStringLiteral("tavritest-XXXXXX")));
    static const bool removalRegistered = std::atexit(removeFolderAtExit) == 0;
    Q_UNUSED(removalRegistered)
    if (!s_folder->isValid())
        fail(QStringLiteral("cannot create a temporary folder in %1: %2").arg(base, s_folder->errorString()));
    m_root = QFileInfo(s_folder->path()).canonicalFilePath();

    const QFile::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    setVariable("HOME", makeFolder(m_root, QStringLiteral("home"), userOnly));
    setVariable("XDG_CONFIG_HOME", makeFolder(m_root, QStringLiteral("config"), userOnly));
    setVariable("XDG_DATA_HOME", makeFolder(m_root, QStringLiteral("data"), userOnly));
    setVariable("XDG_CACHE_HOME", makeFolder(m_root, QStringLiteral("cache"), userOnly));
    // Qt insists on mode 0700 for the runtime folder.
    setVariable("XDG_RUNTIME_DIR", makeFolder(m_root, QStringLiteral("runtime"), userOnly));
    setVariable("TMPDIR", makeFolder(m_root, QStringLiteral("tmp"), userOnly));

    // The program's own organization: without one, Qt reports every settings
    // write as failed (it also tries an organization-wide file it cannot use).
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));

    s_x11 = display == Display::X11 && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (s_x11) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform has no OpenGL; Qt Quick needs its software renderer there.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
}

TestEnvironment::~TestEnvironment()
{
    delete s_folder;
    s_folder = nullptr;
    s_x11 = false;
}

bool onlyListsFunctions(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-functions") == 0 || qstrcmp(argv[i], "-help") == 0 || qstrcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

QString TestEnvironment::root()
{
    return s_folder ? QFileInfo(s_folder->path()).canonicalFilePath() : QString();
}

bool TestEnvironment::hasX11Display()
{
    return s_x11;
}

} // namespace tavritest
