// TavriApplication: diagnostics - the log, secrets kept out of it, usage events,
// the crash report and the call statistics the user can copy. A group of
// methods of TavriApplication, kept apart from its other files: they act on
// the services and the log, and keep no state of their own.

#include "tavriapplication.h"

#include <QHash>
#include <QSettings>

#include "callsessionstat.h"
#include "callsessionstats.h"
#include "crashlogattachment.h"
#include "logging.h"
#include "ostrelsdk.h"
#include "socialmanager.h"
#include "voicemanager.h"

namespace {

// Warnings of the program's own QML files become "Error" events. The log
// handler may run on any thread; the event is sent from the GUI thread.
void reportQmlWarning(const QString &message)
{
    TavriApplication *app = TavriApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [app, message] { app->trackEvent(QStringLiteral("Error"), message, QStringList()); }, Qt::AutoConnection);
}

} // namespace

QString TavriApplication::hideSecrets(const QString &argument)
{
    if (!argument.startsWith(QLatin1String("-svc")))
        return argument;
    QStringList fields = argument.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (fields.size() < 2)
        return argument;
    fields[1] = QStringLiteral("<hidden>");
    return fields.join(QLatin1Char(':'));
}

QStringList TavriApplication::hideSecretsInArguments(const QStringList &arguments)
{
    QStringList hidden;
    hidden.reserve(arguments.size());
    for (const QString &argument : arguments) {
        if (!hidden.isEmpty() && hidden.last() == QLatin1String("-svc")) {
            // "-svc RID:TOKEN:..." as two arguments: the token is the second field.
            const QString asValue = hideSecrets(QStringLiteral("-svc") + argument).mid(4);
            hidden.append(asValue == argument ? QStringLiteral("<hidden>") : asValue);
        } else {
            hidden.append(hideSecrets(argument));
        }
    }
    return hidden;
}

QString TavriApplication::hideSecretsInMessage(const QString &message)
{
    const QString separator = QStringLiteral("<!>");
    return cutForLog(hideSecretsInArguments(message.split(separator, Qt::KeepEmptyParts)).join(separator));
}

void TavriApplication::setupLogging()
{
    if (installLogMessageHandler(m_tavriLogLevel)) {
        qDebug() << "Logging started";
        const QString path = currentLogFilePath();
        if (!path.isEmpty())
            qDebug() << "Logging to:" << path;
    }
    setQmlWarningReporter(&reportQmlWarning);
    m_chatLogDirectory = setupChatLogFolder();
}

void TavriApplication::logSettings()
{
    QSettings settings;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        // Any spelling of "password" in a key name marks a secret.
        if (key.contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            qDebug().noquote() << key + QStringLiteral(": <hidden>");
            continue;
        }
        const QVariant value = settings.value(key);
        if (value.canConvert<QString>())
            qDebug().noquote() << key + QStringLiteral(": ") + value.toString();
        else
            qDebug().noquote().nospace() << key << ": " << value;
    }
}

void TavriApplication::trackEvent(const QString &category, const QString &label, const QMap<QString, QString> &params)
{
    if (!m_socialManager)
        return;
    QStringList details;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        details.append(it.key() + QLatin1Char(':') + it.value());
    m_socialManager->logEvent(category, label, details);
}

void TavriApplication::trackEvent(const QString &category, const QString &label, const QStringList &params)
{
    if (!m_socialManager)
        return;
    // In the order given: of a long event the service keeps the first
    // fields, which the caller puts first (a survey's rating before the
    // call's statistics).
    QStringList details;
    QHash<QString, int> placeOfKey;
    for (const QString &entry : params) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        const QString key = colon < 0 ? entry : entry.left(colon);
        const QString detail = key + QLatin1Char(':') + (colon < 0 ? QString() : entry.mid(colon + 1));
        const auto place = placeOfKey.constFind(key);
        if (place != placeOfKey.cend()) {
            details[*place] = detail;
        } else {
            placeOfKey.insert(key, details.size());
            details.append(detail);
        }
    }
    m_socialManager->logEvent(category, label, details);
}

void TavriApplication::trackOnSettingChanged(const QString &key, const QVariant &value)
{
    trackEvent(QStringLiteral("SettingsChange"), key, QStringList{QStringLiteral("v:") + value.toString()});
}

void TavriApplication::attachLogToCrashReport()
{
    if (ox_get_crash_dump_count() < 1)
        return;
    CrashLogAttachment::attach(sdkLogDirectory(), CrashLogAttachment::crashDumpDirectory(), currentLogFilePath());
}

void TavriApplication::copyCallStatsToClipboard()
{
    if (!m_callStats)
        return;
    // Every role of a sample, its end time included, as one comma-separated
    // column each; a header line of the role names comes first.
    const QHash<int, QByteArray> names = m_callStats->roleNames();
    QStringList header;
    for (int role = CallSessionStats::StartTimeRole; role <= CallSessionStats::UtcEndTimeRole; ++role)
        header.append(QString::fromUtf8(names.value(role)));
    QString table = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    const int rows = m_callStats->rowCount(QModelIndex());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_callStats->index(row, 0);
        QStringList values;
        for (int role = CallSessionStats::StartTimeRole; role <= CallSessionStats::UtcEndTimeRole; ++role)
            values.append(m_callStats->data(index, role).toString());
        table += values.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    copyTextToClipboard(table);
}

void TavriApplication::clearCallStats()
{
    if (m_callStats)
        m_callStats->clear();
}

void TavriApplication::requestConnectionQualityStatsUpdate()
{
    if (m_voiceManager)
        m_voiceManager->requestConnectionQualityStatsUpdate();
}

void TavriApplication::forceCrash()
{
    ox_set_application_crash_data("forcing_crash");
}
