// The program's entry, run inside the voice SDK's crash guard: records the guard markers around it and returns 0
// whatever the program returned.

#include "realmain.h"

#include "rendererchoice.h"

#include <QDBusConnection>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QModelIndex>
#include <QPixmap>
#include <QQuickView>
#include <QScreen>
#include <QTextCodec>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <future>
#include <memory>

#include "cursorblinklimit.h"
#include "fatalsignalflush.h"
#include "localtimezone.h"
#include "logging.h"
#include "ostrelsdk.h"
#include "pastedtextfilter.h"
#include "powerevents.h"
#include "privatefiles.h"
#include "programicon.h"
#include "programlauncher.h"
#include "shutdownsignals.h"
#include "stylemanager.h"
#include "tavriapplication.h"
#include "tavrisplashscreen.h"
#include "version.h"
#include "xconnectionloss.h"

namespace {

const char kApplicationId[] = "Ostrel:tavri";
const int kSendMessageTimeoutMs = 5000;
const char kSplashPicture[] = ":/textures/Tavri_Logo_Clean_01_Medium.png";

struct EntryArguments {
    int argc;
    char **argv;
};

int guardedEntry(void *context)
{
    auto *arguments = static_cast<EntryArguments *>(context);
    return realmain(arguments->argc, arguments->argv);
}

// Fontconfig reads its configuration (some fifty XML files) and its font
// caches the first time anything asks it anything, and Qt's font database
// then reads the system's font list and queries the built-in fonts: together
// a fifth of the main thread's work before the login window's first frame.
// Both are thread-safe and done once per process: a pool thread does them
// while the main thread makes the services, and the style finds them done.
void loadFontsAhead()
{
    QThreadPool::globalInstance()->start([folder = StyleManager::builtInFontFolder()] {
        FcInit();
        StyleManager::prepareFonts(folder);
    });
}

// The pictures' work before the first frame, on one pool thread while the
// main thread makes the services: the splash picture is decoded (as long a
// job as making the voice service), and the splash takes it when it shows.
// Then the image format plugins are loaded: the first picture Qt Quick reads
// loads every one of them, and the libraries they need (SVG, JPEG, and with
// kimageformats AVIF, HEIF, EXR and the raw codecs), to ask each whether it
// reads the picture, even a PNG; the login window's first picture would wait
// for all of them on the main thread.
std::shared_future<QImage> loadPicturesAhead()
{
    auto picture = std::make_shared<std::promise<QImage>>();
    std::shared_future<QImage> decoded = picture->get_future().share();
    QThreadPool::globalInstance()->start([picture] {
        const QString path = QString::fromLatin1(kSplashPicture);
        picture->set_value(ProgramIcon::readPng(path));
        QImageReader(path).canRead();
    });
    return decoded;
}

// A window that is never drawn (shown minimised, or hidden at once) still
// gets the late work after this long.
const int kLateWorkFallbackMs = 2000;

// Runs `work` once, on the main thread, after the login window's first frame;
// at the first turn of the event loop when no window is shown. What no window
// needs to draw its first frame waits here instead of before it.
void afterFirstFrame(TavriApplication *app, const std::function<void()> &work)
{
    auto done = std::make_shared<bool>(false);
    auto frameConnection = std::make_shared<QMetaObject::Connection>();
    const auto runOnce = [done, frameConnection, work] {
        if (*done)
            return;
        *done = true;
        QObject::disconnect(*frameConnection);
        work();
    };
    QQuickWindow *login = app->showUi() ? app->loginPrompt() : nullptr;
    if (login && login->isVisible()) {
        // Emitted on the render thread with the threaded render loop.
        *frameConnection = QObject::connect(login, &QQuickWindow::frameSwapped, app, runOnce, Qt::QueuedConnection);
        QTimer::singleShot(kLateWorkFallbackMs, app, runOnce);
    } else {
        QTimer::singleShot(0, app, runOnce);
    }
}

bool isVersionRequest(const QString &argument)
{
    return argument == QLatin1String("-v") || argument == QLatin1String("-version");
}

} // namespace

void applyDisplayAttributes()
{
    // Sizes in QML are logical pixels, which Qt scales by the screen's
    // device pixel ratio, so that a window grows with its text.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

int guardedMain(int argc, char *argv[])
{
    // Before any thread starts: it changes the environment.
    LocalTimeZone::pin();
    ox_set_application_crash_data("before_ox_safe_invoke()");
    EntryArguments arguments{argc, argv};
    ox_safe_invoke(&guardedEntry, &arguments, "tavri");
    ox_set_application_crash_data("after_ox_safe_invoke()");
    return 0;
}

int realmain(int argc, char *argv[])
{
    // Over the crash reporter, which the guard has installed: what the log
    // and the chat logs hold back is written before a crash report.
    installFatalSignalFlush();
    // Logs, settings, the database and chat logs are the user's alone.
    PrivateFiles::restrictNewFiles();
    QElapsedTimer stopwatch;
    stopwatch.start();
    qDebug().nospace() << "Start of Log for Tavri Version " << tavriVersion();

    qDebug() << "Begin Process Arguments";
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(QString::fromLatin1(argv[i]));
    const QStringList loggable = TavriApplication::hideSecretsInArguments(given);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString &argument = given.at(i - 1);
        qDebug().noquote() << "    argv[" << i << "]" << cutForLog(loggable.at(i - 1));
        if (!argument.contains(QLatin1String("-qmljsdebugger")))
            arguments.append(argument);
        if (!arguments.isEmpty() && isVersionRequest(arguments.last())) {
            qDebug() << "... caller requested version, printing and exiting";
            std::fputs(tavriVersion(), stdout);
            std::fflush(stdout);
            std::exit(0);
        }
    }
    qDebug() << "End Process Arguments";

    // The QML, sounds and images are compiled into the static core library;
    // its resources must be registered before the first window loads.
    Q_INIT_RESOURCE(tavri);

    // Before the first window, the splash included, and before the platform
    // loads its GL integration.
    RendererChoice::applyForProcess();
    applyDisplayAttributes();
    auto *app = new TavriApplication(QString::fromLatin1(kApplicationId), argc, argv);
    if (app->isRunning()) {
        const QString message = arguments.join(QStringLiteral("<!>"));
        qDebug() << "Another instance of Tavri is running! sending args..."
                 << TavriApplication::hideSecretsInMessage(message);
        const bool handedOver = app->sendMessage(message, kSendMessageTimeoutMs);
        if (!handedOver) {
            // Running beside it would share the home, its settings and its
            // database with a program that cannot be told anything.
            qWarning() << "Another instance of Tavri is running on this home and did not take the arguments;"
                          " this start ends rather than run beside it";
        }
        delete app;
        if (!handedOver) {
            flushLogLines();
            std::exit(EXIT_FAILURE);
        }
        return 0;
    }

    std::shared_future<QImage> splashPicture;
    if (std::none_of(arguments.cbegin(), arguments.cend(), TavriApplication::isHeadlessArgument)) {
        loadFontsAhead();
        splashPicture = loadPicturesAhead();
    }
    new LocalTimeZone(app);
    new CursorBlinkLimit(app);
    new PastedTextFilter(app);

    // SIGTERM, SIGINT and SIGHUP end the program in order, exactly as "-quit"
    // does; they are acted on once the event loop runs. So does the loss of
    // the X server, which Qt would answer by ending the process at once.
    const auto endInOrder = [app, handled = std::make_shared<bool>(false)](const QString &cause) {
        qDebug().noquote() << cause << (*handled ? "while shutting down" : "- shutting down");
        if (!*handled)
            app->onAppExit();
        *handled = true;
    };
    auto *shutdownSignals = new host::ShutdownSignals(app);
    QObject::connect(shutdownSignals, &host::ShutdownSignals::shutdownRequested, app, [endInOrder](int signalNumber) {
        endInOrder(QStringLiteral("Received ") + QLatin1String(host::ShutdownSignals::signalName(signalNumber)));
    });
    auto *xConnectionLoss = new host::XConnectionLoss(app);
    QObject::connect(xConnectionLoss, &host::XConnectionLoss::lost, app, [endInOrder](int error) {
        endInOrder(QStringLiteral("The connection to the X server was lost (error %1)").arg(error));
    });

    auto *qtTranslator = new QTranslator();
    qtTranslator->load(QStringLiteral("qt_") + QLocale::system().name(),
                       QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    app->installTranslator(qtTranslator);
    app->initialize(argc, argv);

    TavriSplashScreen *splash = nullptr;
    if (app->showUi()) {
        splash = new TavriSplashScreen(QPixmap::fromImage(
            splashPicture.valid() ? splashPicture.get() : ProgramIcon::readPng(QString::fromLatin1(kSplashPicture))));
        // The decoded picture is let go with the splash, not kept for the
        // program's life.
        splashPicture = {};
        splash->showCentred();
    }

    app->installNativeEventFilter(app);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf8"));
    app->setFont(QFont(QStringLiteral("Arial")));
    qRegisterMetaType<QModelIndex>("QModelIndex");

    if (app->showUi())
        app->showLoginPrompt(true, true);

    app->trackEvent(QStringLiteral("Application"), QStringLiteral("Launch"), QMap<QString, QString>());

    afterFirstFrame(app, [app] {
        // Every window shows the program's icon in its frame and in the task
        // bar; decoding its six sizes is not worth delaying the first frame,
        // and windows already shown take it up when it is set.
        QGuiApplication::setWindowIcon(ProgramIcon::icon());
        // Suspend and resume reach the native event filter as power
        // broadcasts; the system bus is looked up only now.
        new host::PowerEvents(QDBusConnection::systemBus(), app);
        qDebug() << "Start-up work after the first frame done";
    });

    delete splash;
    ox_set_application_crash_data("Before_app.exec()");
    qDebug() << "Application Initialized in" << stopwatch.elapsed() << "milliseconds";
    const int result = app->exec();
    ox_set_application_crash_data("after_app.exec()");

    QFontDatabase::removeAllApplicationFonts();
    stopwatch.restart();
    qDebug() << "Shutting down";

    if (QFileInfo::exists(QStringLiteral("upd_versions.xml"))) {
        qDebug() << "Update list found, starting the updater";
        host::ProgramLauncher::startDetachedFromCurrentDir(QStringLiteral("updater.exe"),
                                                           {QString::number(QCoreApplication::applicationPid())});
    }

    qDebug() << "Application Shutdown in" << stopwatch.elapsed() << "milliseconds";
    ox_set_application_crash_data("exiting_realmain()");
    delete qtTranslator;
    delete app;
    return result;
}
