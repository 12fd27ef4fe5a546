// StyleManager: the program's look (skins and chat colours).

#include "stylemanager.h"

#include "shellrequests.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSValue>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QResource>
#include <QStandardPaths>
#include <QUrl>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

const char kBuiltInStyleUrl[] = "qrc:/QML/qml/tavri/controls/DefaultStyleManager.qml";
const char kSchemaUrl[] = "qrc:/QML/qml/tavri/controls/StyleManager.qml";
const char kSchemaTypePrefix[] = "StyleManager_QMLTYPE_";
const char kQmlTypeMarker[] = "_QMLTYPE_";

StyleManager *s_instance = nullptr;
// The engine every style is created in: the first one given, or one made on
// first need.
QQmlEngine *s_sharedEngine = nullptr;

// A skin name is one folder name: no separators, not "." or "..".
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A QML "var" may reach C++ still wrapped as a script value.
QVariant unwrapScriptValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

bool holdsQmlObject(const QVariant &value)
{
    const char *typeName = value.typeName();
    return typeName && std::strstr(typeName, kQmlTypeMarker) != nullptr;
}

bool holdsObjectPointer(const QVariant &value)
{
    return QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject;
}

// Whether a skin's QML text assigns the property `name` (of the state group
// `group`, when given): "name:" at the top level, "group.name:" or
// "group { ... name: ... }" (or "group: Type { ... }") in a group.
bool skinAssigns(const QString &text, const QString &group, const char *name)
{
    if (text.isEmpty())
        return false;
    const QString property = QRegularExpression::escape(QString::fromLatin1(name));
    if (group.isEmpty())
        return text.contains(QRegularExpression(QStringLiteral("(^|[^\\w.])%1\\s*:").arg(property)));
    const QString owner = QRegularExpression::escape(group);
    return text.contains(QRegularExpression(QStringLiteral("\\b%1\\s*\\.\\s*%2\\s*:").arg(owner, property)))
           || text.contains(QRegularExpression(
               QStringLiteral("\\b%1\\s*(:\\s*\\w+\\s*)?\\{[^}]*[^\\w.]%2\\s*:").arg(owner, property)));
}

// A style's font families are the properties named "...FontFamily".
bool namesFontFamily(const char *property)
{
    return QByteArray(property).endsWith("FontFamily");
}

// The built-in fonts, among the program's resources and as files in the
// program's "fonts" folder. From a file, the font database reads a font's
// tables where it lies and maps only the fonts a window draws with; from the
// resources, where they are stored uncompressed, it reads them in place, and
// the pages it read stay in the program's memory (a copy would hold all 1.5 MB
// of the five for the program's life).
const char *const kBuiltInFonts[] = {":/fonts/Roboto-Condensed.ttf", ":/fonts/Roboto-BoldCondensed.ttf",
                                     ":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Medium.ttf",
                                     ":/fonts/Roboto-Bold.ttf"};

// Registers the built-in fonts: each from its file in `folder` where that
// loads, else from the resources.
void registerBuiltInFonts(const QString &folder)
{
    for (const char *path : kBuiltInFonts) {
        const QString resourcePath = QString::fromLatin1(path);
        const QString file = folder + QLatin1Char('/') + resourcePath.section(QLatin1Char('/'), -1);
        if (QFileInfo::exists(file)) {
            if (QFontDatabase::addApplicationFont(file) >= 0)
                continue;
            qWarning() << "StyleManager: the font file" << file << "could not be loaded, the built-in copy is used";
        }
        const QResource resource(resourcePath);
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), int(resource.size()))
                : resource.uncompressedData();
        if (data.isEmpty() || QFontDatabase::addApplicationFontFromData(data) < 0)
            qWarning() << "StyleManager: the built-in font" << path << "could not be loaded";
    }
}

} // namespace

QString StyleManager::builtInFontFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
}

void StyleManager::prepareFonts(const QString &folder)
{
    static std::once_flag prepared;
    std::call_once(prepared, [&folder] {
        registerBuiltInFonts(folder);
        // The first look-up of any font reads the system's font list and
        // queries every registered font; families() does that now.
        QFontDatabase().families();
    });
}

StyleManager::StyleManager(QQmlEngine *engine, const QString &stylePath, QObject *parent)
    : QObject(parent)
{
    QUrl url(QString::fromLatin1(kBuiltInStyleUrl));
    if (!s_sharedEngine) {
        s_sharedEngine = engine ? engine : new QQmlEngine(QCoreApplication::instance());
        // Forget an engine that goes away, so that a later style gets a live one.
        QObject::connect(s_sharedEngine, &QObject::destroyed, [] { s_sharedEngine = nullptr; });
    }
    if (!engine)
        engine = s_sharedEngine;
    if (!stylePath.isEmpty()) {
        url = engine->baseUrl().resolved(QUrl::fromLocalFile(stylePath));
        m_stylePath = stylePath;
        // A skin file may have changed since it was last read: drop compiled
        // documents no object uses any more (script functions of destroyed
        // styles hold them until collected), so it is read afresh.
        engine->collectGarbage();
        engine->trimComponentCache();
    }
    if (!s_instance)
        s_instance = this;

    // A style loads fonts, which a process without a GUI application cannot
    // do (Qt crashes in the font database): such a process has no style.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qWarning() << "StyleManager: no GUI application, style not loaded from:" << url;
        return;
    }

    prepareFonts(builtInFontFolder());
    QQmlComponent component(engine, url);
    if (!component.isReady())
        qDebug() << "Component not yet ready...";
    m_style = component.create();
    if (m_style && !derivesFromSchema(m_style)) {
        qWarning() << "Unable to load style from:" << url;
        qWarning() << "... its root" << m_style->metaObject()->className() << "does not derive from StyleManager";
        delete m_style;
        m_style = nullptr;
        return;
    }
    if (!m_style) {
        qWarning() << "Unable to load style from:" << url;
        const QList<QQmlError> errors = component.errors();
        if (errors.isEmpty())
            qWarning() << "... no apparent errors...";
        for (const QQmlError &error : errors)
            qWarning() << error.toString();
        return;
    }

    m_style->setParent(this);
    const QVariant name = m_style->property("name");
    if (name.userType() == QMetaType::QString)
        m_styleName = name.toString();
    else if (name.isValid())
        qWarning() << "StyleManager - the style's name is not a text, using its file name:" << name;
    if (m_styleName.isEmpty()) {
        m_styleName = url.fileName();
        if (m_styleName.endsWith(QLatin1String(".qml")))
            m_styleName.chop(4);
        if (m_styleName.endsWith(QLatin1String("StyleManager")))
            m_styleName.chop(12);
    }
}

StyleManager::~StyleManager()
{
    qDebug() << "~StyleManager() [" << m_styleName << "]";
    if (s_instance == this)
        s_instance = nullptr;
}

StyleManager *StyleManager::getInstance(QQmlEngine *engine)
{
    if (!s_instance)
        new StyleManager(engine, QString(), nullptr);
    return s_instance;
}

QString StyleManager::defaultStyleName()
{
    return QStringLiteral("Default");
}

QString StyleManager::getCurrentStyleName()
{
    return getInstance()->getStyleName();
}

bool StyleManager::derivesFromSchema(const QObject *object)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrncmp(meta->className(), kSchemaTypePrefix, sizeof(kSchemaTypePrefix) - 1) == 0)
            return true;
    }
    return false;
}

QStringList StyleManager::getSkinDirectories()
{
    const QString skins = QStringLiteral("skins");
    QStringList directories{QDir::current().filePath(skins)};
    QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DataLocation);
    locations += QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    for (const QString &location : qAsConst(locations)) {
        const QString candidate = QDir(location).filePath(skins);
        const QFileInfo info(candidate);
        if (!info.isDir() || !info.isReadable())
            continue;
        bool listed = false;
        for (const QString &directory : qAsConst(directories))
            listed = listed || QDir(directory) == QDir(candidate);
        if (!listed)
            directories.append(candidate);
    }
    return directories;
}

QStringList StyleManager::getAvailableStyles()
{
    QStringList styles{defaultStyleName()};
    const QStringList directories = getSkinDirectories();
    for (const QString &directory : directories) {
        const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.absoluteFilePath() + QLatin1Char('/') + entry.fileName() + QLatin1String(".qml");
            if (!QFileInfo(path).isFile())
                continue;
            qDebug() << "Testing validity of style located at:" << path;
            const StyleManager candidate(nullptr, path);
            if (candidate.isValid() && !styles.contains(candidate.getStyleName())) {
                qDebug() << "Style found:" << candidate.getStyleName();
                styles.append(candidate.getStyleName());
            }
        }
    }
    return styles;
}

bool StyleManager::setStyle(const QString &name)
{
    getInstance();
    if (name == defaultStyleName()) {
        const StyleManager builtIn(nullptr, QString());
        return resetStyle(const_cast<StyleManager *>(&builtIn));
    }
    if (!isPlainFolderName(name)) {
        qWarning() << "StyleManager::setStyle - not a style name:" << name;
        return false;
    }
    const QStringList directories = getSkinDirectories();
    for (const QString &directory : directories) {
        const QString path =
            QDir(directory).absolutePath() + QLatin1Char('/') + name + QLatin1Char('/') + name + QLatin1String(".qml");
        if (!QFileInfo(path).isFile())
            continue;
        StyleManager candidate(nullptr, path);
        qDebug() << "Resetting style to use" << path;
        const bool applied = resetStyle(&candidate);
        if (applied) {
            const QStringList details{QStringLiteral("name:") + name, QStringLiteral("path:") + path};
            emit ShellRequests::instance()->eventTrackingRequested(QStringLiteral("StyleManager"),
                                                                   QStringLiteral("SetStyle"), details);
        }
        return applied;
    }
    return false;
}

bool StyleManager::resetStyle(StyleManager *source)
{
    qDebug() << "StyleManager::resetStyle() - Resetting style...";
    StyleManager *instance = getInstance();
    std::unique_ptr<StyleManager> builtIn;
    if (!source) {
        builtIn.reset(new StyleManager(nullptr, QString()));
        source = builtIn.get();
    }
    bool applied = false;
    if (source->isValid() && instance->isValid()) {
        if (source != instance && !source->m_stylePath.isEmpty()) {
            // A skin's values go over the built-in style's: what the skin
            // leaves unset, or sets to a value of the wrong type, keeps the
            // built-in value rather than the previous skin's or the schema's
            // placeholder.
            const StyleManager builtInValues(nullptr, QString());
            if (builtInValues.isValid())
                copyStyleProperties(builtInValues.style(), instance->style());
            QQmlComponent schemaComponent(s_sharedEngine, QUrl(QString::fromLatin1(kSchemaUrl)));
            const std::unique_ptr<QObject> schema(schemaComponent.create());
            QStringList unset;
            QFile skinFile(source->m_stylePath);
            const QString skinText =
                skinFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(skinFile.readAll()) : QString();
            copyStyleProperties(source->style(), instance->style(), schema.get(), &unset, skinText);
            if (!unset.isEmpty())
                qWarning().noquote() << "StyleManager: the skin" << source->m_stylePath << "sets no value for"
                                     << unset.size() << "properties, which keep the built-in values:"
                                     << unset.mid(0, 8).join(QStringLiteral(", "))
                                            + (unset.size() > 8 ? QStringLiteral(", ...") : QString());
            instance->m_styleName = source->m_styleName;
        } else if (source != instance) {
            copyStyleProperties(source->style(), instance->style());
            // The style in force now goes by the applied style's name, so a
            // chooser shows the style the user picked.
            instance->m_styleName = source->m_styleName;
        }
        applied = true;
    } else {
        qWarning() << "Invalid style, not resetting...";
    }
    qDebug() << "StyleManager::resetStyle() - Done resetting style!";
    if (applied) {
        emit instance->chatColorsChanged(instance->getChatColors());
        emit instance->styleApplied(instance->style());
    }
    return applied;
}

void StyleManager::copyStyleProperties(const QObject *source, QObject *target, const QObject *unsetValues,
                                       QStringList *unset, const QString &skinText, const QString &group)
{
    if (!source || !target)
        return;
    // Values the target does not have at all become dynamic properties.
    const QMetaObject *sourceMeta = source->metaObject();
    for (int i = 0; i < sourceMeta->propertyCount(); ++i) {
        const QMetaProperty property = sourceMeta->property(i);
        if (property.isConstant() || !property.isWritable())
            continue;
        const QVariant value = property.read(source);
        if (value.isValid() && !target->property(property.name()).isValid() && !holdsObjectPointer(value))
            target->setProperty(property.name(), value);
    }
    // Values the target declares are written through QML, which drops any
    // binding the target had, so the new value stays.
    const QMetaObject *targetMeta = target->metaObject();
    for (int i = 0; i < targetMeta->propertyCount(); ++i) {
        const QMetaProperty property = targetMeta->property(i);
        if (property.isConstant() || !property.isWritable())
            continue;
        const QVariant sourceValue = source->property(property.name());
        if (!sourceValue.isValid())
            continue;
        const QVariant targetValue = property.read(target);
        const QVariant placeholder = unsetValues ? unsetValues->property(property.name()) : QVariant();
        if (holdsQmlObject(sourceValue)) {
            QObject *targetGroup = targetValue.value<QObject *>();
            if (targetGroup && sourceValue != targetValue)
                copyStyleProperties(sourceValue.value<QObject *>(), targetGroup,
                                    holdsQmlObject(placeholder) ? placeholder.value<QObject *>() : nullptr, unset,
                                    skinText, QString::fromLatin1(property.name()));
            continue;
        }
        // A value equal to the placeholder counts as set only where the
        // skin's text assigns it (a light skin's "white" input boxes).
        if (placeholder.isValid() && unwrapScriptValue(placeholder) == unwrapScriptValue(sourceValue)
            && !skinAssigns(skinText, group, property.name())) {
            if (unset && unwrapScriptValue(targetValue) != unwrapScriptValue(placeholder))
                unset->append(QString::fromLatin1(property.name()));
            continue;
        }
        if (sourceValue == targetValue)
            continue;
        // Other object pointers (parent, masks) belong to the source's own
        // tree and die with it.
        if (holdsObjectPointer(sourceValue))
            continue;
        // A skin may redeclare a property with another type: take its value
        // only when it converts to a valid value of the type in force.
        QVariant value = sourceValue;
        const int type = property.userType();
        // A list (the chat colours) takes only another list.
        if (type == QMetaType::QVariant && unwrapScriptValue(targetValue).userType() == QMetaType::QVariantList
            && !unwrapScriptValue(sourceValue).canConvert<QVariantList>()) {
            qWarning() << "StyleManager::copyStyleProperties - cannot set" << property.name() << "to" << sourceValue;
            continue;
        }
        if (type != QMetaType::QVariant && value.userType() != type) {
            value = unwrapScriptValue(value);
            if (!value.convert(type) || (type == QMetaType::QColor && !value.value<QColor>().isValid())) {
                qWarning() << "StyleManager::copyStyleProperties - cannot set" << property.name() << "to"
                           << sourceValue;
                continue;
            }
        }
        // A skin's font that the system lacks (a font file it failed to
        // load names none) would show in whatever font Qt substitutes: the
        // font in force stays.
        if (unsetValues && namesFontFamily(property.name()) && !QFontDatabase().hasFamily(value.toString())) {
            qWarning().noquote() << QStringLiteral(
                                        "StyleManager::copyStyleProperties - no font \"%1\" for %2, keeping \"%3\"")
                                        .arg(value.toString(), QString::fromLatin1(property.name()),
                                             targetValue.toString());
            continue;
        }
        if (!QQmlProperty::write(target, QString::fromLatin1(property.name()), value))
            qWarning() << "StyleManager::copyStyleProperties - cannot set" << property.name() << "to" << value;
    }
}

QVariant StyleManager::getStyleProperty(const char *name) const
{
    return m_style ? m_style->property(name) : QVariant();
}

QList<QColor> StyleManager::getChatColors() const
{
    qDebug() << "StyleManager::getChatColors";
    const QList<QColor> colors = readChatColors();
    for (const QColor &color : colors)
        qDebug() << color;
    qDebug() << "... end";
    return colors;
}

QList<QColor> StyleManager::readChatColors() const
{
    QList<QColor> colors;
    const QVariant value = unwrapScriptValue(getStyleProperty("chatColors"));
    if (value.isValid()) {
        const QStringList names = value.toStringList();
        for (const QString &name : names) {
            QColor color;
            color.setNamedColor(name);
            colors.append(color);
        }
    }
    return colors;
}

QColor StyleManager::takeChatColor()
{
    qDebug() << "StyleManager::takeChatColor";
    // Each new participant takes a colour: the list is read without the
    // listing's log lines.
    const QList<QColor> colors = readChatColors();
    if (colors.isEmpty()) {
        qWarning() << "StyleManager::takeChatColor"
                   << "the style has no chat colours";
        return QColor();
    }
    if (m_chatColorIndex >= colors.size())
        m_chatColorIndex = 0;
    return colors.at(m_chatColorIndex++);
}
