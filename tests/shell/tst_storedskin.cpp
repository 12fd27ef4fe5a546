// The skin a person chooses is the one the program starts with, whoever signs
// in afterwards; a stored skin that no longer loads is named in the log at
// every start and told to the person once. Each start of the program is a
// child process of this test, all of them in the test's one home, so that
// they share the settings file and the skins folder as the starts of one
// person's program do.
#include <QtTest/QtTest>

#include <QDirIterator>
#include <QPointer>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QSettings>

#include "guardedinput.h"
#include "logcapture.h"
#include "shellfixture.h"
#include "storagemanager.h"
#include "stylemanager.h"
#include "systemtrayicon.h"
#include "testlocation.h"
#include "virtualkeycapturewindow.h"

namespace {

const char kChildFlag[] = "--start";
const QString Skin = QStringLiteral("Light");
const QString AliceUri = QStringLiteral("sip:u-1001@dev.tavri.test");
// A colour the sample light skin sets, and the built-in style's differs from.
const char kProbeProperty[] = "windowTitleGradient0";

// ---------------------------------------------------------------------------
// The child: one start of the program.

QQuickItem *itemIn(QQuickWindow *window, const QString &objectName)
{
    return window && window->contentItem() ? window->contentItem()->findChild<QQuickItem *>(objectName) : nullptr;
}

void clickItem(QQuickWindow *window, QQuickItem *item, QPointF at = QPointF(-1, -1))
{
    if (at.x() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
}

// Writes one line of what this start shows: the style in force, the skin
// the general settings page shows, a colour of the style every window reads,
// the balloons shown and the warnings about skins so far.
void report(const QString &phase, VirtualKeyCaptureWindow *settings, const QList<SystemTrayIcon::Balloon> &balloons,
            const LogCapture &capture)
{
    QQuickItem *chooser = itemIn(settings, QStringLiteral("styleChooser"));
    // The style object in force, which every window reads.
    const QObject *style = StyleManager::getInstance()->style();
    QStringList told;
    for (const SystemTrayIcon::Balloon &balloon : balloons)
        told.append(balloon.message);
    int warned = 0;
    for (const CapturedLine &line : capture.lines())
        warned += line.type == QtWarningMsg && line.message.startsWith(QLatin1String("Failed to load selected skin:"))
                      ? 1
                      : 0;
    fprintf(stdout, "REPORT %s|%s|%s|%s|%d|%s\n", qPrintable(phase), qPrintable(StyleManager::getCurrentStyleName()),
            chooser ? qPrintable(chooser->property("currentText").toString()) : "-",
            style ? qPrintable(QColor(style->property(kProbeProperty).toString()).name()) : "-", warned,
            qPrintable(told.join(QLatin1Char('^'))));
    fflush(stdout);
}

// Picks `skin` in the page's skin list with the pointer and accepts it with
// the page's OK, as a person does.
bool chooseThroughThePage(VirtualKeyCaptureWindow *settings, const QString &skin)
{
    QQuickItem *chooser = itemIn(settings, QStringLiteral("styleChooser"));
    if (!chooser)
        return false;
    const int row = chooser->property("model").toStringList().indexOf(skin);
    clickItem(settings, chooser);
    auto *list = chooser->findChild<QQuickItem *>(QStringLiteral("comboList"));
    if (row < 0 || !list || !list->isVisible())
        return false;
    const qreal rowHeight = chooser->property("rowHeight").toReal();
    clickItem(settings, list, QPointF(list->width() / 2, rowHeight * (row + 0.5)));
    QQuickItem *keep = itemIn(settings, QStringLiteral("keepStyleButton"));
    if (!keep || !keep->isVisible())
        return false;
    clickItem(settings, keep);
    return !itemIn(settings, QStringLiteral("styleOverlay"))->isVisible();
}

// One start: the program's start-up, then its first window (the general
// settings page). `action` "choose" signs Alice in and picks the skin on the
// page; "start" looks, then signs Alice in and looks again.
int runChild(char *program, const QString &action)
{
    // The parent's home, folders and display, inherited: no environment of
    // the child's own.
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavri"));
    static int appArgc = 1;
    static char *appArgv[] = {program, nullptr};
    auto *app = new TavriApplication(QStringLiteral("Ostrel:tavri-storedskin"), appArgc, appArgv);
    shelltest::application() = app;
    int result = 0;
    {
        QList<SystemTrayIcon::Balloon> balloons;
        SystemTrayIcon::setBalloonHook([&](const SystemTrayIcon::Balloon &balloon) { balloons.append(balloon); });
        FakeWebService *web = shelltest::start();
        LogCapture capture(LogCapture::ForwardWarnings);
        StorageManager *storage = StorageManager::getInstance();
        if (action == QLatin1String("choose") && !storage->openDatabase(AliceUri))
            result = 2;
        app->showGeneralSettings(0);
        QPointer<VirtualKeyCaptureWindow> settings = app->settingsWindow();
        if (!settings || !QTest::qWaitForWindowActive(settings)) {
            result = 3;
        } else if (action == QLatin1String("choose")) {
            if (!chooseThroughThePage(settings, Skin))
                result = 4;
            report(QStringLiteral("chosen"), settings, balloons, capture);
        } else {
            report(QStringLiteral("started"), settings, balloons, capture);
            if (!storage->openDatabase(AliceUri))
                result = 2;
            report(QStringLiteral("signedin"), settings, balloons, capture);
        }
        if (settings)
            tavritest::keyClick(settings, Qt::Key_Escape);
        delete web;
        SystemTrayIcon::setBalloonHook(nullptr);
    }
    delete app;
    shelltest::application() = nullptr;
    return result;
}

// ---------------------------------------------------------------------------
// The parent.

// What one start reported in one phase.
struct Seen {
    QString style;
    QString shown;
    QString colour;
    int warned = -1;
    QStringList told;
};

} // namespace

class TestStoredSkin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void chosenSkinAtEveryStart();
    void unloadableSkinLoggedAndToldOnce();
    void skinKeptPerUserByAnEarlierVersion();

private:
    // Runs one start; its reports by phase.
    QMap<QString, Seen> start(const QString &action);
    QString skinFolder() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/skins/") + Skin;
    }
    // The sample light skin, in the skins folder of the program's data.
    void installSkin();
    void breakSkin();
    // The light skin's own colour for the probe.
    QString m_skinColour;
};

void TestStoredSkin::init()
{
    // Every function starts with no settings and no skins.
    QSettings settings;
    QFile::remove(settings.fileName());
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/skins"))
                .removeRecursively());
    installSkin();
}

void TestStoredSkin::installSkin()
{
    const QString source = tavritest::location(TAVRI_SOURCE_DIR) + QStringLiteral("/tests/screens/skins/") + Skin;
    QVERIFY(QDir().mkpath(skinFolder()));
    QDirIterator files(source, QDir::Files);
    while (files.hasNext()) {
        files.next();
        const QString target = skinFolder() + QLatin1Char('/') + files.fileName();
        QFile::remove(target);
        QVERIFY(QFile::copy(files.filePath(), target));
    }
    QFile skin(skinFolder() + QLatin1Char('/') + Skin + QStringLiteral(".qml"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    const QRegularExpression colour(QStringLiteral("\\b%1:\\s*\"(#[0-9a-fA-F]{6})\"").arg(kProbeProperty));
    m_skinColour = colour.match(QString::fromUtf8(skin.readAll())).captured(1).toLower();
    QVERIFY(!m_skinColour.isEmpty());
}

void TestStoredSkin::breakSkin()
{
    // A skin that an update of the program no longer reads.
    QFile skin(skinFolder() + QLatin1Char('/') + Skin + QStringLiteral(".qml"));
    QVERIFY(skin.open(QIODevice::WriteOnly | QIODevice::Truncate));
    skin.write("import QtQuick 2.5\nimport \"qrc:/QML/qml/tavri/controls\"\nStyleManager { noSuchProperty: 1 }\n");
}

QMap<QString, Seen> TestStoredSkin::start(const QString &action)
{
    QMap<QString, Seen> seen;
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // Run by hand, outside CTest, a start has none of the suppressions of
    // Qt's own leaks that CTest's runs give it (which check its leaks): its
    // exit code then says only how the program ended.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("LSAN_OPTIONS"))) {
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), action});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning().noquote() << "the start ended with" << child.exitCode() << output
                             << QString::fromUtf8(child.readAllStandardError()).right(4000);
        return seen;
    }
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("REPORT ")))
            continue;
        const QStringList fields = line.mid(7).split(QLatin1Char('|'));
        if (fields.size() != 6)
            continue;
        Seen one;
        one.style = fields.at(1);
        one.shown = fields.at(2);
        one.colour = fields.at(3);
        one.warned = fields.at(4).toInt();
        one.told = fields.at(5).isEmpty() ? QStringList() : fields.at(5).split(QLatin1Char('^'));
        seen.insert(fields.at(0), one);
    }
    return seen;
}

void TestStoredSkin::chosenSkinAtEveryStart()
{
    // Alice signs in and picks the skin on the page: it is in force at once.
    const auto chosen = start(QStringLiteral("choose"));
    QVERIFY(chosen.contains(QStringLiteral("chosen")));
    QCOMPARE(chosen[QStringLiteral("chosen")].style, Skin);
    QCOMPARE(chosen[QStringLiteral("chosen")].colour, m_skinColour);

    // The next two starts, before anyone signs in, and after Alice does:
    // the skin in force and shown, nothing warned or told.
    for (int day = 0; day < 2; ++day) {
        const auto seen = start(QStringLiteral("start"));
        for (const QString &phase : {QStringLiteral("started"), QStringLiteral("signedin")}) {
            QVERIFY2(seen.contains(phase), qPrintable(phase));
            const Seen &one = seen[phase];
            QCOMPARE(one.style, Skin);
            QCOMPARE(one.shown, Skin);
            QCOMPARE(one.colour, m_skinColour);
            QCOMPARE(one.warned, 0);
            QCOMPARE(one.told, QStringList());
        }
    }
}

void TestStoredSkin::unloadableSkinLoggedAndToldOnce()
{
    QVERIFY(start(QStringLiteral("choose")).value(QStringLiteral("chosen")).style == Skin);
    breakSkin();

    // Each start: whether the skin loads now, and whether the person is
    // told (again).
    struct Day {
        const char *what;
        bool loads;
        bool told;
    };
    const Day days[] = {
        {"first start without it", false, true},
        {"the next start", false, false},
        {"the skin loads again", true, false},
        {"it fails once more", false, true},
    };
    for (const Day &day : days) {
        if (day.loads)
            installSkin();
        else
            breakSkin();
        const Seen seen = start(QStringLiteral("start")).value(QStringLiteral("started"));
        QVERIFY2(seen.warned >= 0, day.what);
        QVERIFY2(seen.style == (day.loads ? Skin : QStringLiteral("Default")), day.what);
        // The page shows the skin in force.
        QVERIFY2(seen.shown == seen.style, day.what);
        QVERIFY2(seen.warned == (day.loads ? 0 : 1), day.what);
        QVERIFY2(seen.told.size() == (day.told ? 1 : 0),
                 qPrintable(QString::fromLatin1(day.what) + QLatin1Char(' ') + seen.told.join(QLatin1Char('^'))));
        if (day.told)
            QVERIFY2(seen.told.first().contains(QLatin1Char('"') + Skin + QLatin1Char('"')), day.what);
    }
}

void TestStoredSkin::skinKeptPerUserByAnEarlierVersion()
{
    // An earlier version kept Alice's choice in her own settings.
    {
        QSettings settings;
        settings.beginGroup(AliceUri);
        settings.setValue(QStringLiteral("settingsSkin"), Skin);
    }
    // Nothing says whose it is before she signs in; her sign-in brings it
    // to the machine, and every start from then on.
    const auto first = start(QStringLiteral("start"));
    QCOMPARE(first.value(QStringLiteral("started")).style, QStringLiteral("Default"));
    QCOMPARE(first.value(QStringLiteral("signedin")).style, Skin);
    QCOMPARE(first.value(QStringLiteral("signedin")).colour, m_skinColour);
    const auto next = start(QStringLiteral("start"));
    QCOMPARE(next.value(QStringLiteral("started")).style, Skin);
    QCOMPARE(next.value(QStringLiteral("started")).shown, Skin);
    QCOMPARE(next.value(QStringLiteral("started")).warned, 0);
}

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], kChildFlag) == 0) {
        Q_INIT_RESOURCE(tavri);
        return runChild(argv[0], QString::fromLocal8Bit(argv[2]));
    }
    tavritest::TestEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavri"));
    QCoreApplication app(argc, argv);
    TestStoredSkin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storedskin.moc"
