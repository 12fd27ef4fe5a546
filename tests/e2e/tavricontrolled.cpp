// The program with the test control socket: exactly tavri, plus a
// TestControlServer on the local socket that TAVRI_TEST_CONTROL names,
// started once the event loop runs. TAVRI_TEST_SHORT_LINK_HOST, when set,
// replaces the deployment's link-shortener host (which a test machine cannot
// reach) with a host:port that answers link requests, such as the dev
// gateway. TAVRI_TEST_WORLD_REPLY_MS, when set, is how long the voice SDK
// waits for each answer of the shared voice world.
#include "crashstacks.h"
#include "ostrelsdk_control.h"
#include "realmain.h"
#include "socialmanager.h"
#include "testcontrolserver.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

void startTestControl()
{
    const QString name = qEnvironmentVariable("TAVRI_TEST_CONTROL");
    if (name.isEmpty())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [name] {
        const QString shortLinkHost = qEnvironmentVariable("TAVRI_TEST_SHORT_LINK_HOST");
        if (!shortLinkHost.isEmpty()) {
            QSocialManager *social = QSocialManager::getInstance();
            if (!social) {
                std::fprintf(stderr, "tavri-controlled: no social manager to point at %s\n", qPrintable(shortLinkHost));
                return;
            }
            social->setShortLinkHost(shortLinkHost);
        }
        const QByteArray replyMs = qgetenv("TAVRI_TEST_WORLD_REPLY_MS");
        if (!replyMs.isEmpty() && oxc_set_world_reply_ms(replyMs.toInt()) != 0) {
            std::fprintf(stderr, "tavri-controlled: no world reply time %s\n", replyMs.constData());
            return;
        }
        auto *server = new TestControlServer(QCoreApplication::instance());
        QString error;
        if (!server->listen(name, &error)) {
            std::fprintf(stderr, "tavri-controlled: cannot listen on %s: %s\n", qPrintable(name), qPrintable(error));
            return;
        }
        std::printf("CONTROL READY\n");
        std::fflush(stdout);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startTestControl)

int main(int argc, char *argv[])
{
    // A crash of the driven program prints every thread's stack on its
    // standard error, which the tests keep beside a failed test's folders.
    // The program's own fatal-signal handlers, installed later, pass the
    // signal on to this one.
    tavritest::printStacksOnCrash();
    return guardedMain(argc, argv);
}
