// StartupProbe: a developer tool for the start-up benchmark, off unless the environment sets TAVRI_STARTUP_PROBE.

#include "startupprobe.h"

#include "logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

void print(const char *what, const QByteArray &value)
{
    // After the log lines that came before it.
    flushLogLines();
    std::printf("STARTUP-PROBE %s %s\n", what, value.constData());
    std::fflush(stdout);
}

QByteArray now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return QByteArray::number(qint64(time.tv_sec) * 1000000000 + time.tv_nsec);
}

// Notes the first expose event that leaves the window exposed.
class ExposeWatcher : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            print("exposed", now());
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// The main thread's time so far, from the kernel's scheduler statistics:
// "<ns running> <ns waiting for a processor>". What is left of the time since
// the start is time it spent blocked, waiting on another thread or the disk.
QByteArray mainThreadTimes()
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(QCoreApplication::applicationPid()));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("unknown");
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(0) + ' ' + fields.at(1) : QByteArrayLiteral("unknown");
}

} // namespace

void StartupProbe::watch(QQuickWindow *window)
{
    if (!window || !qEnvironmentVariableIsSet("TAVRI_STARTUP_PROBE"))
        return;
    window->installEventFilter(new ExposeWatcher(window));
    auto frame = std::make_shared<QMetaObject::Connection>();
    *frame = QObject::connect(window, &QQuickWindow::frameSwapped, window, [frame] {
        print("frame", now());
        print("main-thread", mainThreadTimes());
        QObject::disconnect(*frame);
    });
    // On the render thread, where the scene graph's context is current.
    auto renderer = std::make_shared<QMetaObject::Connection>();
    *renderer = QObject::connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [window, renderer] {
            QByteArray name("software");
            if (QOpenGLContext *context = QOpenGLContext::currentContext())
                name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
            else if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
                name = "unknown";
            print("renderer", name);
            QObject::disconnect(*renderer);
        },
        Qt::DirectConnection);
}
