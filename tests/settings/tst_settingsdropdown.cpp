// The settings window's drop-down lists with the program's application
// object: Escape with a list open closes only the list, and a window closed
// while a list was open comes back without it.
#include <QtTest/QtTest>

#include <QPointer>
#include <QQuickItem>

#include "../shell/shellfixture.h"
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

    QTest::keyClick(settings, Qt::Key_Escape);
    QCOMPARE(shownLists(settings), 0);
    QVERIFY(settings->isVisible());
    QCOMPARE(app()->settingsWindow(), settings.data());
    QCOMPARE(chooser->property("index").toInt(), chosen);

    // With no list open, Escape closes the window.
    QTest::keyClick(settings, Qt::Key_Escape);
    QVERIFY(!app()->settingsWindow());
    QTRY_VERIFY(settings.isNull());
}

void TestSettingsDropDown::reopenedWindowShowsNoList_data()
{
    QTest::addColumn<QString>("closedBy");
    QTest::newRow("close button") << "closeButton";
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
        clickItem(settings, itemIn(settings, closedBy));
        QVERIFY(!app()->settingsWindow());
        QTRY_VERIFY(closed.isNull());
    }

    app()->showGeneralSettings(0);
    settings = app()->settingsWindow();
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    QCOMPARE(shownLists(settings), 0);
    QCOMPARE(itemIn(settings, QStringLiteral("languageChooser"))->property("popupVisible").toBool(), false);
    QTest::keyClick(settings, Qt::Key_Escape);
    QTRY_VERIFY(!app()->settingsWindow());
}

TAVRI_SHELL_TEST_MAIN(TestSettingsDropDown, "Ostrel:tavri-settingsdropdown")

#include "tst_settingsdropdown.moc"
