#pragma once

// The recording double of the settings store that windows reach as
// "storageManager": settings are read from `values`, and every write is
// recorded in `log` and kept. The standins test holds it to StorageManager.

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include "calllog.h"
#include "storagemanager.h"

namespace tavritest {

class FakeStorageManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    CallLog log;
    QHash<int, QVariant> values;

    // The settings are read at last, as the program announces it.
    void announceInitialized() { emit settingsInitialized(); }

    // Nothing stored reads as the caller's default, else the setting's own.
    Q_INVOKABLE QVariant getSettingsValue(int setting, const QVariant &defaultValue = QVariant()) const
    {
        return values.value(setting, defaultValue.isValid()
                                         ? defaultValue
                                         : StorageManager::settingDefault(StorageManager::NamedSettings(setting)));
    }
    Q_INVOKABLE void setSettingsValue(int setting, const QVariant &value)
    {
        log.record(QStringLiteral("setSettingsValue"), {setting, value});
        values.insert(setting, value);
    }
    // Every hint stays hidden.
    Q_INVOKABLE bool getShowHint(const QString &) { return false; }
    Q_INVOKABLE void setShowHint(const QString &, bool) {}

signals:
    void settingsInitialized();
};

} // namespace tavritest
