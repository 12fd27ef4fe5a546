// The program's settings and persistence service.

#include "storagemanager.h"

#include "autostartentry.h"
#include "databasewritequeue.h"
#include "keychainsecretstore.h"
#include "privatefiles.h"
#include "programicon.h"
#include "realmuserinterface.h"
#include "reportassertionfailure.h"
#include "urlschemeregistration.h"
#include "version.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVector>

#include <initializer_list>
#include <utility>

namespace {

StorageManager *s_instance = nullptr;

constexpr int kSchemaVersion = 13;
constexpr int kMaxRecentConversations = 10;

const QString kRunAtStartupKey = QStringLiteral("settingsRunAtStartup");
const QString kPerformanceLevelKey = QStringLiteral("settingsPerformanceLevel");
const QString kShowHintsKey = QStringLiteral("settingsShowHints");
const QString kShowHintGroup = QStringLiteral("settingsShowHint");
const QString kDefaultsPrefix = QStringLiteral("defaults.");
const QString kUserVolumePrefix = QStringLiteral("settingsUserVolumeAdjust_");

// The settings table: the key string and the default of each NamedSettings
// value, indexed by value. The key strings are stored data: misspellings and
// irregular suffixes included, they must never change. The default is what
// the setting reads as, asked for by value, while nothing is stored; a reader
// may still pass a default of its own, and reads by key string give only
// what is stored (or the reader's default). Settings without one read as an
// invalid value: key suffixes, keys nothing reads, and window places, whose
// readers take an absent value as "no saved place".
struct NamedSetting {
    const char *key;
    QVariant defaultValue;
};
const NamedSetting kNamedSettings[] = {
    {nullptr, {}}, // 0 SettingsKeyUnnamed
    {"settingsAutoLogin", true},
    {"_password", {}},
    {"settingAudioDeviceForRender", {}},
    {"settingAudioDeviceForCapture", {}},
    {"vad_sensitivity", 18},
    {"vad_noisefloor", 10},
    {"vad_hangover_s", 2},
    {"settingsShowOfflineFriends", true},
    {"settingsMicVolumePercent", 50},
    {"settingsSpeakerVolumePercent", 50}, // 10
    {"settingVoiceFont", 0},
    {"settingsPttMode", 0},
    {"settingsPttKeyCodeV2", 162 /* VK_LCONTROL */},
    {"settingsKeyCodesetPTT", {}},
    {"settingsKeyCodesetPTTString", QString()},
    {"settingsPreferredAudioOutputDevice", QString()},
    {"settingsPreferredAudioInputDevice", QString()},
    {"settingsTTSminimizedOnly", false},
    {"settingsSpeakChannelJoin", {}},
    {"settingsSpeakMessages", {}}, // 20
    {"settingsSpeakMotD", {}},
    {"settingsSpeakUserJoin", {}},
    {"settingsSpeakFriendRequest", {}},
    {"settingsSpeakChannelInvite", {}},
    {"settingsSpeakAllNotifications", {}},
    {"settingsTTSvolume", 35},
    {"settingsTTSvoice", QString()},
    {"settingsPopupsChatMessage", true},
    {"settingsPopupFriendRequest", true},
    {"settingsPopupChannelInvite", true}, // 30
    {"settingsPopupsOthers", true},
    {"settingsRunAtStartup", false},
    {"settingsJoinChWithHyperlink", true},
    {"settingsLogging", {}},
    {"_presence_customMessage", {}},
    {"notificationCheckInterval", 300000},
    {"lastPresenceState", int(Tavri::RealmUserInterface::Online)},
    {"settingsAppIdleInterval", 900},
    {"mainWindow.x", {}},
    {"mainWindow.y", {}}, // 40
    {"mainWindow.width", {}},
    {nullptr, {}}, // 42 SettingsKeyMainWindowHeight
    {"mainWindow.staysOnTop", false},
    {"showCustomNames", false},
    {"useDevelopmentServers", false},
    {"settingsShowEmailSharing", false},
    {"settingsSesionStatisticsTimeout", {}},
    {"settingsSessionStatisticsSamplesNum", {}},
    {"settingsPostCallSurveyDisabled", false},
    {"settingsPostCallSurveyStartNum", 2}, // 50
    {"settingsPostCallSurveyRepeatNum", 5},
    {"settingsSavePasswordsForChannels", true},
    {"settingsShowTimestampsInChat", true},
    {"chatWindow.x", {}},
    {"chatWindow.y", {}},
    {"chatWindow.width", {}},
    {"chatWindow.height", {}},
    {"settingsUseAdvancedAGC", true},
    {"settingsDisableChannelIdleTimeout", 0},
    {nullptr, {}}, // 60 SettingsKeyUserVolumeAdjustPrefix
    {"settingsShowHints", true},
    {"settingsSkin", QStringLiteral("Default")},
    {"locale", QStringLiteral("en")},
    {"settingsNotificationsPaneHeight", 80},
    {"settingsLogChatMessages", true},
    {"chatLogWindow.x", {}},
    {"chatLogWindow.y", {}},
    {"chatLogWindow.w", {}},
    {"chatLogWindow.h", {}}, // 69
};
constexpr int kSettingsKeyCount = int(sizeof(kNamedSettings) / sizeof(kNamedSettings[0]));
static_assert(kSettingsKeyCount == StorageManager::SettingsKeyChatLogWindowHeight + 1,
              "one row per NamedSettings value");

// Keys whose values are secrets: stored, but never announced or logged.
bool isPasswordKey(const QString &key)
{
    return key.contains(QLatin1String("password")) || key.contains(QLatin1String("passwd"));
}

// Settings that hot paths read: the time stamps and the log of every chat
// line, and whether names show as their owners chose them.
bool isCachedKey(const QString &key)
{
    return key == QLatin1String("settingsShowTimestampsInChat") || key == QLatin1String("settingsLogChatMessages")
           || key == QLatin1String("showCustomNames");
}

// Keys whose values go to the secret store: the saved sign-in password and
// remembered channel passwords.
bool isSecretKey(const QString &key)
{
    return key == QLatin1String("password") || key.endsWith(QLatin1String("_password"));
}

QString secretName(const QString &group, const QString &key)
{
    return group.isEmpty() ? key : group + QLatin1Char('/') + key;
}

// Characters a file name cannot hold on any desktop platform, besides the
// path separators; they would otherwise reach outside the data folder or
// make the file impossible to create.
bool isUnsafeFileNameCharacter(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\<>\"|?*").contains(c);
}

// The secret-store entry that keeps a copy of the saved sign-in name.
const QString kUsernameSecret = QStringLiteral("username");
// The length shown for a saved password whose true length was lost.
constexpr int kRestoredPasswordLength = 8;

// `path`, or the first of `path`-2, `path`-3, ... that is free: an earlier
// copy set aside is never overwritten.
QString freeAsidePath(const QString &path)
{
    QString candidate = path;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// The lines of a settings file that the settings store could have written
// itself: text, each a blank line, a comment, a section header or a key with
// its value. What the store writes is printable and ends every line.
enum class SettingsLine { Blank, Section, Entry, Damaged };

SettingsLine settingsLineKind(const QByteArray &line)
{
    for (const char c : line) {
        const auto byte = uchar(c);
        if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7f)
            return SettingsLine::Damaged;
    }
    if (QString::fromUtf8(line).toUtf8() != line)
        return SettingsLine::Damaged;
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith(';'))
        return SettingsLine::Blank;
    if (text.startsWith('['))
        return text.size() > 2 && text.endsWith(']') ? SettingsLine::Section : SettingsLine::Damaged;
    return text.indexOf('=') > 0 ? SettingsLine::Entry : SettingsLine::Damaged;
}

struct SalvagedSettings {
    QByteArray text;     // the readable lines, in their sections
    int entries = 0;     // settings among them
    bool damaged = true; // anything was left out, or there was nothing
};

// Keeps the readable lines of a settings file. A damaged section header
// loses the lines under it, which would otherwise land in the section
// before; a last line without its end was cut short and is left out.
SalvagedSettings salvageSettings(const QByteArray &contents)
{
    SalvagedSettings salvaged;
    salvaged.damaged = contents.isEmpty() || !contents.endsWith('\n');
    QList<QByteArray> lines = contents.split('\n');
    lines.removeLast(); // empty after the last end of line, or cut short
    bool inReadableSection = true;
    for (const QByteArray &line : qAsConst(lines)) {
        switch (settingsLineKind(line)) {
        case SettingsLine::Blank:
            salvaged.text += line + '\n';
            break;
        case SettingsLine::Section:
            inReadableSection = true;
            salvaged.text += line + '\n';
            break;
        case SettingsLine::Entry:
            if (!inReadableSection)
                break;
            salvaged.text += line + '\n';
            ++salvaged.entries;
            break;
        case SettingsLine::Damaged:
            salvaged.damaged = true;
            if (line.trimmed().startsWith('['))
                inReadableSection = false;
            break;
        }
    }
    return salvaged;
}

QString sqlError(const QSqlQuery &query)
{
    return query.lastError().text();
}

// Runs one statement with its named values bound; returns its error, an
// invalid one when it succeeded.
QSqlError execBound(QSqlDatabase &database, const QString &sql,
                    std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QSqlQuery query(database);
    // A statement prepared while another process holds the file fails with
    // the lock, which exec() would replace by a binding error.
    if (!query.prepare(sql))
        return query.lastError();
    for (const auto &value : values)
        query.bindValue(QLatin1String(value.first), value.second);
    return query.exec() ? QSqlError() : query.lastError();
}

// Reads are not retried: a locked file answers nothing this time, and the
// log says why.
void logFailedRead(const char *what, const QSqlError &error)
{
    if (DatabaseWriteQueue::isLockError(error))
        qWarning().noquote() << "The database is locked by another process;" << what << "are not read this time -"
                             << error.text();
    else
        qWarning().noquote() << "Failed to read" << what << "-" << error.text();
}

} // namespace

StorageManager::StorageManager(QObject *parent)
    : QObject(parent)
    , m_writeQueue(std::make_unique<DatabaseWriteQueue>())
{
    if (s_instance)
        reportAssertionFailure("!s_instance", __FILE__, __LINE__, Q_FUNC_INFO, true);
    else
        s_instance = this;

    PrivateFiles::restrictNewFiles();
    connect(m_writeQueue.get(), &DatabaseWriteQueue::stillLocked, this, &StorageManager::databaseLocked);
    m_secretStore = std::make_unique<KeychainSecretStore>(QStringLiteral("Tavri"));
    const SettingsAside aside = setUnusableSettingsFileAside();
    PrivateFiles::replaceForeignLink(QSettings().fileName());

    QSettings settings;
    const QString version = QString::fromLatin1(tavriVersion());
    if (settings.value(QStringLiteral("version"), QStringLiteral("0")).toString() != version) {
        settings.setValue(QStringLiteral("version"), version);
        settings.sync();
    }
    PrivateFiles::narrowProgramFiles(settings.fileName());
    registerUrlProtocol();
    // Told once the event loop runs: by then the program has connected to
    // the signal (and tests have put in their secret store).
    if (!aside.asidePath.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, aside] { announceSettingsSetAside(aside); }, Qt::QueuedConnection);
}

StorageManager::SettingsAside StorageManager::setUnusableSettingsFileAside()
{
    // The settings file's path, worked out without QSettings, which would
    // read the whole file before anything could be checked.
    const QString organization = QCoreApplication::organizationName().isEmpty() ? QStringLiteral("Unknown Organization")
                                                                                : QCoreApplication::organizationName();
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
                         + organization + QLatin1Char('/') + QCoreApplication::applicationName()
                         + QStringLiteral(".conf");
    SettingsAside result;
    const QFileInfo info(file);
    if (!info.exists())
        return result;
    if (info.isFile() && info.size() > kMaxSettingsFileBytes) {
        const QString aside = freeAsidePath(file + QStringLiteral(".too-large"));
        const bool moved = QFile::rename(file, aside);
        qWarning().noquote() << "Settings file" << file << "is" << info.size() << "bytes, more than"
                             << kMaxSettingsFileBytes
                             << (moved ? "- kept aside as " + aside + ", starting anew"
                                       : QStringLiteral("- could not be moved aside"));
        if (moved)
            result.asidePath = aside;
        return result;
    }

    SalvagedSettings salvaged;
    if (info.isFile()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "Settings file" << file << "cannot be opened:" << in.errorString();
            return result;
        }
        salvaged = salvageSettings(in.readAll());
        if (!salvaged.damaged)
            return result;
    }
    // The file as it was is kept for a look; what could be read of it goes
    // on in a new one.
    const QString aside = freeAsidePath(file + QStringLiteral(".unreadable"));
    if (!QFile::rename(file, aside) && !QDir().rename(file, aside)) {
        qWarning().noquote() << "Settings file" << file << "cannot be read in full and could not be moved aside";
        return result;
    }
    if (!salvaged.text.isEmpty()) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(salvaged.text) != salvaged.text.size())
            qWarning().noquote() << "The readable settings could not be written to" << file << out.errorString();
    }
    PrivateFiles::narrow(aside);
    result.asidePath = aside;
    result.settingsKept = salvaged.entries > 0;
    qWarning().noquote() << "Settings file" << file << (info.isFile() ? "is partly unreadable;" : "is not a file;")
                         << "it is kept as" << aside << "and" << salvaged.entries << "settings read from it are kept";
    return result;
}

void StorageManager::announceSettingsSetAside(const SettingsAside &aside)
{
    // The sign-in name lost with the file is also in the secret store; the
    // saved password is read from there anyway.
    QString storedName;
    if (getUsername().isEmpty() && m_secretStore
        && m_secretStore->read(kUsernameSecret, &storedName) == SecretStore::Done && !storedName.isEmpty()) {
        QSettings settings;
        settings.setValue(QStringLiteral("username"), storedName);
        settings.sync();
        qWarning() << "The saved sign-in name is restored from the secret store";
    }
    const bool signInKept = !getUsername().isEmpty() && !getPassword().isEmpty();
    // The login window fills its password field, and signs in by itself,
    // only when it knows a length to show: the true one was lost with the
    // file.
    if (signInKept && getPasswordLength() <= 0)
        setPasswordLength(kRestoredPasswordLength);
    emit settingsSetAside(aside.asidePath, aside.settingsKept, signInKept);
}

void StorageManager::setSecretStore(std::unique_ptr<SecretStore> store)
{
    m_secretStore = std::move(store);
    m_secretFallbackLogged = false;
}

QVariant StorageManager::readSecret(const QString &group, const QString &key, const QVariant &defaultValue) const
{
    QString secret;
    const SecretStore::Result result =
        m_secretStore ? m_secretStore->read(secretName(group, key), &secret) : SecretStore::Unavailable;
    if (result == SecretStore::Done)
        return secret;
    if (result != SecretStore::NotFound)
        noteSecretFallback(result);
    // Not in the store: kept in the settings file, or not moved yet.
    QSettings settings;
    if (!group.isEmpty())
        settings.beginGroup(group);
    return settings.value(key, defaultValue);
}

void StorageManager::writeSecret(const QString &group, const QString &key, const QString &secret)
{
    QSettings settings;
    if (!group.isEmpty())
        settings.beginGroup(group);
    const QString name = secretName(group, key);
    const SecretStore::Result result = m_secretStore ? m_secretStore->write(name, secret) : SecretStore::Unavailable;
    if (result == SecretStore::Done) {
        // Moved: no copy stays in the settings file.
        if (settings.contains(key)) {
            settings.remove(key);
            settings.sync();
        }
        return;
    }
    noteSecretFallback(result);
    // An older copy in a store that refused the write would shadow this one.
    if (result == SecretStore::Refused)
        m_secretStore->remove(name);
    settings.setValue(key, secret);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning().noquote().nospace() << "Failed setting " << key << ": " << settings.status();
}

void StorageManager::removeSecret(const QString &group, const QString &key)
{
    if (m_secretStore)
        m_secretStore->remove(secretName(group, key));
    QSettings settings;
    if (!group.isEmpty())
        settings.beginGroup(group);
    if (settings.contains(key)) {
        settings.remove(key);
        settings.sync();
    }
}

void StorageManager::noteSecretFallback(int result) const
{
    if (m_secretFallbackLogged)
        return;
    m_secretFallbackLogged = true;
    if (result == SecretStore::Refused)
        qWarning() << "The secret store refused a request; saved passwords are kept in the owner-only settings file";
    else
        qWarning() << "No secret store available; saved passwords are kept in the owner-only settings file";
}

StorageManager::~StorageManager()
{
    // Writes still kept for a locked file get their last try while the
    // connection is there.
    m_writeQueue.reset();
    if (m_database.isValid()) {
        const QString connection = m_database.connectionName();
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
    if (s_instance == this)
        s_instance = nullptr;
}

StorageManager *StorageManager::getInstance()
{
    if (!s_instance)
        new StorageManager();
    return s_instance;
}

QString StorageManager::getInstallGuid()
{
    return getInstance()->installGuid();
}

bool StorageManager::getLogMeIn()
{
    return getInstance()->logMeIn();
}

int StorageManager::getMicVolumePercent()
{
    return getInstance()->readPercent(SettingsKeyMicVolumePercent, "microphone volume (");
}

int StorageManager::getSpeakerVolumePercent()
{
    return getInstance()->readPercent(SettingsKeySpeakerVolumePercent, "speaker volume (");
}

bool StorageManager::getUseAdvancedAgc()
{
    return getInstance()->getSettingsValue(SettingsUseAdvancedAGC).toBool();
}

void StorageManager::setUseAdvancedAgc(bool enabled)
{
    getInstance()->setSettingsValue(SettingsUseAdvancedAGC, enabled);
}

QString StorageManager::getSettingsKeyName(NamedSettings setting)
{
    // Made once, so that settings read by value on hot paths (one per chat
    // line) make no string.
    static const QVector<QString> names = [] {
        QVector<QString> keys(kSettingsKeyCount);
        for (int i = 0; i < kSettingsKeyCount; ++i)
            keys[i] = QString::fromLatin1(kNamedSettings[i].key);
        return keys;
    }();
    const int index = int(setting);
    if (index < 0 || index >= kSettingsKeyCount || !kNamedSettings[index].key) {
        qDebug() << "IMPLEMENTATION ISSUE - PLEASE IMPLEMENT TRANSLATION FOR SETTING KEY" << index;
        return QString();
    }
    return names.at(index);
}

StorageManager::NamedSettings StorageManager::getNamedSettingsFromKey(const QString &key)
{
    for (int i = 1; i < kSettingsKeyCount; ++i) {
        if (kNamedSettings[i].key && key == QLatin1String(kNamedSettings[i].key))
            return NamedSettings(i);
    }
    return SettingsKeyUnnamed;
}

QString StorageManager::userGroup(const QString &settingsGroup) const
{
    return settingsGroup.isEmpty() ? m_databaseName : settingsGroup;
}

void StorageManager::setSettingsValue(const QString &key, const QVariant &value, const QString &settingsGroup)
{
    if (key.isEmpty()) {
        qCritical().noquote() << "Invalid Setting Key. Failed setting for key " << key;
        return;
    }
    if (!key.contains(QLatin1String("mainWindow"))) {
        if (isPasswordKey(key))
            qDebug().noquote().nospace() << "settings value " << key << " set";
        else
            qDebug().noquote().nospace() << "settings value " << key << " set to " << value;
    }

    if (key == kRunAtStartupKey) {
        const QStringList arguments = QCoreApplication::arguments();
        const QString command = value.toBool() && !arguments.isEmpty() ? arguments.first() : QString();
        if (!host::AutostartEntry::setCommand(command))
            qWarning() << "Could not update the start-at-login entry";
    } else if (key == kPerformanceLevelKey) {
        const PerformanceLevel level = value.toBool() ? PerformancePrettiest : PerformanceFastest;
        if (getPerformanceLevel() != level)
            setPerformanceLevel(level);
        return;
    }

    if (isSecretKey(key)) {
        writeSecret(userGroup(settingsGroup), key, value.toString());
        return;
    }

    QSettings settings;
    const QString group = userGroup(settingsGroup);
    if (!group.isEmpty())
        settings.beginGroup(group);
    const bool changed = !settings.contains(key) || !(settings.value(key) == value);
    settings.setValue(key, value);
    settings.sync();
    m_cachedSettings.clear();
    if (settings.status() != QSettings::NoError) {
        qWarning().noquote().nospace() << "Failed setting " << key << ": " << settings.status();
        return;
    }
    if (changed)
        notifySettingChanged(key, value);
}

void StorageManager::setSettingsValue(NamedSettings setting, const QVariant &value)
{
    setSettingsValue(getSettingsKeyName(setting), value, QString());
}

QVariant StorageManager::getSettingsValue(const QString &key, const QVariant &defaultValue,
                                          const QString &settingsGroup)
{
    // Settings read for every chat line or name comparison are kept after
    // their first read; every write through this class forgets them. They
    // are answered first, without making a string: none of them is empty,
    // secret or worked out.
    const bool cached = isCachedKey(key);
    if (cached) {
        const auto group = m_cachedSettings.constFind(userGroup(settingsGroup));
        if (group != m_cachedSettings.constEnd()) {
            const auto known = group->constFind(key);
            if (known != group->constEnd())
                return known->first ? known->second : defaultValue;
        }
    }
    if (key.isEmpty()) {
        qCritical().noquote() << "Invalid Key. Failed Setting query for key " << key;
        return defaultValue;
    }
    if (key == kRunAtStartupKey) {
        // On when the entry starts exactly what started this process.
        const QStringList arguments = QCoreApplication::arguments();
        const QString command = host::AutostartEntry::command();
        return !command.isEmpty() && !arguments.isEmpty() && command == arguments.first();
    }
    if (key == kPerformanceLevelKey)
        return int(getPerformanceLevel());
    if (isSecretKey(key))
        return readSecret(userGroup(settingsGroup), key, defaultValue);

    const QString group = userGroup(settingsGroup);
    QSettings settings;
    if (!group.isEmpty())
        settings.beginGroup(group);
    if (!cached)
        return settings.value(key, defaultValue);
    const bool present = settings.contains(key);
    const QVariant stored = present ? settings.value(key) : QVariant();
    m_cachedSettings[group].insert(key, qMakePair(present, stored));
    return present ? stored : defaultValue;
}

QVariant StorageManager::getSettingsValue(NamedSettings setting, const QVariant &defaultValue)
{
    return getSettingsValue(getSettingsKeyName(setting),
                            defaultValue.isValid() ? defaultValue : settingDefault(setting), QString());
}

QVariant StorageManager::settingDefault(NamedSettings setting)
{
    const int index = int(setting);
    return index > 0 && index < kSettingsKeyCount ? kNamedSettings[index].defaultValue : QVariant();
}

QVariant StorageManager::getDefaultSettings(const QString &key, const QVariant &value)
{
    const auto pushed = m_serverDefaults.constFind(key);
    if (pushed != m_serverDefaults.constEnd())
        return pushed.value();
    return getSettingsValue(kDefaultsPrefix + key, value);
}

QVariant StorageManager::getDefaultSettings(NamedSettings setting, const QVariant &value)
{
    const QString key = getSettingsKeyName(setting);
    if (key.isEmpty()) {
        qCritical().noquote() << "Invalid Key. Failed Setting query for key " << key;
        return value;
    }
    return getDefaultSettings(key, value.isValid() ? value : settingDefault(setting));
}

void StorageManager::setDefaultSettings(const QString &key, const QVariant &value, bool reset)
{
    if (m_serverDefaults.contains(key)) {
        if (!reset)
            return;
        m_serverDefaults.remove(key);
    }
    m_serverDefaults.insert(key, value);
    setSettingsValue(kDefaultsPrefix + key, value);
}

void StorageManager::setSettingsValueForMachine(const QString &key, const QVariant &value)
{
    if (key.isEmpty()) {
        qCritical().noquote() << "Invalid Setting Key. Failed setting for key " << key;
        return;
    }
    if (isPasswordKey(key))
        qDebug().noquote().nospace() << "Machine wide settings value " << key << " set";
    else
        qDebug().noquote().nospace() << "Machine wide settings value " << key << " set to " << value;
    if (isSecretKey(key)) {
        writeSecret(QString(), key, value.toString());
        return;
    }
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
    m_cachedSettings.clear();
    if (settings.status() != QSettings::NoError)
        qWarning().noquote().nospace() << "Failed setting " << key << ": " << settings.status();
    // Announced after every call, changed or not, so listeners can rely on
    // hearing about each write.
    notifySettingChanged(key, value);
}

void StorageManager::setSettingsValueForMachine(NamedSettings setting, const QVariant &value)
{
    setSettingsValueForMachine(getSettingsKeyName(setting), value);
}

QVariant StorageManager::getSettingsValueForMachine(const QString &key, const QVariant &defaultValue)
{
    if (key.isEmpty()) {
        qCritical().noquote() << "Invalid Key. Failed Setting query for key " << key;
        return defaultValue;
    }
    if (isSecretKey(key))
        return readSecret(QString(), key, defaultValue);
    return QSettings().value(key, defaultValue);
}

QVariant StorageManager::getSettingsValueForMachine(NamedSettings setting, const QVariant &defaultValue)
{
    return getSettingsValueForMachine(getSettingsKeyName(setting),
                                      defaultValue.isValid() ? defaultValue : settingDefault(setting));
}

void StorageManager::notifySettingChanged(const QString &key, const QVariant &value)
{
    if (isPasswordKey(key))
        return;
    emit settingChanged(key, value);
    emit settingKeyChanged(getNamedSettingsFromKey(key), value);
    if (key == kShowHintsKey)
        emit showHintsChanged(value.toBool());
}

bool StorageManager::getShowCustomDisplayNames()
{
    return getSettingsValue(SettingsKeyShowCustomDisplayNames).toBool();
}

void StorageManager::setShowCustomDisplayNames(bool showCustomDisplayNames)
{
    setSettingsValue(QStringLiteral("showCustomNames"), showCustomDisplayNames);
    emit showCustomDisplayNamesChanged(showCustomDisplayNames);
}

bool StorageManager::getShowEmailSharing()
{
    return getSettingsValue(SettingsKeyShowEmailSharing).toBool();
}

void StorageManager::setShowEmailSharing(bool showEmailSharing)
{
    setSettingsValue(QStringLiteral("settingsShowEmailSharing"), showEmailSharing);
    emit showEmailSharingChanged(showEmailSharing);
}

bool StorageManager::getShowHint(const QString &hintKey)
{
    if (hintKey.isEmpty())
        return true;
    QSettings settings;
    const QString group = userGroup();
    if (!group.isEmpty())
        settings.beginGroup(group);
    settings.beginGroup(kShowHintGroup);
    return settings.value(hintKey, true).toBool();
}

void StorageManager::setShowHint(const QString &hintKey, bool showHint)
{
    if (hintKey.isEmpty()) {
        qWarning() << "Hint flag without a key ignored";
        return;
    }
    QSettings settings;
    const QString group = userGroup();
    if (!group.isEmpty())
        settings.beginGroup(group);
    settings.beginGroup(kShowHintGroup);
    settings.setValue(hintKey, showHint);
    settings.sync();
}

bool StorageManager::getShowHints()
{
    return getSettingsValue(SettingsKeyShowHints).toBool();
}

void StorageManager::setShowHints(bool showHints)
{
    setSettingsValue(kShowHintsKey, showHints);
    if (!showHints)
        return;
    // Every dismissed hint shows again.
    QSettings settings;
    const QString group = userGroup();
    if (!group.isEmpty())
        settings.beginGroup(group);
    settings.remove(kShowHintGroup);
    settings.sync();
}

void StorageManager::removeSettingsValue(const QString &key)
{
    qDebug().noquote() << "Removing settings key " << key;
    if (key.isEmpty())
        return; // an empty key would remove the whole group
    if (isSecretKey(key)) {
        removeSecret(userGroup(), key);
        return;
    }
    QSettings settings;
    const QString group = userGroup();
    if (!group.isEmpty())
        settings.beginGroup(group);
    if (settings.contains(key)) {
        settings.remove(key);
        settings.sync();
        m_cachedSettings.clear();
        qDebug().noquote().nospace() << "Settings key " << key << " found and removed";
    }
}

double StorageManager::getVolumeAdjustForUserUri(const QString &userURI, double defaultValue)
{
    return getSettingsValue(kUserVolumePrefix + userURI, defaultValue).toDouble();
}

void StorageManager::setVolumeAdjustForUserUri(const QString &userURI, double volumeAdjustment)
{
    setSettingsValue(kUserVolumePrefix + userURI, volumeAdjustment);
}

void StorageManager::setPopupsAlwaysOnTop(bool bOnTop)
{
    qDebug() << "setPopupsAlwaysOnTop to " << bOnTop;
    QSettings settings;
    const QString group = userGroup();
    if (!group.isEmpty())
        settings.beginGroup(group);
    settings.setValue(QStringLiteral("settingsPopupsAlwaysOnTop"), bOnTop);
    settings.sync();
    emit popupsAlwaysOnTopChanged(bOnTop);
}

bool StorageManager::logMeIn() const
{
    return QSettings()
        .value(getSettingsKeyName(SettingsMachineKeyAutoLogin), settingDefault(SettingsMachineKeyAutoLogin))
        .toBool();
}

void StorageManager::setLogMeIn(bool logMeIn)
{
    qDebug() << "setting remember me to " << logMeIn;
    QSettings settings;
    settings.setValue(QStringLiteral("settingsAutoLogin"), logMeIn);
    settings.sync();
}

QString StorageManager::getUsername() const
{
    return QSettings().value(QStringLiteral("username")).toString();
}

void StorageManager::setUsername(const QString &username)
{
    QSettings settings;
    settings.setValue(QStringLiteral("username"), username);
    settings.sync();
    if (!m_secretStore)
        return;
    if (username.isEmpty())
        m_secretStore->remove(kUsernameSecret);
    else
        m_secretStore->write(kUsernameSecret, username);
}

QString StorageManager::getPassword() const
{
    return readSecret(QString(), QStringLiteral("password"), QVariant()).toString();
}

void StorageManager::setPassword(const QString &password)
{
    writeSecret(QString(), QStringLiteral("password"), password);
}

int StorageManager::getPasswordLength() const
{
    return QSettings().value(QStringLiteral("passwordLength"), 0).toInt();
}

void StorageManager::setPasswordLength(int passwordLength)
{
    QSettings settings;
    settings.setValue(QStringLiteral("passwordLength"), passwordLength);
    settings.sync();
}

QString StorageManager::installGuid()
{
    QSettings settings;
    QString guid = settings.value(QStringLiteral("GUID")).toString();
    if (guid.isEmpty()) {
        guid = QUuid::createUuid().toString();
        settings.setValue(QStringLiteral("GUID"), guid);
        settings.sync();
        emit newInstall();
    }
    return guid;
}

bool StorageManager::getAltSkin()
{
    return getSettingsValue(QStringLiteral("settingsAlternateSkin"), false).toBool();
}

int StorageManager::getIdleInterval()
{
    // Not the table's 900 seconds of the idle handler: this property has
    // always read 15 while nothing is stored, and nothing in the program
    // reads it.
    return getSettingsValue(SettingsKeyIdleTimeout, 15).toInt();
}

void StorageManager::setIdleInterval(int idleInterval)
{
    setSettingsValue(SettingsKeyIdleTimeout, idleInterval);
    emit idleIntervalChanged(idleInterval);
}

int StorageManager::getPushToTalkKey()
{
    const int code = getSettingsValue(SettingsKeyPttKey).toInt();
    if (!m_pushToTalkKeyLogged) {
        m_pushToTalkKeyLogged = true;
        qDebug() << "push to talk key" << getSettingsKeyName(SettingsKeyPttKey) << "is" << code;
    }
    return code;
}

void StorageManager::setPushToTalkKey(int keyCode)
{
    qDebug() << "setting push to talk key to " << keyCode;
    setSettingsValue(SettingsKeyPttKey, keyCode);
}

StorageManager::PerformanceLevel StorageManager::getPerformanceLevel() const
{
    const QVariant stored = QSettings().value(kPerformanceLevelKey, int(PerformancePrettiest));
    bool ok = false;
    const int level = stored.toInt(&ok);
    if (!ok || level < PerformanceFastest || level > PerformancePrettiest) {
        qWarning() << "Stored performance level" << stored << "is invalid - using" << int(PerformancePrettiest);
        return PerformancePrettiest;
    }
    return PerformanceLevel(level);
}

void StorageManager::setPerformanceLevel(PerformanceLevel level)
{
    qDebug() << "setPerformanceLevel to " << level;
    QSettings settings;
    settings.setValue(kPerformanceLevelKey, int(level));
    settings.sync();
    emit PerformanceLevelChanged();
}

int StorageManager::readPercent(NamedSettings setting, const char *what)
{
    const int fallback = settingDefault(setting).toInt();
    const QVariant stored = getSettingsValue(setting);
    bool ok = false;
    const double percent = stored.toDouble(&ok);
    if (!ok || percent < 0 || percent > 100) {
        qWarning().noquote().nospace() << what << stored.toString()
                                       << ") is invalid - must be between 0 and 100 - setting to " << fallback;
        return fallback;
    }
    return qRound(percent);
}

QString StorageManager::voiceDomain() const
{
    return m_voiceDomain;
}

void StorageManager::setVoiceDomain(const QString &domain)
{
    m_voiceDomain = domain;
}

void StorageManager::registerUrlProtocol()
{
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty()) {
        qWarning() << "Link scheme not registered: the program's path is unknown";
        return;
    }
    // The desktop entry that handles the links is also the program's entry in
    // the desktop's menus: its comment is what a person reads there.
    host::UrlSchemeRegistration::registerScheme(QStringLiteral("tavri"),
                                                QStringLiteral("Voice and text chat with friends and channels"),
                                                QDir::toNativeSeparators(program), ProgramIcon::pictures());
}

// ---------------------------------------------------------------------------
// Database

QString StorageManager::databaseName() const
{
    return m_databaseName;
}

QString StorageManager::databaseFilePath(const QString &name) const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    QString fileName = name;
    fileName.replace(QLatin1Char('@'), QLatin1Char('_'));
    fileName.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!m_voiceDomain.isEmpty())
        fileName.remove(QLatin1Char('.') + m_voiceDomain);
    // The name comes from the server; keep it inside the data folder.
    for (QChar &c : fileName) {
        if (isUnsafeFileNameCharacter(c))
            c = QLatin1Char('_');
    }
    return folder + QStringLiteral("/Data-") + fileName + QStringLiteral(".dat");
}

bool StorageManager::openDatabase(const QString &name)
{
    bool announce = true;
    if (!m_databaseName.isEmpty()) {
        if (name.compare(m_databaseName, Qt::CaseInsensitive) == 0)
            announce = false;
        else
            announce = name.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) != 0;
    }

    if (!m_database.isValid()) {
        m_database = QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))
                         ? QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false)
                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    }

    const QString fileName = databaseFilePath(name);
    // SQLite would follow a link wherever it points.
    if (PrivateFiles::isLink(fileName)) {
        PrivateFiles::narrow(fileName); // logs it once
        return false;
    }
    if (m_database.isOpen())
        m_database.close();
    const QString nonFileAside = moveNonFileAside(fileName);
    m_database.setDatabaseName(fileName);
    // A file locked by another process fails a statement soon rather than
    // holding the windows for seconds on every statement; writes refused so
    // are kept and tried again by the write queue.
    m_database.setConnectOptions(DatabaseWriteQueue::busyTimeoutOption());
    qDebug().noquote() << "db name: " << fileName;

    if (!m_database.open()) {
        qDebug().noquote() << "Could not open database file " << fileName << m_database.lastError().text();
        return false;
    }
    qDebug().noquote() << "Opened database named " << fileName;
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        PrivateFiles::narrow(fileName + suffix);
    m_databaseName = name;
    if (!nonFileAside.isEmpty())
        emit databaseSetAside(nonFileAside);

    setDamagedDatabaseAside(fileName);
    bool readable = true;
    QSqlError error;
    const int version = readSchemaVersion(&readable, &error);
    if (readable) {
        migrateFrom(version);
    } else if (DatabaseWriteQueue::isLockError(error)) {
        // Another process holds the file: the migration waits for it, and
        // every write of this session waits behind the migration.
        m_writeQueue->submit(m_database, QStringLiteral("preparing the database"), [this](QSqlDatabase &database) {
            if (database.databaseName() != m_database.databaseName() || !m_database.isOpen())
                return QSqlError(); // moved on: the next open of the file prepares it
            bool nowReadable = true;
            QSqlError lockError;
            const int lockedVersion = readSchemaVersion(&nowReadable, &lockError);
            if (!nowReadable)
                return DatabaseWriteQueue::isLockError(lockError) ? lockError : QSqlError();
            setDamagedDatabaseAside(m_database.databaseName());
            migrateFrom(lockedVersion);
            return QSqlError();
        });
    }
    // Otherwise not a database we can read: left as it is rather than
    // dropping tables of a file we cannot read.

    if (announce)
        emit settingsInitialized();
    return true;
}

void StorageManager::migrateFrom(int version)
{
    if (version == kSchemaVersion) {
        qDebug() << "DB already at current version";
    } else if (version != 0) {
        qDebug() << "DB refresh due to version change";
        createTables(version);
    } else {
        qDebug() << "DB refresh due to version change or new DB";
        createTables(0);
    }
}

QString StorageManager::moveNonFileAside(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isFile())
        return QString();
    const QString aside = freeAsidePath(fileName + QStringLiteral(".damaged"));
    const bool moved = QDir().rename(fileName, aside);
    qWarning().noquote() << "The database" << fileName << "is not a file;"
                         << (moved ? "it is kept as " + aside + " and a new one is started"
                                   : QStringLiteral("it could not be moved aside"));
    return moved ? aside : QString();
}

bool StorageManager::setDamagedDatabaseAside(const QString &fileName)
{
    // A quick check reads every page: damage past the first page would
    // otherwise go unseen until each write that meets it is refused.
    QSqlQuery probe(m_database);
    if (probe.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
        const QString verdict = probe.next() ? probe.value(0).toString() : QString();
        if (probe.lastError().isValid() || verdict == QLatin1String("ok"))
            return false; // a failure here is judged by the reads that follow
        qWarning().noquote() << "The database check found" << verdict;
    } else {
        // SQLITE_CORRUPT and SQLITE_NOTADB; a busy file is left alone.
        const QString code = probe.lastError().nativeErrorCode();
        if (code != QLatin1String("11") && code != QLatin1String("26"))
            return false;
    }
    probe.finish();
    m_database.close();
    const QString aside = freeAsidePath(fileName + QStringLiteral(".damaged"));
    const bool moved = QFile::rename(fileName, aside);
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(fileName + suffix);
    qWarning().noquote() << "The database" << fileName << "is damaged;"
                         << (moved ? "it is kept as " + aside + " and a new one is started"
                                   : QStringLiteral("it could not be moved aside"));
    if (!moved || !m_database.open())
        return false;
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        PrivateFiles::narrow(fileName + suffix);
    emit databaseSetAside(aside);
    return true;
}

void StorageManager::closeDatabase()
{
    m_database.close();
    m_databaseName.clear();
}

int StorageManager::readSchemaVersion(bool *readable, QSqlError *error)
{
    *readable = true;
    QSqlQuery query(m_database);
    const auto fail = [&](const char *what) {
        qWarning() << what << sqlError(query);
        *readable = false;
        if (error)
            *error = query.lastError();
        return 0;
    };
    // A missing Versions table means a new file; any other failure to read it
    // (a busy or foreign file) must not be mistaken for one.
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'Versions'")))
        return fail("Cannot read the database schema, file left unchanged:");
    const bool hasTable = query.next();
    if (!hasTable && query.lastError().isValid())
        return fail("Cannot read the database schema, file left unchanged:");
    query.finish();
    if (!hasTable)
        return 0;
    if (!query.exec(QStringLiteral("SELECT GlobalVersion FROM Versions")))
        return fail("Cannot read the database version, file left unchanged:");
    if (!query.next())
        return query.lastError().isValid() ? fail("Cannot read the database version, file left unchanged:") : 0;
    const int version = query.value(0).toInt();
    query.finish();
    return version;
}

void StorageManager::createTables(int version)
{
    // One transaction: a crash part-way leaves the old schema and its version
    // in place, so the next start migrates again instead of treating the file
    // as new. A failing statement is logged and the next one still runs.
    if (!m_database.transaction())
        qWarning() << "StorageManager::createTables could not start a transaction:" << m_database.lastError().text();

    auto run = [this](const QString &sql, const char *prefix, const char *failure) {
        QSqlQuery query(m_database);
        if (query.exec(sql))
            return;
        if (prefix)
            qDebug() << prefix << failure << sqlError(query);
        else
            qDebug() << failure << sqlError(query);
    };
    const char *const tables = "StorageManager::createTables";

    if (version < 11) {
        run(QStringLiteral("DROP TABLE IF EXISTS Notifications"), nullptr,
            "StorageManager::createTables error - no Notifications table exists yet, clean install or legacy upgrade");
        run(QStringLiteral("CREATE TABLE [Notifications] (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                           "notificationUID integer, sentAtMsecsFromEpoch integer, senderUID integer, "
                           "senderUname text, channelUID integer, channelDisplayName text, notificationType integer, "
                           "customMessage text, customAction text, readState integer, recipientEmail text)"),
            nullptr, "StorageManager::createTables error - problem creating Notifications table");
        run(QStringLiteral("CREATE INDEX NotificationDateIndex ON Notifications (sentAtMsecsFromEpoch)"), nullptr,
            "StorageManager::createTables error - problem creating Notifications send index");
        run(QStringLiteral("CREATE UNIQUE INDEX NotificationUIDIndex ON Notifications (notificationUID)"), nullptr,
            "StorageManager::createTables error - problem creating Notifications UID index");
    }
    if (version < 12) {
        run(QStringLiteral("CREATE TABLE [RecentConversations] (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                           "realmID text, conversationID text, displayName text, profileImageURI text, "
                           "joinedAtMsecsFromEpoch integer, leftAtMsecsFromEpoch integer)"),
            tables, "error - problem creating RecentConversations table");
        run(QStringLiteral("CREATE INDEX RecentConversationDateIndex ON RecentConversations (leftAtMsecsFromEpoch)"),
            tables, "error - problem creating RecentConversations left index");
        run(QStringLiteral(
                "CREATE TABLE [RecentConversationParticipants] (RecentEntryID integer, participantUUID text)"),
            tables, "error - problem creating RecentConversationParticipants table");
        run(QStringLiteral("CREATE INDEX RecentConversationParticipantsConversationIndex ON "
                           "RecentConversationParticipants (RecentEntryID)"),
            tables, "error - problem creating RecentConversationParticipants conversation index");
    }
    if (version < 13) {
        run(QStringLiteral("ALTER TABLE [RecentConversations] ADD COLUMN logfilename text"), tables,
            "error - problem adding logfilename column to RecentConversations table");
    }

    // Without its version row the file would count as new at the next
    // start and lose its notifications: keep the old schema instead, so
    // that the next start migrates again.
    if (!writeSchemaVersion()) {
        qWarning() << "StorageManager::createTables could not write the schema version, migration rolled back";
        m_database.rollback();
        return;
    }

    if (!m_database.commit()) {
        qWarning() << "StorageManager::createTables could not commit the migration:" << m_database.lastError().text();
        m_database.rollback();
    }
}

bool StorageManager::writeSchemaVersion()
{
    QStringList versionErrors;
    QSqlQuery drop(m_database);
    if (!drop.exec(QStringLiteral("DROP TABLE IF EXISTS Versions")))
        versionErrors << sqlError(drop);
    QSqlQuery create(m_database);
    if (!create.exec(QStringLiteral(
            "CREATE TABLE [Versions] (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, GlobalVersion integer)")))
        versionErrors << sqlError(create);
    QSqlQuery insert(m_database);
    insert.prepare(QStringLiteral("INSERT INTO Versions (ID, GlobalVersion) VALUES (:ID, :GlobalVersion)"));
    insert.bindValue(QStringLiteral(":ID"), QVariant()); // NULL: SQLite assigns the row id
    insert.bindValue(QStringLiteral(":GlobalVersion"), kSchemaVersion);
    if (!insert.exec())
        versionErrors << sqlError(insert);
    if (versionErrors.isEmpty())
        return true;
    qDebug() << "StorageManager::createTables error " << versionErrors;
    return false;
}

bool StorageManager::storeNotificationRecord(const QString &notificationUID, const QDateTime &sentAt,
                                             const QString &senderUID, const QString &senderUname,
                                             const QString &channelUID, const QString &channelDisplayName,
                                             int notificationType, const QString &customMessage,
                                             const QString &customAction, int readState, const QString &recipientEmail)
{
    qDebug() << "Storing local notification record for notificationUID =" << notificationUID;
    const qint64 sentAtMsecs = sentAt.toMSecsSinceEpoch();
    return m_writeQueue->submit(
        m_database, QStringLiteral("storing local notification record ") + notificationUID,
        [=](QSqlDatabase &database) {
            QSqlQuery select(database);
            if (!select.prepare(QStringLiteral("SELECT readState FROM Notifications WHERE notificationUID = ?")))
                return select.lastError();
            select.addBindValue(notificationUID);
            if (!select.exec())
                return select.lastError();
            if (select.next()) {
                const int storedState = select.value(0).toInt();
                select.finish();
                if (storedState == readState)
                    return QSqlError();
                QSqlQuery update(database);
                if (!update.prepare(QStringLiteral("UPDATE Notifications SET readState = ? WHERE notificationUID = ?")))
                    return update.lastError();
                update.addBindValue(readState);
                update.addBindValue(notificationUID);
                return update.exec() ? QSqlError() : update.lastError();
            }
            if (select.lastError().isValid())
                return select.lastError();
            select.finish();

            return execBound(
                database,
                QStringLiteral("INSERT INTO Notifications (notificationUID, sentAtMsecsFromEpoch, senderUID, "
                               "senderUname, channelUID, channelDisplayName, notificationType, customMessage, "
                               "customAction, readState, recipientEmail) VALUES (:notificationUID, "
                               ":sentAtMsecsFromEpoch, :senderUID, :senderUname, :channelUID, :channelDisplayName, "
                               ":notificationType, :customMessage, :customAction, :readState, :recipientEmail)"),
                {{":notificationUID", notificationUID},
                 {":sentAtMsecsFromEpoch", sentAtMsecs},
                 {":senderUID", senderUID},
                 {":senderUname", senderUname},
                 {":channelUID", channelUID},
                 {":channelDisplayName", channelDisplayName},
                 {":notificationType", notificationType},
                 {":customMessage", customMessage},
                 {":customAction", customAction},
                 {":readState", readState},
                 {":recipientEmail", recipientEmail}});
        });
}

int StorageManager::getNotificationRecords(QStringList &notificationUIDs, QStringList &senderUIDs,
                                           QStringList &senderUnames, QList<QDateTime> &sentAts,
                                           QList<int> &notificationTypes, QStringList &customMessages,
                                           QStringList &customActions, QStringList &channelUIDs,
                                           QStringList &channelDisplayNames, QList<int> &readStates,
                                           QStringList &recipientEmails)
{
    qDebug() << "Retrieving local notification records...";
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral(
            "SELECT notificationUID, sentAtMsecsFromEpoch, senderUID, senderUname, channelUID, channelDisplayName, "
            "notificationType, customMessage, customAction, readState FROM Notifications "
            "ORDER BY sentAtMsecsFromEpoch DESC"))) {
        logFailedRead("local notification records", query.lastError());
        return 0;
    }
    int count = 0;
    while (query.next()) {
        notificationUIDs.append(query.value(0).toString());
        sentAts.append(QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong()));
        senderUIDs.append(query.value(2).toString());
        senderUnames.append(query.value(3).toString());
        channelUIDs.append(query.value(4).toString());
        channelDisplayNames.append(query.value(5).toString());
        notificationTypes.append(query.value(6).toInt());
        customMessages.append(query.value(7).toString());
        customActions.append(query.value(8).toString());
        readStates.append(query.value(9).toInt());
        recipientEmails.append(QString());
        ++count;
    }
    return count;
}

void StorageManager::markAllNotificationRecordsRead()
{
    qDebug() << "Marking all local notification as read";
    m_writeQueue->submit(m_database, QStringLiteral("marking every local notification read"),
                         [](QSqlDatabase &database) {
                             QSqlQuery query(database);
                             if (!query.prepare(QStringLiteral("UPDATE Notifications SET readState = ?")))
                                 return query.lastError();
                             query.addBindValue(2);
                             return query.exec() ? QSqlError() : query.lastError();
                         });
}

void StorageManager::deleteNotificationRecord(const QString &notificationUID)
{
    m_writeQueue->submit(m_database, QStringLiteral("deleting notification record ") + notificationUID,
                         [=](QSqlDatabase &database) {
                             QSqlQuery query(database);
                             if (!query.prepare(QStringLiteral("DELETE FROM Notifications WHERE notificationUID = ?")))
                                 return query.lastError();
                             query.addBindValue(notificationUID);
                             return query.exec() ? QSqlError() : query.lastError();
                         });
}

void StorageManager::insertRecentConversationRecord(const QString &realmID, const QString &conversationID,
                                                    const QString &displayName, const QString &profileImageURI,
                                                    const QDateTime &joinedAt, const QDateTime &leftAt,
                                                    const QString &logfilename)
{
    const qint64 joinedAtMsecs = joinedAt.toMSecsSinceEpoch();
    const qint64 leftAtMsecs = leftAt.toMSecsSinceEpoch();
    m_writeQueue->submit(
        m_database, QStringLiteral("inserting recent conversation record ") + conversationID,
        [=](QSqlDatabase &database) {
            return execBound(database,
                             QStringLiteral("INSERT INTO RecentConversations (realmID, conversationID, displayName, "
                                            "profileImageURI, joinedAtMsecsFromEpoch, leftAtMsecsFromEpoch, "
                                            "logfilename) VALUES (:realmID, :conversationID, :displayName, "
                                            ":profileImageURI, :joinedAtMsecsFromEpoch, :leftAtMsecsFromEpoch, "
                                            ":logfilename)"),
                             {{":realmID", realmID},
                              {":conversationID", conversationID},
                              {":displayName", displayName},
                              {":profileImageURI", profileImageURI},
                              {":joinedAtMsecsFromEpoch", joinedAtMsecs},
                              {":leftAtMsecsFromEpoch", leftAtMsecs},
                              {":logfilename", logfilename}});
        });
}

void StorageManager::insertRecentConversationParticipantRecord(const QString &realmID, const QString &conversationID,
                                                               const QDateTime &joinedAt,
                                                               const QString &participantUUID)
{
    const qint64 joinedAtMsecs = joinedAt.toMSecsSinceEpoch();
    m_writeQueue->submit(
        m_database, QStringLiteral("inserting participant record of ") + conversationID, [=](QSqlDatabase &database) {
            QSqlQuery find(database);
            if (!find.prepare(
                    QStringLiteral("SELECT ID FROM RecentConversations WHERE realmID = :realmID AND conversationID = "
                                   ":conversationID AND joinedAtMsecsFromEpoch = :joinedAtMsecsFromEpoch")))
                return find.lastError();
            find.bindValue(QStringLiteral(":realmID"), realmID);
            find.bindValue(QStringLiteral(":conversationID"), conversationID);
            find.bindValue(QStringLiteral(":joinedAtMsecsFromEpoch"), joinedAtMsecs);
            if (!find.exec())
                return find.lastError();
            qlonglong entryID = 0;
            if (find.next())
                entryID = find.value(0).toLongLong();
            else if (find.lastError().isValid())
                return find.lastError();
            find.finish();
            if (entryID < 1) {
                qDebug() << "StorageManager::insertRecentConversationParticipantRecord"
                         << "error inserting participant record, could not find matching entry";
                return QSqlError();
            }

            QSqlQuery insert(database);
            if (!insert.prepare(QStringLiteral("INSERT INTO RecentConversationParticipants (RecentEntryID, "
                                               "participantUUID) VALUES (:entryID, :participantUUID)")))
                return insert.lastError();
            insert.bindValue(QStringLiteral(":entryID"), entryID);
            insert.bindValue(QStringLiteral(":participantUUID"), participantUUID);
            return insert.exec() ? QSqlError() : insert.lastError();
        });
}

void StorageManager::updateRecentConversationRecord(const QString &realmID, const QString &conversationID,
                                                    const QString &displayName, const QString &profileImageURI,
                                                    const QDateTime &joinedAt, const QDateTime &leftAt)
{
    const qint64 joinedAtMsecs = joinedAt.toMSecsSinceEpoch();
    const qint64 leftAtMsecs = leftAt.toMSecsSinceEpoch();
    m_writeQueue->submit(m_database, QStringLiteral("updating recent conversation record ") + conversationID,
                         [=](QSqlDatabase &database) {
                             return execBound(
                                 database,
                                 QStringLiteral("UPDATE RecentConversations SET displayName = :displayName, "
                                                "profileImageURI = :profileImageURI, leftAtMsecsFromEpoch = "
                                                ":leftAtMsecsFromEpoch WHERE realmID = :realmID AND conversationID = "
                                                ":conversationID AND joinedAtMsecsFromEpoch = :joinedAtMsecsFromEpoch"),
                                 {{":displayName", displayName},
                                  {":profileImageURI", profileImageURI},
                                  {":leftAtMsecsFromEpoch", leftAtMsecs},
                                  {":realmID", realmID},
                                  {":conversationID", conversationID},
                                  {":joinedAtMsecsFromEpoch", joinedAtMsecs}});
                         });
}

void StorageManager::deleteRecentConversationRecord(const QString &realmID, const QString &conversationID,
                                                    const QDateTime &joinedAt, const QDateTime &leftAt)
{
    const qint64 joinedAtMsecs = joinedAt.toMSecsSinceEpoch();
    const qint64 leftAtMsecs = leftAt.toMSecsSinceEpoch();
    m_writeQueue->submit(m_database,
                         QStringLiteral("deleting recent conversation record %1 %2 %3 %4")
                             .arg(realmID, conversationID)
                             .arg(joinedAtMsecs)
                             .arg(leftAtMsecs),
                         [=](QSqlDatabase &database) {
                             return execBound(
                                 database,
                                 QStringLiteral("DELETE FROM RecentConversations WHERE leftAtMsecsFromEpoch = "
                                                ":leftAtMsecsFromEpoch AND realmID = :realmID AND conversationID = "
                                                ":conversationID AND joinedAtMsecsFromEpoch = :joinedAtMsecsFromEpoch"),
                                 {{":leftAtMsecsFromEpoch", leftAtMsecs},
                                  {":realmID", realmID},
                                  {":conversationID", conversationID},
                                  {":joinedAtMsecsFromEpoch", joinedAtMsecs}});
                         });
}

int StorageManager::getRecentConversationRecords(QStringList &realmIDs, QStringList &conversationIDs,
                                                 QStringList &displayNames, QStringList &profileImageURIs,
                                                 QList<QDateTime> &joinedAts, QList<QDateTime> &leftAts,
                                                 QStringList &logfilenames, QList<QStringList> &participants)
{
    realmIDs.clear();
    conversationIDs.clear();
    displayNames.clear();
    profileImageURIs.clear();
    joinedAts.clear();
    leftAts.clear();
    logfilenames.clear();
    participants.clear();

    // Sorted so that the rows of one visit are adjacent: two visits of one
    // conversation that were left at the same moment differ in joinedAt.
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral(
            "SELECT realmID, conversationID, displayName, profileImageURI, joinedAtMsecsFromEpoch, "
            "leftAtMsecsFromEpoch, logfilename, participantUUID FROM RecentConversations JOIN "
            "RecentConversationParticipants ON RecentConversations.ID = RecentConversationParticipants.RecentEntryID "
            "ORDER BY leftAtMsecsFromEpoch DESC, realmID, conversationID, joinedAtMsecsFromEpoch"))) {
        logFailedRead("recent conversations", query.lastError());
    }
    while (query.isActive() && query.next()) {
        const QString realmID = query.value(0).toString();
        const QString conversationID = query.value(1).toString();
        const QDateTime joinedAt = QDateTime::fromMSecsSinceEpoch(query.value(4).toLongLong());
        const bool continuesLast = !realmIDs.isEmpty() && realmIDs.last() == realmID
                                   && conversationIDs.last() == conversationID && joinedAts.last() == joinedAt;
        if (!continuesLast) {
            if (realmIDs.size() == kMaxRecentConversations)
                break;
            realmIDs.append(realmID);
            conversationIDs.append(conversationID);
            displayNames.append(query.value(2).toString());
            profileImageURIs.append(query.value(3).toString());
            joinedAts.append(joinedAt);
            logfilenames.append(query.value(6).toString());
            leftAts.append(QDateTime::fromMSecsSinceEpoch(query.value(5).toLongLong()));
            participants.append(QStringList());
        }
        participants.last().append(query.value(7).toString());
    }
    qDebug() << "StorageManager::getRecentConversationRecords" << realmIDs.size() << "entries read";
    return realmIDs.size();
}
