// The settings window's drop-down lists with the program's application
// object: Escape or a click outside with a list open closes only the list,
// a window closed while a list was open comes back without it, and the
// language list shows the language just chosen.
#include <QtTest/QtTest>

#include <QPointer>
#include <QQuickItem>

#include "../shell/shellfixture.h"
#include "guardedinput.h"
#include "storagemanager.h"
#include "virtualkeycapturewindow.h"

namespace {

QQuickItem *itemIn(QQuickWindow *window, const QString &objectName)
{
    return window && window->contentItem() ? window->contentItem()->findChild<QQuickItem *>(objectName) : nullptr;
}

void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Every list of a drop-down that is on screen in the window.
int shownLists(QQuickWindow *window)
{
    int shown = 0;
    for (QQuickItem *list : window->contentItem()->findChildren<QQuickItem *>(QStringLiteral("comboList")))
        shown += list->isVisible() ? 1 : 0;
    return shown;
}

} // namespace

class TestSettingsDropDown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void escapeClosesOnlyTheOpenList();
    void clickOutsideClosesTheListAndDoesNothingElse();
    void chosenLanguageIsShown();
    void reopenedWindowShowsNoList_data();
    void reopenedWindowShowsNoList();

private:
    TavriApplication *app() const { return shelltest::application(); }
    // The settings window shown and active, with the language list open.
    VirtualKeyCaptureWindow *openWithList();

    FakeWebService *m_web = nullptr;
};

void TestSettingsDropDown::initTestCase()
{
    m_web = shelltest::start();
}

void TestSettingsDropDown::cleanupTestCase()
{
    delete m_web;
    m_web = nullptr;
}

VirtualKeyCaptureWindow *TestSettingsDropDown::openWithList()
{
    app()->showGeneralSettings(0);
    VirtualKeyCaptureWindow *settings = app()->settingsWindow();
    if (!settings || !QTest::qWaitForWindowActive(settings))
        return nullptr;
    QQuickItem *chooser = itemIn(settings, QStringLiteral("languageChooser"));
    if (!chooser || shownLists(settings) != 0)
        return nullptr;
    clickItem(settings, chooser);
    return chooser->property("popupVisible").toBool() && shownLists(settings) == 1 ? settings : nullptr;
}

void TestSettingsDropDown::escapeClosesOnlyTheOpenList()
{
    QPointer<VirtualKeyCaptureWindow> settings = openWithList();
    QVERIFY(settings);
    QQuickItem *chooser = itemIn(settings, QStringLiteral("languageChooser"));
    const int chosen = chooser->property("index").toInt();

    tavritest::keyClick(settings, Qt::Key_Escape);
    QCOMPARE(shownLists(settings), 0);
    QVERIFY(settings->isVisible());
    QCOMPARE(app()->settingsWindow(), settings.data());
    QCOMPARE(chooser->property("index").toInt(), chosen);

    // With no list open, Escape closes the window.
    tavritest::keyClick(settings, Qt::Key_Escape);
    QVERIFY(!app()->settingsWindow());
    QTRY_VERIFY(settings.isNull());
}

void TestSettingsDropDown::clickOutsideClosesTheListAndDoesNothingElse()
{
    QPointer<VirtualKeyCaptureWindow> settings = openWithList();
    QVERIFY(settings);
    QQuickItem *chooser = itemIn(settings, QStringLiteral("languageChooser"));
    QQuickItem *box = itemIn(settings, QStringLiteral("timestampsBox"));
    QVERIFY(box && box->isVisible());
    const bool ticked = box->property("checked").toBool();

    // The click that closes the list is not a click on the box below it.
    clickItem(settings, box);
    QCOMPARE(shownLists(settings), 0);
    QCOMPARE(chooser->property("popupVisible").toBool(), false);
    QCOMPARE(box->property("checked").toBool(), ticked);
    QVERIFY(settings->isVisible());

    // With the list closed, the box takes clicks again.
    clickItem(settings, box);
    QCOMPARE(box->property("checked").toBool(), !ticked);
    clickItem(settings, box);
    QCOMPARE(box->property("checked").toBool(), ticked);
    tavritest::keyClick(settings, Qt::Key_Escape);
    QTRY_VERIFY(settings.isNull());
}

void TestSettingsDropDown::chosenLanguageIsShown()
{
    QPointer<VirtualKeyCaptureWindow> settings = openWithList();
    QVERIFY(settings);
    QQuickItem *chooser = itemIn(settings, QStringLiteral("languageChooser"));
    QCOMPARE(chooser->property("currentText").toString(), QStringLiteral("English"));

    // The second row, picked with the pointer: the program switches to it
    // and the box shows it.
    auto *list = chooser->findChild<QQuickItem *>(QStringLiteral("comboList"));
    QVERIFY(list);
    const int rowHeight = chooser->property("rowHeight").toInt();
    QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier,
                      list->mapToScene(QPointF(list->width() / 2, rowHeight * 1.5)).toPoint());
    QCOMPARE(shownLists(settings), 0);
    QCOMPARE(StorageManager::getInstance()->getSettingsValueForMachine(QStringLiteral("locale")).toString(),
             QStringLiteral("es"));
    QCOMPARE(chooser->property("index").toInt(), 1);
    QCOMPARE(chooser->property("currentText").toString(), QStringLiteral("Espa\u00f1ol"));

    // And back with the keys.
    tavritest::keyClick(settings, Qt::Key_Up);
    QCOMPARE(StorageManager::getInstance()->getSettingsValueForMachine(QStringLiteral("locale")).toString(),
             QStringLiteral("en"));
    QCOMPARE(chooser->property("currentText").toString(), QStringLiteral("English"));
    tavritest::keyClick(settings, Qt::Key_Escape);
    QTRY_VERIFY(settings.isNull());
}

void TestSettingsDropDown::reopenedWindowShowsNoList_data()
{
    QTest::addColumn<QString>("closedBy");
    // A click on the window's own close button with a list open only closes
    // the list; the desktop still closes the window.
    QTest::newRow("window closed") << "close";
    QTest::newRow("window hidden") << "";
}

void TestSettingsDropDown::reopenedWindowShowsNoList()
{
    QFETCH(QString, closedBy);
    VirtualKeyCaptureWindow *settings = openWithList();
    QVERIFY(settings);
    if (closedBy.isEmpty()) {
        // Hidden with the program's other windows, and shown again.
        app()->hideAllFrames();
        QVERIFY(!settings->isVisible());
    } else {
        QPointer<VirtualKeyCaptureWindow> closed = settings;
        settings->close();
        QVERIFY(!app()->settingsWindow());
        QTRY_VERIFY(closed.isNull());
    }

    app()->showGeneralSettings(0);
    settings = app()->settingsWindow();
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    QCOMPARE(shownLists(settings), 0);
    QCOMPARE(itemIn(settings, QStringLiteral("languageChooser"))->property("popupVisible").toBool(), false);
    tavritest::keyClick(settings, Qt::Key_Escape);
    QTRY_VERIFY(!app()->settingsWindow());
}

TAVRI_SHELL_TEST_MAIN(TestSettingsDropDown, "Ostrel:tavri-settingsdropdown")

#include "tst_settingsdropdown.moc"
