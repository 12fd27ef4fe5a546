// RuntimeSettingsFile: reads the server overrides of a RuntimeSettings.qml file without trusting it.

#include "runtimesettingsfile.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QScopedPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Lets the engine read local files only: every other request fails and is
// noted.
class LocalOnlyAccessManager : public QNetworkAccessManager
{
public:
    LocalOnlyAccessManager(QStringList *refused, QMutex *lock, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_refused(refused)
        , m_lock(lock)
    {
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        const QUrl url = request.url();
        if (url.isLocalFile() || url.scheme() == QLatin1String("qrc"))
            return QNetworkAccessManager::createRequest(op, request, data);
        {
            QMutexLocker locker(m_lock);
            m_refused->append(url.toString());
        }
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl(QStringLiteral("refused:"))), data);
    }

private:
    QStringList *m_refused;
    QMutex *m_lock;
};

class LocalOnlyFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // The engine may ask for managers on its loader thread as well.
    QNetworkAccessManager *create(QObject *parent) override
    {
        return new LocalOnlyAccessManager(&m_refused, &m_lock, parent);
    }
    QStringList refused()
    {
        QMutexLocker locker(&m_lock);
        return m_refused;
    }

private:
    QMutex m_lock;
    QStringList m_refused;
};

// The text of a string property of the settings object; empty (with an
// error) when the property holds anything but a string.
QString stringProperty(const QObject *object, const char *name, QStringList &errors)
{
    const QVariant value = object->property(name);
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.userType() != QMetaType::QString) {
        errors << QStringLiteral("Ignoring RuntimeSettings property %1 - it is not a string but %2")
                      .arg(QLatin1String(name), QLatin1String(value.typeName()));
        return QString();
    }
    return value.toString();
}

// What the reading thread and the caller share; it lives as long as either
// still needs it, since the caller may give up on a thread that never ends.
struct Shared {
    QMutex mutex;
    QQmlEngine *engine = nullptr; // while the thread runs the file
    RuntimeSettingsFile::Result result;
};

void runFile(const QString &path, int timeLimitMs, const std::shared_ptr<Shared> &shared)
{
    RuntimeSettingsFile::Result result;
    {
        LocalOnlyFactory factory;
        QQmlEngine engine;
        engine.setNetworkAccessManagerFactory(&factory);
        QList<QQmlError> scriptErrors;
        QObject::connect(&engine, &QQmlEngine::warnings,
                         [&scriptErrors](const QList<QQmlError> &warnings) { scriptErrors += warnings; });
        {
            QMutexLocker locker(&shared->mutex);
            shared->engine = &engine;
        }
        QQmlComponent component(&engine, QUrl::fromLocalFile(path), QQmlComponent::PreferSynchronous);
        if (component.isLoading()) {
            // Waiting on the network, which refuses at once: the component
            // settles (as an error) before the engine goes.
            QEventLoop loop;
            QObject::connect(&component, &QQmlComponent::statusChanged, &loop, &QEventLoop::quit);
            QTimer::singleShot(timeLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QScopedPointer<QObject> settings(component.isReady() ? component.create() : nullptr);
        scriptErrors += component.errors();
        for (const QString &url : factory.refused())
            result.errors << QStringLiteral("it asks for %1 from the network").arg(url);
        if (engine.isInterrupted())
            result.errors << QStringLiteral("its script did not finish in time");
        for (const QQmlError &error : qAsConst(scriptErrors))
            result.errors << error.toString();
        if (component.isLoading())
            result.errors << QStringLiteral("it needs something from the network");
        if (settings && result.errors.isEmpty()) {
            result.domain = stringProperty(settings.data(), "domain", result.errors);
            result.applicationServer = stringProperty(settings.data(), "applicationServer", result.errors);
            result.downloadServer = stringProperty(settings.data(), "downloadServer", result.errors);
            result.loaded = true;
        } else if (result.errors.isEmpty()) {
            result.errors << QStringLiteral("no object created from %1").arg(path);
        }
        settings.reset();
        QMutexLocker locker(&shared->mutex);
        shared->engine = nullptr;
    }
    shared->result = result;
}

// A file being read on a thread of its own.
struct Reading {
    std::shared_ptr<Shared> shared;
    QThread *thread = nullptr;
};

Reading start(const QString &path, int timeLimitMs)
{
    Reading reading;
    reading.shared = std::make_shared<Shared>();
    reading.thread =
        QThread::create([path, timeLimitMs, shared = reading.shared] { runFile(path, timeLimitMs, shared); });
    reading.thread->start();
    return reading;
}

// Waits for the reading's thread for the time limit; then interrupts the
// script and waits as long once more. The thread is deleted once it has
// ended; a thread still held is left behind, to delete itself if it ever
// ends. False when the thread was left behind.
bool finish(const Reading &reading, int timeLimitMs)
{
    if (!reading.thread->wait(timeLimitMs)) {
        {
            QMutexLocker locker(&reading.shared->mutex);
            if (reading.shared->engine)
                reading.shared->engine->setInterrupted(true);
        }
        // An interrupted script ends at once; anything else that holds the
        // thread is given a moment more and then left behind.
        if (!reading.thread->wait(timeLimitMs)) {
            QObject::connect(reading.thread, &QThread::finished, reading.thread, &QObject::deleteLater);
            return false;
        }
    }
    delete reading.thread;
    return true;
}

// The reading started ahead of its use, and the file it reads.
struct Ahead {
    QMutex mutex;
    QString path;
    Reading reading;
};

Ahead &ahead()
{
    static Ahead pending;
    return pending;
}

// Takes the reading started ahead for `path`; a reading of another file is
// finished unused.
Reading takeAhead(const QString &path, int timeLimitMs)
{
    Reading taken;
    QString takenPath;
    {
        QMutexLocker locker(&ahead().mutex);
        std::swap(taken, ahead().reading);
        std::swap(takenPath, ahead().path);
    }
    if (taken.thread && takenPath != path) {
        finish(taken, timeLimitMs);
        return {};
    }
    return taken;
}

} // namespace

void RuntimeSettingsFile::readAhead(const QString &path, int timeLimitMs)
{
    takeAhead(QString(), timeLimitMs);
    if (!QFileInfo::exists(path))
        return;
    Reading reading = start(path, timeLimitMs);
    QMutexLocker locker(&ahead().mutex);
    ahead().path = path;
    ahead().reading = reading;
}

RuntimeSettingsFile::Result RuntimeSettingsFile::read(const QString &path, int timeLimitMs)
{
    Reading reading = takeAhead(path, timeLimitMs);
    if (!reading.thread) {
        if (!QFileInfo::exists(path))
            return {};
        reading = start(path, timeLimitMs);
    }
    if (!finish(reading, timeLimitMs)) {
        Result gaveUp;
        gaveUp.errors << QStringLiteral("it did not finish within %1 ms; left unread").arg(2 * timeLimitMs);
        return gaveUp;
    }
    return reading.shared->result;
}
