// The program's languages as a user meets them: the one chosen earlier is in
// place from start-up, a new choice changes the open window at once, English
// comes back, and a language without its file leaves English with a warning.

#include <QtTest/QtTest>

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include "conversation.h"
#include "fakewebservice.h"
#include "logcapture.h"
#include "storagemanager.h"
#include "tavriapplication.h"
#include "testenvironment.h"
#include "testlocation.h"
#include "virtualkeycapturewindow.h"

namespace {

TavriApplication *g_app = nullptr;

// The login window's "Login automatically" box, in the language shown.
QString autoLoginText()
{
    QQuickView *login = g_app->loginPrompt();
    QQuickItem *box = login && login->rootObject()
                          ? login->rootObject()->findChild<QQuickItem *>(QStringLiteral("autoLoginBox"))
                          : nullptr;
    return box ? box->property("text").toString() : QStringLiteral("<no box>");
}

// What the language chooser does with a choice.
void choose(const QString &locale)
{
    StorageManager::getInstance()->setSettingsValueForMachine(StorageManager::SettingsKeyLocale, locale);
    g_app->initializeLocalization(locale);
}

// The %1- and %n-style places of a text, sorted, each as often as it appears.
QStringList placeholders(const QString &text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%L?[\\dn]")).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured().remove(QLatin1Char('L'));
    found.sort();
    return found;
}

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        g_app->showLoginPrompt(true, true);
        QVERIFY(g_app->loginPrompt() && g_app->loginPrompt()->rootObject());
    }

    void startsInTheStoredLanguage()
    {
        QCOMPARE(autoLoginText(), QStringLiteral("Entrar automáticamente"));
        // Texts of the program's C++ side too.
        QCOMPARE(QCoreApplication::translate("TavriApplication", "Show Tavri"), QStringLiteral("Mostrar Tavri"));
    }

    void switchesAtOnceAndBackToEnglish()
    {
        QSignalSpy changed(g_app, &TavriApplication::languageChanged);
        choose(QStringLiteral("ru"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(autoLoginText(), QStringLiteral("Автовход"));
        choose(QStringLiteral("en"));
        QCOMPARE(autoLoginText(), QStringLiteral("Login automatically"));
        choose(QStringLiteral("es"));
        QCOMPARE(autoLoginText(), QStringLiteral("Entrar automáticamente"));
        choose(QStringLiteral("en"));
        QCOMPARE(autoLoginText(), QStringLiteral("Login automatically"));
        QCOMPARE(changed.size(), 4);
    }

    // Dates in the program's windows (a profile's "Last online", say) are
    // written as the chosen language writes them.
    void datesFollowTheLanguage()
    {
        QQuickView *login = g_app->loginPrompt();
        const auto shown = [login] {
            QQmlExpression expression(login->rootContext(), login->rootObject(),
                                      QStringLiteral("Qt.formatDateTime(new Date(2024, 2, 15, 14, 5))"));
            return expression.evaluate().toString();
        };
        choose(QStringLiteral("es"));
        QCOMPARE(shown(), QStringLiteral("15/3/24 14:05"));
        choose(QStringLiteral("en"));
        QCOMPARE(shown(), QStringLiteral("3/15/24 2:05 PM"));
    }

    // A switch reaches every open window at once: the settings page, a
    // private chat's window and its title; nothing of it is cut and no
    // binding runs in a loop.
    void switchReachesOpenWindows()
    {
        choose(QStringLiteral("en"));
        g_app->showGeneralSettings(0);
        QQuickView *settings = g_app->settingsWindow();
        QVERIFY(settings && settings->rootObject());
        QQuickItem *page = settings->rootObject()->findChild<QQuickItem *>(QStringLiteral("generalPage"));
        QVERIFY(page);
        const auto item = [page](const char *name) { return page->findChild<QQuickItem *>(QLatin1String(name)); };
        QVERIFY(item("languageChooser") && item("languageNote") && item("styleQuestion"));

        Conversation chat(QString(), QStringLiteral("sip:u-languages@d"), QString());
        chat.showConversationWindow();
        QQuickView *chatWindow = chat.conversationWindow();
        QVERIFY(chatWindow);
        QVERIFY2(chatWindow->title().endsWith(QLatin1String("Conversation: Private Chat w/ ")),
                 qPrintable(chatWindow->title()));
        QSignalSpy renamed(&chat, &Conversation::displayNameChanged);

        // The page's choice, as a person makes it. The binding loops that
        // the switch logs, each with its file, line and property.
        const auto chooseOnPage = [&item](int index) {
            LogCapture log(LogCapture::ForwardWarnings);
            item("languageChooser")->setProperty("index", index);
            QCoreApplication::processEvents();
            QStringList loops;
            for (const CapturedLine &line : log.lines()) {
                if (line.message.contains(QLatin1String("Binding loop")))
                    loops << line.message;
            }
            return loops;
        };
        // Through Spanish, whose texts are the longest, to Russian: a box
        // bounded by the room beside it meets both a longer and a shorter text.
        QStringList loopsToRussian = chooseOnPage(1);
        loopsToRussian += chooseOnPage(2);
        QVERIFY2(loopsToRussian.isEmpty(), qPrintable(loopsToRussian.join(QLatin1Char('\n'))));

        QCOMPARE(
            StorageManager::getInstance()->getSettingsValueForMachine(StorageManager::SettingsKeyLocale).toString(),
            QStringLiteral("ru"));
        QCOMPARE(autoLoginText(), QStringLiteral("Автовход"));
        QCOMPARE(chat.getDisplayName(), QStringLiteral("Личный чат с "));
        QCOMPARE(renamed.count(), 2); // once for each switch
        QVERIFY2(chatWindow->title().endsWith(QStringLiteral("Беседа: Личный чат с ")),
                 qPrintable(chatWindow->title()));
        QCOMPARE(item("languageChooser")->property("model").toStringList(),
                 (QStringList{QStringLiteral("English"), QStringLiteral("Español"), QStringLiteral("Русский")}));
        QVERIFY(item("languageNote")->isVisible());
        QCOMPARE(item("languageNote")->property("text").toString(), QStringLiteral("Изменение применено"));

        // The skin question in Russian lies whole inside its overlay.
        page->setProperty("revertSeconds", 15);
        QQuickItem *overlay = page->findChild<QQuickItem *>(QStringLiteral("styleOverlay"));
        QVERIFY(overlay && overlay->isVisible());
        QQuickItem *question = item("styleQuestion");
        QVERIFY(question->property("text").toString().startsWith(QStringLiteral("Оформление изменено")));
        const QRectF shown = question->mapRectToItem(
            overlay, QRectF(0, 0, question->property("paintedWidth").toReal(), question->height()));
        const QRectF inside = QRectF(0, 0, overlay->width(), overlay->height());
        QVERIFY2(question->width() <= overlay->width() && inside.contains(shown),
                 qPrintable(QStringLiteral("%1 wide in %2")
                                .arg(question->property("paintedWidth").toReal())
                                .arg(overlay->width())));
        QVERIFY(question->property("truncated").toBool() == false);
        page->setProperty("revertSeconds", 0);

        // And back to English on the same page, the other windows still open.
        const QStringList loopsToEnglish = chooseOnPage(0);
        QVERIFY2(loopsToEnglish.isEmpty(), qPrintable(loopsToEnglish.join(QLatin1Char('\n'))));
        QCOMPARE(
            StorageManager::getInstance()->getSettingsValueForMachine(StorageManager::SettingsKeyLocale).toString(),
            QStringLiteral("en"));
        QCOMPARE(autoLoginText(), QStringLiteral("Login automatically"));
        QCOMPARE(chat.getDisplayName(), QStringLiteral("Private Chat w/ "));
        QVERIFY(chatWindow->title().endsWith(QLatin1String("Conversation: Private Chat w/ ")));
        settings->close();
    }

    void untranslatedTextsStayEnglish()
    {
        // A language without its file: English, and one warning line.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No translation for \"xx_YY\" .* stay in English$"));
        choose(QStringLiteral("xx_YY"));
        QCOMPARE(autoLoginText(), QStringLiteral("Login automatically"));

        // A text the chosen language's file lacks: English, never empty.
        choose(QStringLiteral("ru"));
        QCOMPARE(QCoreApplication::translate("Login", "A text nobody translated"),
                 QStringLiteral("A text nobody translated"));
        // A regional variant takes its language's file.
        choose(QStringLiteral("es_MX"));
        QCOMPARE(autoLoginText(), QStringLiteral("Entrar automáticamente"));
        choose(QStringLiteral("en"));
    }

    // A finished translation that dropped or added a %1 shows a wrong or
    // unfilled text; an empty one shows nothing.
    void translationsKeepTheirPlaceholders()
    {
        const QFileInfoList files = QDir(tavritest::location(TRANSLATION_SOURCES))
                                        .entryInfoList({QStringLiteral("tavri_*.ts")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 2);
        for (const QFileInfo &info : files) {
            QFile file(info.filePath());
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(info.filePath()));
            QXmlStreamReader xml(&file);
            QString source;
            int finished = 0;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("source")) {
                    source = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    const bool unfinished =
                        xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                    // A text with a count has one form per plural, each a
                    // whole translation of its own.
                    QStringList forms{QString()};
                    bool numerus = false;
                    while (
                        !(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == QLatin1String("translation"))
                        && !xml.atEnd()) {
                        if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                            if (numerus)
                                forms << QString();
                            numerus = true;
                        } else if (xml.isCharacters()) {
                            forms.last() += xml.text();
                        }
                    }
                    if (unfinished)
                        continue;
                    ++finished;
                    const QByteArray where = (info.fileName() + QStringLiteral(": ") + source).toUtf8();
                    for (const QString &translation : qAsConst(forms)) {
                        QVERIFY2(!translation.trimmed().isEmpty() || source.trimmed().isEmpty(), where.constData());
                        QVERIFY2(placeholders(translation) == placeholders(source), where.constData());
                    }
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QVERIFY(finished > 0);
        }
    }
};

int main(int argc, char *argv[])
{
    tavritest::TestEnvironment environment;
    if (tavritest::onlyListsFunctions(argc, argv)) {
        TestLanguages listing;
        return QTest::qExec(&listing, argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavri"));
    // Spanish was chosen in an earlier run.
    QSettings().setValue(QStringLiteral("locale"), QStringLiteral("es"));

    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    auto *app = new TavriApplication(QStringLiteral("Ostrel:tavri-languages"), appArgc, appArgv);
    g_app = app;
    // The web service fake stands for the server, so nothing leaves the machine.
    auto *web = new FakeWebService();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QDir().mkpath(dataFolder);
    QFile runtime(dataFolder + QStringLiteral("/RuntimeSettings.qml"));
    if (!runtime.open(QIODevice::WriteOnly))
        return 2;
    runtime.write("import QtQuick 2.0\nQtObject { property string applicationServer: \"http://" + web->host().toLatin1()
                  + "\" }\n");
    runtime.close();
    app->initialize(appArgc, appArgv);

    TestLanguages test;
    const int result = QTest::qExec(&test, argc, argv);
    delete app;
    delete web;
    return result;
}

#include "tst_languages.moc"
