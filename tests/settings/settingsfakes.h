#pragma once

// The context objects that the settings window and its pages, the
// diagnostics window and the presence editor read: the shared doubles of
// mainApp, localUser, voiceManager and filePicker, and a stand-in of the
// key-capture view "self".

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include "fakefilepicker.h"
#include "fakelocaluser.h"
#include "fakemainapp.h"
#include "fakevoicemanager.h"
#include "qmltestview.h"
#include "storagemanager.h"

namespace settingstest {

using tavritest::FakeFilePicker;
using tavritest::FakeLocalUser;
using tavritest::FakeMainApp;
using tavritest::FakeVoiceManager;

// The key-capture view's report of captured keys.
class FakeKeySource : public QObject
{
    Q_OBJECT

public:
    void press(uint nativeVirtualKey, uint key) { emit keyEvent(nativeVirtualKey, QString(), key, false, true); }
    void release(uint nativeVirtualKey, uint key) { emit keyEvent(nativeVirtualKey, QString(), key, false, false); }

signals:
    void keyEvent(uint nativeVirtualKey, const QString &text, uint key, bool isAutoRepeat, bool pressed);
};

// The stand-ins of one test, set as the context of a view that loads one of
// the windows.
struct WindowFixture {
    FakeMainApp app;
    FakeLocalUser user;
    FakeVoiceManager voice;
    FakeKeySource keys;
    FakeFilePicker picker;
    std::unique_ptr<QmlTestView> view;

    // Loads qrc:/QML/qml/tavri/<file> with the stand-ins, the program's
    // settings service and the given device models.
    bool load(const QString &file, QObject *renderDevices = nullptr, QObject *captureDevices = nullptr)
    {
        view.reset();
        view.reset(new QmlTestView);
        view->setContextObject(QStringLiteral("mainApp"), &app);
        view->setContextObject(QStringLiteral("localUser"), &user);
        view->setContextObject(QStringLiteral("voiceManager"), &voice);
        view->setContextObject(QStringLiteral("storageManager"), StorageManager::getInstance());
        view->setContextObject(QStringLiteral("renderDevices"), renderDevices);
        view->setContextObject(QStringLiteral("captureDevices"), captureDevices);
        view->setContextObject(QStringLiteral("self"), &keys);
        view->setContextObject(QStringLiteral("filePicker"), &picker);
        return view->load(QUrl(QStringLiteral("qrc:/QML/qml/tavri/") + file));
    }
    QQuickItem *item(const char *name) const { return view->find(QString::fromLatin1(name)); }
    QString text(const char *name) const { return item(name)->property("text").toString(); }
    // The QML warnings of the view; the view is dropped.
    QStringList finish()
    {
        const QStringList warnings = view ? view->qmlWarnings() : QStringList();
        view.reset();
        return warnings;
    }
};

} // namespace settingstest
