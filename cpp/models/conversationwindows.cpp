// Conversation: its windows - the conversation window and its geometry, the
// password prompt, and the shared details, settings and delete windows, each
// opened from its row of the window table.
//
// A group of Conversation's methods, declared in conversation.h; the file keeps
// no state of its own.

#include "conversation.h"

#include "conversationconstants.h"
#include "permanentconversationjsonreplyhandler.h"
#include "storagemanager.h"
#include "windowloader.h"

// The find dialogs of a channel's settings window, each in the header named
// after it; where they are missing the window goes without them.
#if __has_include("cfindusersforaccessdialog.h")
#include "cfindusersforaccessdialog.h"
#endif
#if __has_include("cfindusersformoderatordialog.h")
#include "cfindusersformoderatordialog.h"
#endif
#if __has_include("cfindusersforbandialog.h")
#include "cfindusersforbandialog.h"
#endif

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <type_traits>

class CFindUsersForAccessDialog;
class CFindUsersForModeratorDialog;
class CFindUsersForBanDialog;

namespace {

// Whether a class is defined here, not only declared.
template <typename T, typename = void>
struct IsDefined : std::false_type {
};

template <typename T>
struct IsDefined<T, std::void_t<decltype(sizeof(T))>> : std::true_type {
};

// A find dialog for the conversation, owned by it; null when the dialog
// class is not part of the program.
template <typename Dialog>
QObject *makeFindDialog(Conversation *conversation)
{
    if constexpr (IsDefined<Dialog>::value)
        return new Dialog(conversation, conversation);
    else
        return nullptr;
}

// Shows a window in front, with the keyboard in it.
void showInFront(QQuickView *window, WindowTable::Window row)
{
    WindowLoader::show(window, row);
    window->showNormal();
    window->requestActivate();
    window->raise();
    if (QQuickItem *root = window->rootObject())
        root->forceActiveFocus();
}

QVariant objectValue(QObject *object)
{
    return QVariant::fromValue(object);
}

} // namespace

QQuickView *Conversation::s_detailsWindow = nullptr;

QQuickView *Conversation::s_editWindow = nullptr;

QQuickView *Conversation::s_confirmDeleteWindow = nullptr;

const Conversation *Conversation::s_detailsOwner = nullptr;

const Conversation *Conversation::s_editOwner = nullptr;

const Conversation *Conversation::s_confirmDeleteOwner = nullptr;

bool Conversation::s_openingDetails = false;

bool Conversation::s_openingEdit = false;

void Conversation::closePasswordWindow()
{
    if (!m_passwordWindow)
        return;
    // Closed by the program, not dismissed by the user: the join goes on.
    disconnect(m_passwordWindow, nullptr, this, nullptr);
    m_passwordWindow->close();
    // The window has no parent.
    m_passwordWindow->deleteLater();
    m_passwordWindow = nullptr;
}

bool Conversation::windowsShown()
{
    if (WindowLoader::hasSharedEngine())
        return true;
    qDebug() << "Conversation::windowsShown"
             << "no application to show windows in";
    return false;
}

void Conversation::discardWindow(QQuickView *&window)
{
    if (!window)
        return;
    // The closing slot lets go of it; one that has no such slot is let go
    // of here.
    QQuickView *closing = window;
    closing->close();
    if (window == closing) {
        window = nullptr;
        closing->disconnect();
        closing->deleteLater();
    }
}

void Conversation::forgetWindow(QQuickView *&window, const Conversation *&owner)
{
    // A window replaced earlier may still report its end: only the current
    // one is forgotten.
    if (!window || sender() != window)
        return;
    // A closed window is deleted by the window loader once its close has
    // been handled; an ended one is gone already.
    window = nullptr;
    owner = nullptr;
}

bool Conversation::replaceSharedWindow(QQuickView *&window, const Conversation *&owner)
{
    discardWindow(window);
    owner = nullptr;
    if (!windowsShown())
        return false;
    owner = this;
    return true;
}

void Conversation::showConversationWindow()
{
    qDebug() << "Conversation::showConversationWindow" << m_sipURI;
    if (m_showingWindow) {
        qDebug() << "Conversation::showConversationWindow"
                 << "already being shown";
        return;
    }
    m_showingWindow = true;
    // A private chat counts as joined while its window is open.
    const bool wasJoined = getIsJoined();
    if (!m_window) {
        if (!windowsShown()) {
            m_showingWindow = false;
            return;
        }
        qDebug() << this << "Setting conversationWindow source...";
        // The title is set before loading, so that the QML finds it.
        WindowLoader::open(m_window, WindowTable::Conversation, this, &Conversation::onWindowClosing,
                           {{QStringLiteral("conversationRef"), objectValue(this)}}, conversationWindowTitle());
        QQuickView *window = m_window;
        placeConversationWindow();
        connect(window, &QWindow::xChanged, this, &Conversation::onWindowDimensionsChanged);
        connect(window, &QWindow::yChanged, this, &Conversation::onWindowDimensionsChanged);
        connect(window, &QWindow::widthChanged, this, &Conversation::onWindowDimensionsChanged);
        connect(window, &QWindow::heightChanged, this, &Conversation::onWindowDimensionsChanged);
        connect(window, &QObject::destroyed, this, &Conversation::onWindowDestroyed);
        if (m_showWindowQuietly) {
            showWindowQuietly();
        } else {
            WindowLoader::show(window, WindowTable::Conversation);
        }
        if (getIsJoined() != wasJoined)
            emit isJoinedChanged(!wasJoined);
    }
    if (m_window) {
        if (m_showWindowQuietly) {
            showWindowQuietly();
        } else {
            m_window->showNormal();
            m_window->requestActivate();
            m_window->raise();
            if (QQuickItem *root = m_window->rootObject())
                root->forceActiveFocus();
        }
    }
    m_showingWindow = false;
}

QString Conversation::conversationWindowTitle() const
{
    return getRealmDisplayName() + QLatin1String("/// ") + tr("Conversation") + QLatin1String(": ") + getDisplayName();
}

void Conversation::showWindowQuietly()
{
    // Already on screen: it stays where the person has it.
    if (m_window->isVisible() && m_window->visibility() != QWindow::Minimized)
        return;
    // Mapped without a user time, so that the window manager leaves the
    // keyboard where it is; the window then asks for attention instead.
    m_window->setProperty("_q_showWithoutActivating", true);
    if (m_window->isVisible())
        m_window->showNormal();
    else
        WindowLoader::show(m_window, WindowTable::Conversation, false);
    m_window->setProperty("_q_showWithoutActivating", QVariant());
    m_window->alert(0);
    // The chat's input holds the focus inside the window, so that the
    // person types into it once they turn to the window.
    if (QQuickItem *root = m_window->rootObject())
        root->forceActiveFocus();
}

void Conversation::placeConversationWindow()
{
    StorageManager *storage = StorageManager::getInstance();
    const QString key = settingsKey();
    if (storage->getSettingsValue(key + QLatin1String("_x"), QStringLiteral("-1")).toInt() == -1) {
        m_window->resize(640, 260);
        WindowLoader::cascade(m_window);
        return;
    }
    int x = storage->getSettingsValue(key + QLatin1String("_x"), QStringLiteral("0")).toInt();
    int y = storage->getSettingsValue(key + QLatin1String("_y"), QStringLiteral("0")).toInt();
    const int width =
        qMax(300, storage->getSettingsValue(key + QLatin1String("_width"), QStringLiteral("640")).toInt());
    const int height =
        qMax(120, storage->getSettingsValue(key + QLatin1String("_height"), QStringLiteral("240")).toInt());
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // In 64 bits: a stored value near the int limit must not wrap round
        // onto the screen.
        const QRect area = screen->availableGeometry();
        const qint64 px = qint64(x) + 20;
        const qint64 py = qint64(y) + 20;
        if (px < area.left() || px > area.right() || py < area.top() || py > area.bottom()) {
            x = area.left();
            y = area.top();
        }
    }
    m_window->setGeometry(x, y, width, height);
    if (QQuickItem *root = m_window->rootObject()) {
        root->setImplicitWidth(width);
        root->setImplicitHeight(height);
    }
}

void Conversation::onWindowDimensionsChanged(int)
{
    stopTimer(m_windowGeometryTimerId);
    if (m_window && m_window->isVisible())
        m_windowGeometryTimerId = startTimer(500, Qt::CoarseTimer);
}

void Conversation::saveWindowGeometry()
{
    if (!m_window || !m_window->isVisible())
        return;
    storeWindowGeometry(*m_window);
}

void Conversation::storeWindowGeometry(const QQuickView &window)
{
    StorageManager *storage = StorageManager::getInstance();
    const QString key = settingsKey();
    const QRect geometry = window.geometry();
    const std::pair<const char *, int> values[] = {
        {"_x", window.x()}, {"_y", window.y()}, {"_width", geometry.width()}, {"_height", geometry.height()}};
    for (const auto &value : values) {
        const QString name = key + QLatin1String(value.first);
        if (storage->getSettingsValue(name, -1).toInt() != value.second)
            storage->setSettingsValue(name, value.second);
    }
}

void Conversation::onWindowClosing(QQuickCloseEvent *)
{
    qDebug() << "Conversation::onWindowClosing";
    if (!m_window || sender() != m_window)
        return;
    QQuickView *window = m_window;
    const bool wasJoined = getIsJoined();
    disconnect(window, nullptr, this, nullptr);
    // A move just before the close is kept: the frame hides the window
    // before it closes, so the timer would find nothing to save. A hidden
    // window keeps its geometry, so it is saved without showing it again.
    if (m_windowGeometryTimerId) {
        stopTimer(m_windowGeometryTimerId);
        storeWindowGeometry(*window);
    }
    requestLeaveConversation(false);
    // Leaving may have let go of the window already. The window loader
    // deletes it once this returns.
    if (m_window == window)
        m_window = nullptr;
    if (getIsJoined() != wasJoined)
        emit isJoinedChanged(!wasJoined);
}

void Conversation::onWindowDestroyed()
{
    qDebug() << "Conversation::onWindowDestroyed";
    if (!m_window || sender() != m_window)
        return;
    // Ended from outside: the object is half gone and must not be touched.
    const bool wasJoined = getIsJoined();
    m_window = nullptr;
    stopTimer(m_windowGeometryTimerId);
    requestLeaveConversation(false);
    if (getIsJoined() != wasJoined)
        emit isJoinedChanged(!wasJoined);
}

void Conversation::showPasswordWindow()
{
    qDebug() << "Conversation::showPasswordWindow" << m_sipURI;
    QVariantHash properties{{QStringLiteral("requestedChannel"), objectValue(this)}};
    if (!m_passwordWindow) {
        if (!windowsShown())
            return;
        // The choice stands as it was when the question was first asked.
        properties.insert(QStringLiteral("savePassword"),
                          StorageManager::getInstance()
                              ->getSettingsValue(StorageManager::SettingsKeySavePasswordsForChannels)
                              .toBool());
        qDebug() << "Setting m_channelPasswordRequiredWindow source to ChannelPasswordRequested.qml";
    }
    const bool loaded =
        WindowLoader::open(m_passwordWindow, WindowTable::ChannelPassword, this, &Conversation::onPasswordWindowClosing,
                           properties, WindowTable::title(WindowTable::ChannelPassword, getDisplayName()));
    if (loaded)
        connect(m_passwordWindow, &QObject::destroyed, this, &Conversation::onPasswordWindowDestroyed);
    WindowLoader::show(m_passwordWindow, WindowTable::ChannelPassword);
}

void Conversation::onPasswordWindowClosing(QQuickCloseEvent *)
{
    // The window loader deletes the window once this returns.
    if (m_passwordWindow && sender() == m_passwordWindow) {
        disconnect(m_passwordWindow, nullptr, this, nullptr);
        m_passwordWindow = nullptr;
    }
    // Dismissing the question abandons the join.
    if (m_joinState == PasswordRequested)
        setJoinState(NotJoined);
}

void Conversation::onPasswordWindowDestroyed()
{
    if (m_passwordWindow && sender() == m_passwordWindow)
        m_passwordWindow = nullptr;
    if (m_joinState == PasswordRequested)
        setJoinState(NotJoined);
}

void Conversation::showConversationDetails()
{
    qDebug() << "Conversation::showConversationDetails" << m_sipURI;
    if (s_openingDetails) {
        qDebug() << "Conversation::showConversationDetails"
                 << "already being opened";
        return;
    }
    s_openingDetails = true;
    if (replaceSharedWindow(s_detailsWindow, s_detailsOwner)) {
        // Asked again, so that the window shows the lists as they are now.
        getModerators(true);
        getMembers(true);
        getBanned(true);
        qDebug() << "Setting s_editWindow source to ChannelDetails.qml";
        WindowLoader::open(s_detailsWindow, WindowTable::ChannelDetails, this, &Conversation::onDetailsWindowClosing,
                           {{QStringLiteral("channelToShow"), objectValue(this)}},
                           WindowTable::title(WindowTable::ChannelDetails, getDisplayName()));
        connect(s_detailsWindow, &QObject::destroyed, this, &Conversation::onDetailsWindowDestroyed);
        showInFront(s_detailsWindow, WindowTable::ChannelDetails);
    }
    s_openingDetails = false;
}

void Conversation::showEditProperties()
{
    qDebug() << "Conversation::showEditProperties" << m_sipURI;
    if (s_openingEdit) {
        qDebug() << "Conversation::showEditProperties"
                 << "already being opened";
        return;
    }
    s_openingEdit = true;
    if (replaceSharedWindow(s_editWindow, s_editOwner)) {
        getModerators(true);
        getMembers(true);
        getBanned(true);
        ensureFindDialogs();
        QString title;
        if (m_sipURI.isEmpty())
            title = tr("Create new channel");
        else if (!m_sipURI.startsWith(kPermanentPrefix))
            title = tr("Enter name for channel");
        else
            title = tr("Channel Settings: %1").arg(getDisplayName());
        qDebug() << "Setting s_editWindow source to ChannelSettings.qml";
        WindowLoader::open(s_editWindow, WindowTable::ChannelSettings, this, &Conversation::onEditWindowClosing,
                           {{QStringLiteral("parentChannelURI"), getParentURI()},
                            {QStringLiteral("channelToEdit"), objectValue(this)},
                            {QStringLiteral("memberFindInstance"), objectValue(m_memberFindDialog.data())},
                            {QStringLiteral("moderatorFindInstance"), objectValue(m_moderatorFindDialog.data())},
                            {QStringLiteral("banFindInstance"), objectValue(m_banFindDialog.data())}},
                           title);
        connect(s_editWindow, &QObject::destroyed, this, &Conversation::onEditWindowDestroyed);
        showInFront(s_editWindow, WindowTable::ChannelSettings);
    }
    s_openingEdit = false;
}

void Conversation::ensureFindDialogs()
{
    if (!m_memberFindDialog)
        m_memberFindDialog = makeFindDialog<CFindUsersForAccessDialog>(this);
    if (!m_moderatorFindDialog)
        m_moderatorFindDialog = makeFindDialog<CFindUsersForModeratorDialog>(this);
    if (!m_banFindDialog)
        m_banFindDialog = makeFindDialog<CFindUsersForBanDialog>(this);
}

void Conversation::showDeleteConfirmation()
{
    qDebug() << "Conversation::showDeleteConfirmation" << m_sipURI;
    if (!replaceSharedWindow(s_confirmDeleteWindow, s_confirmDeleteOwner))
        return;
    WindowLoader::open(s_confirmDeleteWindow, WindowTable::ConfirmDelete, this,
                       &Conversation::onConfirmDeleteWindowClosing,
                       {{QStringLiteral("conversationRef"), objectValue(this)}},
                       WindowTable::title(WindowTable::ConfirmDelete, getDisplayName()));
    connect(s_confirmDeleteWindow, &QObject::destroyed, this, &Conversation::onConfirmDeleteWindowDestroyed);
    showInFront(s_confirmDeleteWindow, WindowTable::ConfirmDelete);
}

void Conversation::onDetailsWindowClosing(QQuickCloseEvent *)
{
    forgetWindow(s_detailsWindow, s_detailsOwner);
}

void Conversation::onDetailsWindowDestroyed()
{
    forgetWindow(s_detailsWindow, s_detailsOwner);
}

void Conversation::onEditWindowClosing(QQuickCloseEvent *)
{
    forgetWindow(s_editWindow, s_editOwner);
}

void Conversation::onEditWindowDestroyed()
{
    forgetWindow(s_editWindow, s_editOwner);
}

void Conversation::onConfirmDeleteWindowClosing(QQuickCloseEvent *)
{
    forgetWindow(s_confirmDeleteWindow, s_confirmDeleteOwner);
}

void Conversation::onConfirmDeleteWindowDestroyed()
{
    forgetWindow(s_confirmDeleteWindow, s_confirmDeleteOwner);
}
