#pragma once

// Stand-ins for the objects that the login window and the dialogs read
// beside the shared doubles of mainApp, localUser and voiceManager (the
// machine, its audio devices, the call statistics, a channel), the capture
// of opened links, and small helpers on top of the shared QML test view.

#include <QDesktopServices>
#include <QDir>
#include <QLocale>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtTest/QtTest>

#include <memory>

#include "calllog.h"
#include "fakeconversation.h"
#include "fakelocaluser.h"
#include "fakemainapp.h"
#include "fakevoicemanager.h"
#include "finditem.h"
#include "qmltestview.h"
#include "testenvironment.h"
#include "windowpicture.h"

namespace windowtest {

using tavritest::CallLog;
using tavritest::FakeConversation;
using tavritest::FakeMainApp;
using tavritest::FakeVoiceManager;
using tavritest::findItem;

class FakeSystemInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString systemManufacturer MEMBER m_manufacturer CONSTANT)
    Q_PROPERTY(QString systemModel MEMBER m_model CONSTANT)

public:
    QString m_manufacturer = QStringLiteral("Maker");
    QString m_model = QStringLiteral("Model 7");
};

class FakeDeviceModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentDeviceId MEMBER m_current CONSTANT)
    Q_PROPERTY(QString effectiveDeviceId MEMBER m_effective CONSTANT)

public:
    FakeDeviceModel(const QStringList &ids, const QString &current, const QString &effective)
        : m_ids(ids)
        , m_current(current)
        , m_effective(effective)
    {
    }
    Q_INVOKABLE int count() const { return m_ids.size(); }
    Q_INVOKABLE QString getDeviceIdByRow(int row) const { return m_ids.value(row); }

    QStringList m_ids;
    QString m_current;
    QString m_effective;
};

class FakeCallStats : public QObject
{
    Q_OBJECT

public:
    QList<QVariantMap> m_rows;
    Q_INVOKABLE int count() const { return m_rows.size(); }
    Q_INVOKABLE QVariantMap get(int row, bool showFullNames = true) const
    {
        // The report asks for the short names.
        return showFullNames ? QVariantMap() : m_rows.value(row);
    }
};

// What the issue report and the quality survey read of the machine, its
// audio devices and the calls, with fixed values; the tests set the
// statistics rows.
struct ReportSources {
    FakeSystemInfo systemInfo;
    FakeDeviceModel capture{
        {QStringLiteral("mic-a"), QStringLiteral("mic-b")}, QStringLiteral("mic-b"), QStringLiteral("mic-b")};
    FakeDeviceModel render{{QStringLiteral("spk-a")}, QStringLiteral("Default System Device"), QStringLiteral("spk-a")};
    FakeCallStats stats;

    void attachTo(FakeMainApp &app)
    {
        app.m_systemInfo = &systemInfo;
        app.m_captureDevices = &capture;
        app.m_renderDevices = &render;
        app.m_callStats = &stats;
    }

    // The report lines of these values and of FakeLocalUser's defaults, from
    // the manufacturer to the effective capture device.
    static QStringList machineLines(int pttMode)
    {
        return {QStringLiteral("sys_mfc:Maker"),  QStringLiteral("sys_mdl:Model 7"),
                QStringLiteral("vol_o:50"),       QStringLiteral("vol_i:60"),
                QStringLiteral("vad_s:43"),       QStringLiteral("vad_f:576"),
                QStringLiteral("vad_h:2"),        QStringLiteral("txm:") + QString::number(pttMode),
                QStringLiteral("cdev_0:mic-a"),   QStringLiteral("cdev_1:mic-b"),
                QStringLiteral("rdev_0:spk-a"),   QStringLiteral("rdev_sel:Default System Device"),
                QStringLiteral("cdev_sel:mic-b"), QStringLiteral("rdev_eff:spk-a"),
                QStringLiteral("cdev_eff:mic-b")};
    }

    // The system locale's report lines.
    static QStringList localeLines()
    {
        const QLocale locale = QLocale::system();
        return {QStringLiteral("locale_name:") + locale.name(),
                QStringLiteral("locale_nativeCountryName:") + locale.nativeCountryName(),
                QStringLiteral("locale_nativeLanguageName:") + locale.nativeLanguageName()};
    }
};

// The local user as the login window and the reports see it: signed out,
// with the voice settings the reports list.
class FakeLocalUser : public tavritest::FakeLocalUser
{
public:
    FakeLocalUser()
    {
        m_loginState = 0;
        m_email = QStringLiteral("me@example.test");
        m_volumeAdjust = 60;
        m_vadSensitivity = 43;
    }
};

// Takes every link the windows ask the desktop to open.
class UrlCapture : public QObject
{
    Q_OBJECT

public:
    UrlCapture()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript", "tavri"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCapture() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript", "tavri"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

inline QQuickItem *item(QmlTestView *view, const QString &objectName)
{
    return findItem(view->root(), objectName);
}

// Calls a function of the view's root object with up to two arguments.
inline QVariant call(QmlTestView *view, const char *function, const QVariant &a = QVariant(),
                     const QVariant &b = QVariant())
{
    QVariant result;
    if (!a.isValid())
        QMetaObject::invokeMethod(view->root(), function, Q_RETURN_ARG(QVariant, result));
    else if (!b.isValid())
        QMetaObject::invokeMethod(view->root(), function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        QMetaObject::invokeMethod(view->root(), function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b));
    return result;
}

// Gives item the focus and types text into it.
inline void typeInto(QmlTestView *view, QQuickItem *item, const QString &text)
{
    item->forceActiveFocus();
    view->type(text);
}

// Shows a view again after the window hid itself.
inline bool showAgain(QmlTestView *view)
{
    view->show();
    view->requestActivate();
    return QTest::qWaitForWindowActive(view);
}

// Pictures of the windows for review: with TAVRI_WINDOW_PICTURES naming a
// folder and the test on an X display (run under xvfb-run), each call saves
// the view as <folder>/<name>.png; otherwise it does nothing.
inline void savePicture(QmlTestView *view, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVRI_WINDOW_PICTURES");
    if (folder.isEmpty() || !tavritest::TestEnvironment::hasX11Display())
        return;
    QDir().mkpath(folder);
    const QString error = tavritest::saveWindowPicture(view, QDir(folder).filePath(name + QStringLiteral(".png")));
    if (!error.isEmpty())
        qWarning().noquote() << "no picture of" << name << "-" << error;
}

} // namespace windowtest

// As TAVRI_TEST_MAIN, on the X display when pictures are asked for.
#define TAVRI_WINDOW_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        tavritest::TestEnvironment testEnvironment(qEnvironmentVariableIsEmpty("TAVRI_WINDOW_PICTURES")                \
                                                       ? tavritest::TestEnvironment::Display::Offscreen                \
                                                       : tavritest::TestEnvironment::Display::X11);                    \
        QTEST_MAIN_IMPL(TestObject)                                                                                    \
    }
