// Tests: StyleManager: the built-in style, the schema, skins found on disk, and switching styles by copying values into
// the one style object in force.

#include "audiocuesmanager.h"
#include "fakemediaservice.h"
#include "logcapture.h"
#include "qmltestview.h"
#include "shellrequests.h"
#include "stylemanager.h"
#include "testenvironment.h"
#include "testlocation.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QMetaProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>

namespace {

// The application object of the program tracks the events the style manager
// asks for; this one records them.
class TrackingApplication : public QApplication
{
    Q_OBJECT

public:
    TrackingApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        connect(ShellRequests::instance(), &ShellRequests::eventTrackingRequested, this,
                &TrackingApplication::trackEvent);
    }
    struct Event {
        QString category;
        QString label;
        QStringList parameters;
    };
    QList<Event> events;

    Q_INVOKABLE void trackEvent(const QString &category, const QString &label, const QStringList &parameters)
    {
        events.append(Event{category, label, parameters});
    }
};

TrackingApplication *trackingApp()
{
    return static_cast<TrackingApplication *>(QCoreApplication::instance());
}

// WCAG 2 relative luminance of an sRGB colour.
double relativeLuminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// WCAG 2 contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Empty when text of `color` reads on `background` (a contrast of at least
// 4.5:1, for text of normal size); else the two colours and their contrast.
QString contrastShortfall(const QColor &color, const QColor &background)
{
    if (!color.isValid() || !background.isValid())
        return QStringLiteral("invalid colour");
    const double ratio = contrastRatio(color, background);
    if (ratio >= 4.5)
        return QString();
    return QStringLiteral("%1 on %2: %3:1").arg(color.name(), background.name()).arg(ratio, 0, 'f', 2);
}

// An icon's ink: the mean relative luminance of its opaque pixels (alpha
// of one half or more), each weighted by its alpha; -1 for a picture with
// none.
double inkLuminance(const QImage &icon)
{
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    double sum = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alphaF() < 0.5)
                continue;
            sum += pixel.alphaF() * relativeLuminance(pixel);
            weight += pixel.alphaF();
        }
    return weight > 0 ? sum / weight : -1;
}

// The mean colour of a fill picture laid over `base`.
QColor meanOver(const QImage &fill, const QColor &base)
{
    const QImage image = fill.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0;
    const double count = double(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double a = pixel.alphaF();
            r += a * pixel.redF() + (1 - a) * base.redF();
            g += a * pixel.greenF() + (1 - a) * base.greenF();
            b += a * pixel.blueF() + (1 - a) * base.blueF();
        }
    return QColor::fromRgbF(r / count, g / count, b / count);
}

// The picture a style's url names: a resource or a file of a skin.
QImage pictureAt(const QUrl &url)
{
    return QImage(url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile());
}

// The built-in style and the light sample skin, by name and file (none for
// the built-in one).
QList<QPair<QString, QString>> sampleStyles()
{
    return {{QStringLiteral("Default"), QString()},
            {QStringLiteral("Light"), tavritest::location(TAVRI_SOURCE_DIR "/tests/screens/skins/Light/Light.qml")}};
}

const QStringList kChatColors{"#00c4b2", "#6e7df0", "#4fda24", "#d7df00", "#dda621",
                              "#fd3c00", "#db51b2", "#bb60e0", "#8f9aff", "#ff8c38"};

} // namespace

// StyleManager: the built-in style, the schema, skins found on disk, and
// switching styles by copying values into the one style object in force.
class TestStyleManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void builtInStyle();
    void schemaDeclaresEveryKind();
    void everyStyleNameTheQmlReadsExists();
    void chatColorsTakenInTurn();
    void noChatColorsGivesInvalidColour();
    void chatColoursReadOnTheChatBackground_data();
    void chatColoursReadOnTheChatBackground();
    void dropDownTextReadsOnItsBox_data();
    void dropDownTextReadsOnItsBox();
    void iconsStandOutFromWhatTheyAreDrawnOn_data();
    void iconsStandOutFromWhatTheyAreDrawnOn();
    void skinDirectories();
    void availableStylesWithoutSkins();
    void availableStylesListEachValidStyleOnce();
    void setStyleCopiesIntoTheStyleInForce();
    void setStyleOfFailingFolderChangesNothing_data();
    void setStyleOfFailingFolderChangesNothing();
    void setStyleByNameOnlyFindsFolders();
    void skinDerivedFromDefaultRecomputesValues();
    void propertyOfWrongTypeKeepsItsValue();
    void valueEqualToThePlaceholderIsTakenWhereTheSkinSetsIt();
    void missingFontKeepsTheFontInForce_data();
    void missingFontKeepsTheFontInForce();
    void valuesASkinLeavesOutKeepTheBuiltInOnes();

private:
    QObject *style() const { return StyleManager::getInstance()->style(); }
    QString cwdSkins() const { return m_cwd.filePath(QStringLiteral("skins")); }
    QString dataSkins() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DataLocation)).filePath(QStringLiteral("skins"));
    }
    // Writes skins/<folder>/<folder>.qml under `skins`.
    static void writeSkin(const QString &skins, const QString &folder, const QByteArray &qml);

    QTemporaryDir m_cwd;
    QTemporaryDir m_fontFolder;
    QmlTestView *m_view = nullptr;
};

void TestStyleManager::writeSkin(const QString &skins, const QString &folder, const QByteArray &qml)
{
    QVERIFY(QDir().mkpath(QDir(skins).filePath(folder)));
    QFile file(QDir(skins).filePath(folder + QLatin1Char('/') + folder + QStringLiteral(".qml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(qml);
}

void TestStyleManager::initTestCase()
{
    QVERIFY(m_cwd.isValid());
    QVERIFY(QDir::setCurrent(m_cwd.path()));
    // The built-in fonts come from a folder as the program's own "fonts"
    // folder would hold them: one font that loads, one file that is not a
    // font, which the built-in copy replaces (builtInStyle finds every
    // weight), and the rest missing.
    QVERIFY(m_fontFolder.isValid());
    QVERIFY(QFile::copy(QStringLiteral(":/fonts/Roboto-Regular.ttf"), m_fontFolder.filePath("Roboto-Regular.ttf")));
    QFile notAFont(m_fontFolder.filePath("Roboto-Bold.ttf"));
    QVERIFY(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("not a font");
    notAFont.close();
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("StyleManager: the font file \"%1\" could not be loaded, the "
                                                   "built-in copy is used")
                                        .arg(m_fontFolder.filePath("Roboto-Bold.ttf"))));
    StyleManager::prepareFonts(m_fontFolder.path());
    // The view's engine is the shared one, as in the program.
    m_view = new QmlTestView;
    QCOMPARE(StyleManager::getInstance()->getStyleName(), QStringLiteral("Default"));
}

void TestStyleManager::cleanupTestCase()
{
    delete m_view;
}

void TestStyleManager::init()
{
    trackingApp()->events.clear();
}

void TestStyleManager::cleanup()
{
    QDir(cwdSkins()).removeRecursively();
    QDir(dataSkins()).removeRecursively();
    QVERIFY(StyleManager::setStyle(QStringLiteral("Default")));
}

void TestStyleManager::builtInStyle()
{
    QObject *s = style();
    QVERIFY(s);
    QCOMPARE(StyleManager::getCurrentStyleName(), QStringLiteral("Default"));
    QCOMPARE(s->property("windowBorderColor").value<QColor>(), QColor("#000000"));
    QCOMPARE(s->property("menuColor").value<QColor>(), QColor("#540000"));
    QCOMPARE(s->property("menuItemHighlightColor").value<QColor>(), QColor("#9c0000"));
    QCOMPARE(s->property("alertColor").value<QColor>(), QColor("#d6202c"));
    QCOMPARE(s->property("baseColor").value<QColor>(), QColor::fromHslF(0.5, 0.0, 0.9));
    QList<QColor> expected;
    for (const QString &name : kChatColors)
        expected.append(QColor(name));
    QCOMPARE(StyleManager::getInstance()->getChatColors(), expected);

    // The five fonts are loaded and their families named.
    QVERIFY(!s->property("condensedFont").toString().isEmpty());
    QVERIFY(!s->property("regularFont").toString().isEmpty());
    QFontDatabase fonts;
    QVERIFY(fonts.families().contains(s->property("condensedFont").toString()));
    const QStringList robotoStyles = fonts.styles(s->property("regularFont").toString());
    for (const char *weight : {"Regular", "Medium", "Bold"})
        QVERIFY2(robotoStyles.contains(QLatin1String(weight)), weight);
    QVERIFY(fonts.styles(s->property("condensedFont").toString()).contains(QStringLiteral("Bold")));
}

void TestStyleManager::schemaDeclaresEveryKind()
{
    const StyleManager schema(nullptr, tavritest::location(TAVRI_SOURCE_DIR "/qml/tavri/controls/StyleManager.qml"));
    QVERIFY(schema.isValid());
    const QMetaObject *meta = schema.style()->metaObject();
    QMap<QString, int> kinds;
    int total = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QString type = QString::fromLatin1(meta->property(i).typeName());
        ++kinds[type.startsWith(QLatin1String("StateStyle_QMLTYPE_")) ? QStringLiteral("StateStyle") : type];
        ++total;
    }
    QCOMPARE(total, 272);
    QCOMPARE(kinds.value("QUrl"), 138);
    QCOMPARE(kinds.value("QColor"), 97);
    QCOMPARE(kinds.value("double"), 20);
    QCOMPARE(kinds.value("int"), 6);
    QCOMPARE(kinds.value("QString"), 4); // two texts and the two font aliases
    QCOMPARE(kinds.value("bool"), 1);
    QCOMPARE(kinds.value("QVariant"), 1);
    QCOMPARE(kinds.value("StateStyle"), 5);
}

void TestStyleManager::everyStyleNameTheQmlReadsExists()
{
    const QString qmlRoot = tavritest::location(TAVRI_SOURCE_DIR "/qml/tavri");
    QVERIFY2(QFileInfo(qmlRoot).isDir(), qPrintable(qmlRoot));
    const QRegularExpression read(
        QStringLiteral("styleManager\\.([A-Za-z_][A-Za-z0-9_]*)(?:\\.([A-Za-z_][A-Za-z0-9_]*))?"));
    QMap<QString, QString> reads; // "name" or "group.name" -> a file that reads it
    QSet<QString> withFallback;
    QDirIterator files(qmlRoot, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = read.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            QString name = match.captured(1);
            if (!match.captured(2).isEmpty() && name.endsWith(QLatin1String("Style")))
                name += QLatin1Char('.') + match.captured(2);
            // A read that tests the name or falls back to another value may
            // stay out of the schema.
            const QString after = text.mid(match.capturedEnd(), 16).trimmed();
            const QString before = text.mid(qMax(0, match.capturedStart() - 8), 8);
            if (after.startsWith(QLatin1String("||")) || after.startsWith(QLatin1String("!== undefined"))
                || after.startsWith(QLatin1String("=== undefined")) || before.contains(QLatin1String("typeof")))
                withFallback.insert(name);
            reads.insert(name, QDir(qmlRoot).relativeFilePath(path));
        }
    }
    QVERIFY(reads.size() > 50);
    for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
        if (withFallback.contains(it.key()))
            continue;
        const QStringList parts = it.key().split(QLatin1Char('.'));
        QVariant value = style()->property(qPrintable(parts.first()));
        if (value.isValid() && parts.size() == 2)
            value =
                value.value<QObject *>() ? value.value<QObject *>()->property(qPrintable(parts.last())) : QVariant();
        QVERIFY2(value.isValid(), qPrintable(it.key() + " read by " + it.value() + " is not a style property"));
    }
}

void TestStyleManager::chatColorsTakenInTurn()
{
    StyleManager styles(nullptr, QString());
    for (int round = 0; round < 2; ++round) {
        for (const QString &name : kChatColors)
            QCOMPARE(styles.takeChatColor(), QColor(name));
        if (round == 0)
            QCOMPARE(styles.takeChatColor(), QColor(kChatColors.first())); // the eleventh
        if (round == 0)
            break;
    }
    QCOMPARE(styles.takeChatColor(), QColor(kChatColors.at(1)));
}

void TestStyleManager::noChatColorsGivesInvalidColour()
{
    writeSkin(cwdSkins(), QStringLiteral("Mute"),
              "import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { chatColors: [] }\n");
    StyleManager styles(nullptr, QDir(cwdSkins()).filePath(QStringLiteral("Mute/Mute.qml")));
    QVERIFY(styles.isValid());
    QVERIFY(styles.getChatColors().isEmpty());
    LogCapture log;
    QVERIFY(!styles.takeChatColor().isValid());
    QVERIFY(!styles.takeChatColor().isValid());
    QCOMPARE(log.find(QtWarningMsg, QStringLiteral("StyleManager::takeChatColor")).size(), 2);
}

// Participants' names and lines are written in their chat colours on the
// chat background: every colour must read there (WCAG AA for body text,
// 4.5:1), in the built-in style and in the sample light skin.
void TestStyleManager::chatColoursReadOnTheChatBackground_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("background");
    for (const auto &[name, path] : sampleStyles()) {
        QVERIFY2(name == QLatin1String("Default") || QFileInfo::exists(path), qPrintable(path));
        const StyleManager styles(nullptr, path);
        QVERIFY2(styles.isValid(), qPrintable(name));
        const QColor background = styles.getStyleProperty("chatBackgroundColor").value<QColor>();
        const QList<QColor> colors = styles.getChatColors();
        QCOMPARE(colors.size(), 10);
        for (const QColor &color : colors)
            QTest::addRow("%s %s", qPrintable(name), qPrintable(color.name())) << color << background;
    }
}

void TestStyleManager::chatColoursReadOnTheChatBackground()
{
    QFETCH(QColor, color);
    QFETCH(QColor, background);
    const QString shortfall = contrastShortfall(color, background);
    QVERIFY2(shortfall.isEmpty(), qPrintable(shortfall));
}

void TestStyleManager::dropDownTextReadsOnItsBox_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("background");
    for (const auto &[name, path] : sampleStyles()) {
        QVERIFY2(name == QLatin1String("Default") || QFileInfo::exists(path), qPrintable(path));
        const StyleManager styles(nullptr, path);
        QVERIFY2(styles.isValid(), qPrintable(name));
        const QColor box = styles.getStyleProperty("dropdownColor").value<QColor>();
        // The closed combo box's text, and the open list's items.
        for (const char *text : {"comboboxTextColor", "dropdownTextColor"})
            QTest::addRow("%s %s", qPrintable(name), text) << styles.getStyleProperty(text).value<QColor>() << box;
    }
}

void TestStyleManager::dropDownTextReadsOnItsBox()
{
    QFETCH(QColor, color);
    QFETCH(QColor, background);
    const QString shortfall = contrastShortfall(color, background);
    QVERIFY2(shortfall.isEmpty(), qPrintable(shortfall));
}

// Every line icon of a window against the colour it is drawn on, in the
// style in force after applying the built-in style or the light sample skin
// (its whole folder, pictures and all, as a user installs it): the icon's
// ink must contrast at least 3:1 with it (WCAG, for graphics). Pictures with
// a backdrop of their own (the red tiles and badges) are left out.
void TestStyleManager::iconsStandOutFromWhatTheyAreDrawnOn_data()
{
    QTest::addColumn<QImage>("icon");
    QTest::addColumn<QColor>("background");
    // Where each icon sits: the title bar, the main frame's header, the
    // notifications (the header under the notifications' shade), the main
    // frame's panes and their rows, collapsible panes, and the conversation
    // windows.
    const QList<QPair<const char *, QStringList>> places{
        {"windowTitleGradient0",
         {"windowCloseButton", "windowMinimizeButton", "windowMinimizeButtonHovered", "windowSettingsButton",
          "windowSettingsButtonHovered", "contextMenuButton", "contextMenuButtonHovered"}},
        {"mainFrameHeaderBackgroundGradientColor0",
         {"mainThemesIcon", "mainThemesIconHovered", "reportIssueIcon", "reportIssueIconHovered", "conversationsIcon",
          "conversationsIconHovered", "contactsIcon", "contactsIconHovered", "findFriendsIcon",
          "findFriendsIconHovered", "recentActivityIcon", "recentActivityIconHovered", "channelExpandedIcon"}},
        {"notifications", {"contextMenuButton", "paneCloseIcon"}},
        {"mainFrameContentBackgroundGradientColor0",
         {"clearAllIcon",
          "clearAllIconHovered",
          "findChannelsIcon",
          "findChannelsIconHovered",
          "addChannelIcon",
          "addChannelIconHovered",
          "addContactGroupIcon",
          "addContactGroupIconHovered",
          "addContactIcon",
          "addContactIconHovered",
          "addFriendIcon",
          "removeFriendIcon",
          "startConversationIcon",
          "startConversationIconHovered",
          "contactGroupExpandedIcon",
          "contactGroupCollapsedIcon",
          "paneRemoveIcon",
          "channelExpandedIcon",
          "channelCollapsedIcon",
          "channelNotFavoriteIcon",
          "channelLeaveIcon",
          "channelSettingsIcon",
          "channelInviteIcon"}},
        {"paneHeaderColor", {"paneCloseIcon", "paneExpandIcon", "paneCollapseIcon"}},
        {"panelGradient1",
         {"participantSpeakingIcon", "participantMutedIcon", "participantMenuIcon", "participantVolumeOffIcon",
          "participantVolumeLowIcon", "participantVolumeMediumIcon", "participantVolumeHighIcon"}}};
    const QString skinFolder = tavritest::location(TAVRI_SOURCE_DIR "/tests/screens/skins/Light");
    QVERIFY2(QFileInfo::exists(skinFolder + QStringLiteral("/Light.qml")), qPrintable(skinFolder));
    for (const QString &name : {QStringLiteral("Default"), QStringLiteral("Light")}) {
        if (name != QLatin1String("Default")) {
            const QDir target(QDir(dataSkins()).filePath(name));
            QVERIFY(QDir().mkpath(target.path()));
            for (const QString &file : QDir(skinFolder).entryList(QDir::Files))
                QVERIFY(QFile::copy(QDir(skinFolder).filePath(file), target.filePath(file)));
        }
        QVERIFY2(StyleManager::setStyle(name), qPrintable(name));
        const QColor header = style()->property("mainFrameHeaderBackgroundGradientColor0").value<QColor>();
        const QImage shade = pictureAt(style()->property("notificationFrameBackgroundFill").toUrl());
        QVERIFY2(!shade.isNull(), qPrintable(name));
        for (const auto &[place, icons] : places) {
            const QColor background = QLatin1String(place) == QLatin1String("notifications")
                                          ? meanOver(shade, header)
                                          : style()->property(place).value<QColor>();
            QVERIFY2(background.isValid(), place);
            for (const QString &icon : icons) {
                const QUrl url = style()->property(qPrintable(icon)).toUrl();
                QTest::addRow("%s %s on %s", qPrintable(name), qPrintable(icon), place) << pictureAt(url) << background;
            }
        }
    }
    QVERIFY(StyleManager::setStyle(QStringLiteral("Default")));
    QDir(dataSkins()).removeRecursively();
}

void TestStyleManager::iconsStandOutFromWhatTheyAreDrawnOn()
{
    QFETCH(QImage, icon);
    QFETCH(QColor, background);
    QVERIFY2(!icon.isNull(), "no picture");
    const double ink = inkLuminance(icon);
    QVERIFY2(ink >= 0, "no opaque pixel");
    const double backdrop = relativeLuminance(background);
    const double ratio = (std::max(ink, backdrop) + 0.05) / (std::min(ink, backdrop) + 0.05);
    QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("ink of luminance %1 on %2: %3:1")
                                          .arg(ink, 0, 'f', 3)
                                          .arg(background.name())
                                          .arg(ratio, 0, 'f', 2)));
}

void TestStyleManager::skinDirectories()
{
    // The working directory's skins folder is listed whether it exists or
    // not; the data folder's only once it exists.
    QCOMPARE(StyleManager::getSkinDirectories(), QStringList{cwdSkins()});
    QVERIFY(QDir().mkpath(dataSkins()));
    QCOMPARE(StyleManager::getSkinDirectories(), (QStringList{cwdSkins(), dataSkins()}));
}

void TestStyleManager::availableStylesWithoutSkins()
{
    QCOMPARE(StyleManager::getAvailableStyles(), QStringList{"Default"});
    QVERIFY(QDir().mkpath(cwdSkins()));
    QCOMPARE(StyleManager::getAvailableStyles(), QStringList{"Default"});
}

void TestStyleManager::availableStylesListEachValidStyleOnce()
{
    const QByteArray dark = "import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { windowBorderColor: \"#111111\" }\n";
    writeSkin(cwdSkins(), QStringLiteral("Dark"), dark);
    writeSkin(dataSkins(), QStringLiteral("Dark"), dark);
    writeSkin(dataSkins(), QStringLiteral("Moon"),
              "import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { property string name: \"Night\" }\n");
    writeSkin(dataSkins(), QStringLiteral("Odd Name"),
              "import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { property int name: 5 }\n");
    writeSkin(cwdSkins(), QStringLiteral("Broken"), "import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { oops }\n");
    writeSkin(cwdSkins(), QStringLiteral("Plain"),
              "import QtQuick 2.5\nItem { property color windowBorderColor: \"red\" }\n");
    writeSkin(cwdSkins(), QStringLiteral("Empty"), "");
    // Files beside the folders and folders without their style file are no
    // styles.
    QFile loose(QDir(cwdSkins()).filePath(QStringLiteral("Loose.qml")));
    QVERIFY(loose.open(QIODevice::WriteOnly));
    loose.write(dark);
    loose.close();
    QVERIFY(QDir().mkpath(QDir(cwdSkins()).filePath(QStringLiteral("Hollow"))));

    LogCapture log;
    QStringList styles = StyleManager::getAvailableStyles();
    QCOMPARE(styles.takeFirst(), QStringLiteral("Default"));
    styles.sort();
    QCOMPARE(styles, (QStringList{"Dark", "Night", "Odd Name"}));
    QVERIFY(!log.find(QtWarningMsg, QStringLiteral("Unable to load style from:")).isEmpty());
    // Listing changes nothing in force.
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor("#000000"));
}

void TestStyleManager::setStyleCopiesIntoTheStyleInForce()
{
    writeSkin(cwdSkins(), QStringLiteral("Dark"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "StyleManager {\n"
              "    windowBorderColor: \"#111111\"\n"
              "    chatColors: [\"#010203\", \"#040506\"]\n"
              "    enabledStyle.controlTextColor: \"#123456\"\n"
              "    default_micMute: \"qrc:/sounds/sfx_friend_online.wav\"\n"
              "}\n");
    writeSkin(dataSkins(), QStringLiteral("Dark"),
              "import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { windowBorderColor: \"#222222\" }\n");

    QVERIFY(m_view->loadQml("import QtQuick 2.5\n"
                            "Rectangle {\n"
                            "    width: 40; height: 40\n"
                            "    color: styleManager.windowBorderColor\n"
                            "    Text { objectName: \"label\"; color: styleManager.enabledStyle.controlTextColor }\n"
                            "}\n"));
    QQuickItem *root = m_view->root();
    QCOMPARE(root->property("color").value<QColor>(), QColor("#000000"));
    QObject *enabledGroup = style()->property("enabledStyle").value<QObject *>();
    QVERIFY(enabledGroup);
    QObject *contrast = style()->property("enabledContrast").value<QObject *>();
    const QColor baseColor = style()->property("baseColor").value<QColor>();

    // The application's cue manager, tied to the style as the application
    // ties it, reads the skin's cue sounds.
    AudioCuesManager::setMediaPlayerFactory(&FakeMediaService::newPlayer);
    AudioCuesManager cues(QCoreApplication::instance());
    connect(StyleManager::getInstance(), &StyleManager::styleApplied, &cues, &AudioCuesManager::init);

    QSignalSpy colours(StyleManager::getInstance(), &StyleManager::chatColorsChanged);
    QVERIFY(StyleManager::setStyle(QStringLiteral("Dark")));

    // The earlier skin folder wins, and the bound window follows at once.
    QCOMPARE(root->property("color").value<QColor>(), QColor("#111111"));
    QCOMPARE(m_view->find(QStringLiteral("label"))->property("color").value<QColor>(), QColor("#123456"));
    // The groups are still the style's own objects, now with the skin's
    // values, and they outlive the skin's temporary manager.
    QCOMPARE(style()->property("enabledStyle").value<QObject *>(), enabledGroup);
    QCOMPARE(enabledGroup->property("controlTextColor").value<QColor>(), QColor("#123456"));
    // Values the skin did not set keep the built-in style's, not the
    // schema's placeholders; what the skin lacks altogether keeps its value.
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#540000"));
    QCOMPARE(style()->property("baseColor").value<QColor>(), baseColor);
    QCOMPARE(style()->property("enabledContrast").value<QObject *>(), contrast);
    QCOMPARE(style()->property("default_micMute").toUrl(), QUrl("qrc:/sounds/sfx_friend_online.wav"));
    QVERIFY(cues.isInitialized());
    QCOMPARE(cues.getPlaybackFile(AudioCuesManager::AudioCueEventMicMuted),
             QStringLiteral("qrc:/sounds/sfx_friend_online.wav"));

    QCOMPARE(colours.count(), 1);
    QCOMPARE(colours.first().first().value<QList<QColor>>(), (QList<QColor>{QColor("#010203"), QColor("#040506")}));
    QCOMPARE(StyleManager::getCurrentStyleName(), QStringLiteral("Dark"));
    QCOMPARE(trackingApp()->events.size(), 1);
    QCOMPARE(trackingApp()->events.first().category, QStringLiteral("StyleManager"));
    QCOMPARE(trackingApp()->events.first().label, QStringLiteral("SetStyle"));
    QCOMPARE(trackingApp()->events.first().parameters,
             (QStringList{"name:Dark", "path:" + QDir(cwdSkins()).absoluteFilePath("Dark/Dark.qml")}));

    // Back to the built-in style: everything returns, nothing is tracked.
    QVERIFY(StyleManager::setStyle(QStringLiteral("Default")));
    QCOMPARE(root->property("color").value<QColor>(), QColor("#000000"));
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#540000"));
    QCOMPARE(enabledGroup->property("controlTextColor").value<QColor>(), QColor("#dddddd"));
    QCOMPARE(colours.count(), 2);
    QCOMPARE(trackingApp()->events.size(), 1);
    QCOMPARE(StyleManager::getCurrentStyleName(), QStringLiteral("Default"));
    QCOMPARE(cues.getPlaybackFile(AudioCuesManager::AudioCueEventMicMuted),
             QStringLiteral("qrc:/sounds/sfx_user_mutes_mic.wav"));
    QVERIFY(m_view->verifyNoQmlWarnings());
}

void TestStyleManager::setStyleOfFailingFolderChangesNothing_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::newRow("syntax error") << QByteArray("import \"qrc:/QML/qml/tavri/controls\"\nStyleManager { oops }\n");
    QTest::newRow("not a style") << QByteArray(
        "import QtQuick 2.5\nItem { property color windowBorderColor: \"red\" }\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("wrong type") << QByteArray("import \"qrc:/QML/qml/tavri/controls\"\n"
                                              "StyleManager { windowBorderColor: 12 }\n");
}

void TestStyleManager::setStyleOfFailingFolderChangesNothing()
{
    QFETCH(QByteArray, qml);
    writeSkin(cwdSkins(), QStringLiteral("Bad"), qml);
    QSignalSpy colours(StyleManager::getInstance(), &StyleManager::chatColorsChanged);
    LogCapture log;
    QVERIFY(!StyleManager::setStyle(QStringLiteral("Bad")));
    QCOMPARE(log.find(QtWarningMsg, QStringLiteral("Invalid style, not resetting...")).size(), 1);
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor("#000000"));
    QCOMPARE(colours.count(), 0);
    QVERIFY(trackingApp()->events.isEmpty());
    QCOMPARE(StyleManager::getCurrentStyleName(), QStringLiteral("Default"));
}

void TestStyleManager::setStyleByNameOnlyFindsFolders()
{
    writeSkin(dataSkins(), QStringLiteral("Moon"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "StyleManager { property string name: \"Night\"; windowBorderColor: \"#333333\" }\n");
    LogCapture log;
    for (const QString &name : {QStringLiteral("Night"), QStringLiteral("Nowhere"), QString(), QStringLiteral("."),
                                QStringLiteral(".."), QStringLiteral("../skins/Moon"), QStringLiteral("Moon/Moon")})
        QVERIFY2(!StyleManager::setStyle(name), qPrintable(name));
    QVERIFY(log.find(QtWarningMsg, QStringLiteral("Invalid style")).isEmpty());
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor("#000000"));

    QVERIFY(StyleManager::setStyle(QStringLiteral("Moon")));
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor("#333333"));
    QCOMPARE(StyleManager::getCurrentStyleName(), QStringLiteral("Night"));
}

void TestStyleManager::skinDerivedFromDefaultRecomputesValues()
{
    writeSkin(cwdSkins(), QStringLiteral("Blue"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "DefaultStyleManager { baseColor: \"#80c0ff\"; enabledContrast.gradient0: 3.0 }\n");
    QObject *contrast = style()->property("enabledContrast").value<QObject *>();
    QVERIFY(StyleManager::setStyle(QStringLiteral("Blue")));
    QObject *enabled = style()->property("enabledStyle").value<QObject *>();
    QCOMPARE(enabled->property("controlGradient0").value<QColor>(), QColor("#80c0ff").darker(300));
    QCOMPARE(enabled->property("controlGradient1").value<QColor>(), QColor("#80c0ff").darker(150));
    QCOMPARE(contrast->property("gradient0").toDouble(), 3.0);
    QCOMPARE(style()->property("enabledContrast").value<QObject *>(), contrast);
    // Unchanged values of the built-in style stay.
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#540000"));
}

void TestStyleManager::propertyOfWrongTypeKeepsItsValue()
{
    writeSkin(cwdSkins(), QStringLiteral("Odd"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "StyleManager { property string menuColor: \"bogus\"; property var chatColors: 7;"
              " windowBorderColor: \"#444444\" }\n");
    LogCapture log;
    QVERIFY(StyleManager::setStyle(QStringLiteral("Odd")));
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor("#444444"));
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#540000"));
    // One line for each of the two wrong values, and the built-in value in
    // their place: the chat colours are the built-in list.
    QCOMPARE(log.find(QtWarningMsg, QStringLiteral("StyleManager::copyStyleProperties - cannot set")).size(), 2);
    QCOMPARE(StyleManager::getInstance()->getChatColors().value(0), QColor("#00c4b2"));
}

void TestStyleManager::valueEqualToThePlaceholderIsTakenWhereTheSkinSetsIt()
{
    // A light skin's white input boxes and red border are the schema's own
    // placeholder values, yet set by the skin.
    writeSkin(cwdSkins(), QStringLiteral("Light"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "StyleManager {\n"
              "    windowBorderColor: \"red\"\n"
              "    enabledStyle.inputControlGradient0: \"white\"\n"
              "    hoveredStyle { inputControlGradient1: \"white\" }\n"
              "    pressedStyle: StateStyle { inputControlGradient1: \"white\" }\n"
              "}\n");
    auto group = [this](const char *name) { return style()->property(name).value<QObject *>(); };
    const QColor builtInDisabled = group("disabledStyle")->property("inputControlGradient0").value<QColor>();
    QVERIFY(builtInDisabled != QColor(Qt::white));
    QVERIFY(StyleManager::setStyle(QStringLiteral("Light")));
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor(Qt::red));
    QCOMPARE(group("enabledStyle")->property("inputControlGradient0").value<QColor>(), QColor(Qt::white));
    QCOMPARE(group("hoveredStyle")->property("inputControlGradient1").value<QColor>(), QColor(Qt::white));
    QCOMPARE(group("pressedStyle")->property("inputControlGradient1").value<QColor>(), QColor(Qt::white));
    // What the skin leaves out keeps the built-in value.
    QCOMPARE(group("disabledStyle")->property("inputControlGradient0").value<QColor>(), builtInDisabled);
    QVERIFY(group("enabledStyle")->property("inputControlGradient1").value<QColor>() != QColor(Qt::white));
}

void TestStyleManager::missingFontKeepsTheFontInForce_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("property");
    QTest::newRow("family not installed")
        << QByteArray("DefaultStyleManager { baseFontFamily: \"No Such Font Sans\"; menuColor: \"#112233\" }\n")
        << QString() << "baseFontFamily";
    QTest::newRow("font file missing") << QByteArray("DefaultStyleManager {\n"
                                                     "    FontLoader { id: own; source: \"NoSuchFont.ttf\" }\n"
                                                     "    squareFontFamily: own.name; menuColor: \"#112233\"\n"
                                                     "}\n")
                                       << QString() << "squareFontFamily";
    QTest::newRow("in a state group") << QByteArray("StyleManager { enabledStyle.controlFontFamily: \"No Such Font\";"
                                                    " menuColor: \"#112233\" }\n")
                                      << "enabledStyle"
                                      << "controlFontFamily";
}

void TestStyleManager::missingFontKeepsTheFontInForce()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, group);
    QFETCH(QString, property);
    writeSkin(cwdSkins(), QStringLiteral("Fonts"),
              "import QtQuick 2.5\nimport \"qrc:/QML/qml/tavri/controls\"\n" + qml);
    QObject *holder = group.isEmpty() ? style() : style()->property(qPrintable(group)).value<QObject *>();
    QVERIFY(holder);
    const QString inForce = holder->property(qPrintable(property)).toString();
    QVERIFY(QFontDatabase().hasFamily(inForce));
    QVERIFY(m_view->loadQml(QByteArray("import QtQuick 2.5\n"
                                       "Text { text: \"Aa\"; font.family: styleManager.")
                            + (group.isEmpty() ? QByteArray() : group.toLatin1() + '.') + property.toLatin1()
                            + " }\n"));

    LogCapture log;
    QVERIFY(StyleManager::setStyle(QStringLiteral("Fonts")));
    // The skin is in force, but not its font: one line says so.
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#112233"));
    QCOMPARE(holder->property(qPrintable(property)).toString(), inForce);
    QCOMPARE(log.find(QtWarningMsg, QStringLiteral("StyleManager::copyStyleProperties - no font")).size(), 1);
    // Windows go on drawing their texts in the font in force.
    QCOMPARE(m_view->root()->property("font").value<QFont>().family(), inForce);
    QVERIFY(m_view->root()->property("contentWidth").toReal() > 0);
}

void TestStyleManager::valuesASkinLeavesOutKeepTheBuiltInOnes()
{
    // A full skin first, so that its values are in force.
    writeSkin(cwdSkins(), QStringLiteral("Full"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "DefaultStyleManager { menuColor: \"#112233\"; enabledStyle.inputControlTextColor: \"#123456\" }\n");
    writeSkin(cwdSkins(), QStringLiteral("Sparse"),
              "import \"qrc:/QML/qml/tavri/controls\"\n"
              "StyleManager { windowBorderColor: \"#444444\" }\n");
    QVERIFY(StyleManager::setStyle(QStringLiteral("Full")));
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#112233"));

    LogCapture log;
    QVERIFY(StyleManager::setStyle(QStringLiteral("Sparse")));
    QCOMPARE(style()->property("windowBorderColor").value<QColor>(), QColor("#444444"));
    // Neither the full skin's values nor the schema's placeholders: the
    // built-in style's, in the groups too.
    QCOMPARE(style()->property("menuColor").value<QColor>(), QColor("#540000"));
    QObject *enabled = style()->property("enabledStyle").value<QObject *>();
    QVERIFY(enabled);
    QCOMPARE(enabled->property("inputControlTextColor").value<QColor>(), QColor("#dddddd"));
    const QList<CapturedLine> unset = log.matching(QStringLiteral("sets no value for"));
    QCOMPARE(unset.size(), 1);
    QCOMPARE(unset.first().type, QtWarningMsg);
    QVERIFY2(unset.first().message.startsWith(QStringLiteral("StyleManager: the skin")),
             qPrintable(unset.first().message));
    QCOMPARE(StyleManager::getCurrentStyleName(), QStringLiteral("Sparse"));
}

int main(int argc, char *argv[])
{
    tavritest::TestEnvironment testEnvironment;
    TrackingApplication app(argc, argv);
    TestStyleManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_stylemanager.moc"
