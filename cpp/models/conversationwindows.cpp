// ConversationWindows: a conversation's chat window and its geometry, its
// password prompt, and the shared details, settings and delete windows, each
// opened from its row of the window table.

#include "conversationwindows.h"

#include "cfindusersforaccessdialog.h"
#include "cfindusersforbandialog.h"
#include "cfindusersformoderatordialog.h"
#include "conversation.h"
#include "conversationconstants.h"
#include "storagemanager.h"
#include "windowloader.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimerEvent>

#include <utility>

namespace {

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

QQuickView *ConversationWindows::s_detailsWindow = nullptr;

QQuickView *ConversationWindows::s_editWindow = nullptr;

QQuickView *ConversationWindows::s_confirmDeleteWindow = nullptr;

const ConversationWindows *ConversationWindows::s_detailsOwner = nullptr;

const ConversationWindows *ConversationWindows::s_editOwner = nullptr;

const ConversationWindows *ConversationWindows::s_confirmDeleteOwner = nullptr;

bool ConversationWindows::s_openingDetails = false;

bool ConversationWindows::s_openingEdit = false;

ConversationWindows::ConversationWindows(Conversation *conversation)
    : QObject(conversation)
    , m_conversation(conversation)
{
}

void ConversationWindows::closePasswordWindow()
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

bool ConversationWindows::windowsShown()
{
    if (WindowLoader::hasSharedEngine())
        return true;
    qDebug() << "ConversationWindows::windowsShown"
             << "no application to show windows in";
    return false;
}

void ConversationWindows::discardWindow(QQuickView *&window)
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

void ConversationWindows::forgetWindow(QQuickView *&window, const ConversationWindows *&owner)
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

bool ConversationWindows::replaceSharedWindow(QQuickView *&window, const ConversationWindows *&owner)
{
    discardWindow(window);
    owner = nullptr;
    if (!windowsShown())
        return false;
    owner = this;
    return true;
}

void ConversationWindows::showConversationWindow()
{
    qDebug() << "ConversationWindows::showConversationWindow" << m_conversation->getSipURI();
    if (m_showingWindow) {
        qDebug() << "ConversationWindows::showConversationWindow"
                 << "already being shown";
        return;
    }
    m_showingWindow = true;
    // A private chat counts as joined while its window is open.
    const bool wasJoined = m_conversation->getIsJoined();
    if (!m_window) {
        if (!windowsShown()) {
            m_showingWindow = false;
            return;
        }
        qDebug() << m_conversation << "Setting conversationWindow source...";
        // The title is set before loading, so that the QML finds it.
        WindowLoader::open(m_window, WindowTable::Conversation, this, &ConversationWindows::onWindowClosing,
                           {{QStringLiteral("conversationRef"), objectValue(m_conversation)}},
                           conversationWindowTitle());
        QQuickView *window = m_window;
        placeConversationWindow();
        connect(window, &QWindow::xChanged, this, &ConversationWindows::onWindowDimensionsChanged);
        connect(window, &QWindow::yChanged, this, &ConversationWindows::onWindowDimensionsChanged);
        connect(window, &QWindow::widthChanged, this, &ConversationWindows::onWindowDimensionsChanged);
        connect(window, &QWindow::heightChanged, this, &ConversationWindows::onWindowDimensionsChanged);
        connect(window, &QObject::destroyed, this, &ConversationWindows::onWindowDestroyed);
        if (m_showQuietly) {
            showWindowQuietly();
        } else {
            WindowLoader::show(window, WindowTable::Conversation);
        }
        if (m_conversation->getIsJoined() != wasJoined)
            emit m_conversation->isJoinedChanged(!wasJoined);
    }
    if (m_window) {
        if (m_showQuietly) {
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

QString ConversationWindows::conversationWindowTitle() const
{
    return m_conversation->getRealmDisplayName() + QLatin1String("/// ") + Conversation::tr("Conversation")
           + QLatin1String(": ") + m_conversation->getDisplayName();
}

void ConversationWindows::showWindowQuietly()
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

void ConversationWindows::placeConversationWindow()
{
    StorageManager *storage = StorageManager::getInstance();
    const QString key = m_conversation->settingsKey();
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

void ConversationWindows::onWindowDimensionsChanged(int)
{
    stopGeometryTimer();
    if (m_window && m_window->isVisible())
        m_windowGeometryTimerId = startTimer(500, Qt::CoarseTimer);
}

void ConversationWindows::saveWindowGeometry()
{
    if (!m_window || !m_window->isVisible())
        return;
    storeWindowGeometry(*m_window);
}

void ConversationWindows::storeWindowGeometry(const QQuickView &window)
{
    StorageManager *storage = StorageManager::getInstance();
    const QString key = m_conversation->settingsKey();
    const QRect geometry = window.geometry();
    const std::pair<const char *, int> values[] = {
        {"_x", window.x()}, {"_y", window.y()}, {"_width", geometry.width()}, {"_height", geometry.height()}};
    for (const auto &value : values) {
        const QString name = key + QLatin1String(value.first);
        if (storage->getSettingsValue(name, -1).toInt() != value.second)
            storage->setSettingsValue(name, value.second);
    }
}

void ConversationWindows::onWindowClosing(QQuickCloseEvent *)
{
    qDebug() << "ConversationWindows::onWindowClosing";
    if (!m_window || sender() != m_window)
        return;
    QQuickView *window = m_window;
    const bool wasJoined = m_conversation->getIsJoined();
    disconnect(window, nullptr, this, nullptr);
    // A move just before the close is kept: the frame hides the window
    // before it closes, so the timer would find nothing to save. A hidden
    // window keeps its geometry, so it is saved without showing it again.
    if (m_windowGeometryTimerId) {
        stopGeometryTimer();
        storeWindowGeometry(*window);
    }
    m_conversation->requestLeaveConversation(false);
    // Leaving may have let go of the window already. The window loader
    // deletes it once this returns.
    if (m_window == window)
        m_window = nullptr;
    if (m_conversation->getIsJoined() != wasJoined)
        emit m_conversation->isJoinedChanged(!wasJoined);
}

void ConversationWindows::onWindowDestroyed()
{
    qDebug() << "ConversationWindows::onWindowDestroyed";
    if (!m_window || sender() != m_window)
        return;
    // Ended from outside: the object is half gone and must not be touched.
    const bool wasJoined = m_conversation->getIsJoined();
    m_window = nullptr;
    stopGeometryTimer();
    m_conversation->requestLeaveConversation(false);
    if (m_conversation->getIsJoined() != wasJoined)
        emit m_conversation->isJoinedChanged(!wasJoined);
}

void ConversationWindows::updateConversationWindowTitle()
{
    if (m_window)
        m_window->setTitle(conversationWindowTitle());
}

void ConversationWindows::detachConversationWindow()
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
}

void ConversationWindows::dropConversationWindow()
{
    if (!m_window)
        return;
    disconnect(m_window, nullptr, this, nullptr);
    m_window->hide();
    m_window->deleteLater();
    m_window = nullptr;
}

void ConversationWindows::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_windowGeometryTimerId) {
        QObject::timerEvent(event);
        return;
    }
    stopGeometryTimer();
    saveWindowGeometry();
}

void ConversationWindows::stopGeometryTimer()
{
    if (m_windowGeometryTimerId != 0) {
        killTimer(m_windowGeometryTimerId);
        m_windowGeometryTimerId = 0;
    }
}

void ConversationWindows::showPasswordWindow()
{
    qDebug() << "ConversationWindows::showPasswordWindow" << m_conversation->getSipURI();
    QVariantHash properties{{QStringLiteral("requestedChannel"), objectValue(m_conversation)}};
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
    const bool loaded = WindowLoader::open(
        m_passwordWindow, WindowTable::ChannelPassword, this, &ConversationWindows::onPasswordWindowClosing, properties,
        WindowTable::title(WindowTable::ChannelPassword, m_conversation->getDisplayName()));
    if (loaded)
        connect(m_passwordWindow, &QObject::destroyed, this, &ConversationWindows::onPasswordWindowDestroyed);
    WindowLoader::show(m_passwordWindow, WindowTable::ChannelPassword);
}

void ConversationWindows::onPasswordWindowClosing(QQuickCloseEvent *)
{
    // The window loader deletes the window once this returns.
    if (m_passwordWindow && sender() == m_passwordWindow) {
        disconnect(m_passwordWindow, nullptr, this, nullptr);
        m_passwordWindow = nullptr;
    }
    // Dismissing the question abandons the join.
    if (m_conversation->getJoinState() == Conversation::PasswordRequested)
        m_conversation->setJoinState(Conversation::NotJoined);
}

void ConversationWindows::onPasswordWindowDestroyed()
{
    if (m_passwordWindow && sender() == m_passwordWindow)
        m_passwordWindow = nullptr;
    if (m_conversation->getJoinState() == Conversation::PasswordRequested)
        m_conversation->setJoinState(Conversation::NotJoined);
}

void ConversationWindows::showConversationDetails()
{
    qDebug() << "ConversationWindows::showConversationDetails" << m_conversation->getSipURI();
    if (s_openingDetails) {
        qDebug() << "ConversationWindows::showConversationDetails"
                 << "already being opened";
        return;
    }
    s_openingDetails = true;
    if (replaceSharedWindow(s_detailsWindow, s_detailsOwner)) {
        // Asked again, so that the window shows the lists as they are now.
        m_conversation->getModerators(true);
        m_conversation->getMembers(true);
        m_conversation->getBanned(true);
        qDebug() << "Setting s_editWindow source to ChannelDetails.qml";
        WindowLoader::open(s_detailsWindow, WindowTable::ChannelDetails, this,
                           &ConversationWindows::onDetailsWindowClosing,
                           {{QStringLiteral("channelToShow"), objectValue(m_conversation)}},
                           WindowTable::title(WindowTable::ChannelDetails, m_conversation->getDisplayName()));
        connect(s_detailsWindow, &QObject::destroyed, this, &ConversationWindows::onDetailsWindowDestroyed);
        showInFront(s_detailsWindow, WindowTable::ChannelDetails);
    }
    s_openingDetails = false;
}

void ConversationWindows::showEditProperties()
{
    qDebug() << "ConversationWindows::showEditProperties" << m_conversation->getSipURI();
    if (s_openingEdit) {
        qDebug() << "ConversationWindows::showEditProperties"
                 << "already being opened";
        return;
    }
    s_openingEdit = true;
    if (replaceSharedWindow(s_editWindow, s_editOwner)) {
        m_conversation->getModerators(true);
        m_conversation->getMembers(true);
        m_conversation->getBanned(true);
        ensureFindDialogs();
        const QString sipURI = m_conversation->getSipURI();
        QString title;
        if (sipURI.isEmpty())
            title = Conversation::tr("Create new channel");
        else if (!sipURI.startsWith(kPermanentPrefix))
            title = Conversation::tr("Enter name for channel");
        else
            title = Conversation::tr("Channel Settings: %1").arg(m_conversation->getDisplayName());
        qDebug() << "Setting s_editWindow source to ChannelSettings.qml";
        WindowLoader::open(s_editWindow, WindowTable::ChannelSettings, this, &ConversationWindows::onEditWindowClosing,
                           {{QStringLiteral("parentChannelURI"), m_conversation->getParentURI()},
                            {QStringLiteral("channelToEdit"), objectValue(m_conversation)},
                            {QStringLiteral("memberFindInstance"), objectValue(m_memberFindDialog.data())},
                            {QStringLiteral("moderatorFindInstance"), objectValue(m_moderatorFindDialog.data())},
                            {QStringLiteral("banFindInstance"), objectValue(m_banFindDialog.data())}},
                           title);
        connect(s_editWindow, &QObject::destroyed, this, &ConversationWindows::onEditWindowDestroyed);
        showInFront(s_editWindow, WindowTable::ChannelSettings);
    }
    s_openingEdit = false;
}

void ConversationWindows::ensureFindDialogs()
{
    if (!m_memberFindDialog)
        m_memberFindDialog = new CFindUsersForAccessDialog(m_conversation, m_conversation);
    if (!m_moderatorFindDialog)
        m_moderatorFindDialog = new CFindUsersForModeratorDialog(m_conversation, m_conversation);
    if (!m_banFindDialog)
        m_banFindDialog = new CFindUsersForBanDialog(m_conversation, m_conversation);
}

void ConversationWindows::showDeleteConfirmation()
{
    qDebug() << "ConversationWindows::showDeleteConfirmation" << m_conversation->getSipURI();
    if (!replaceSharedWindow(s_confirmDeleteWindow, s_confirmDeleteOwner))
        return;
    WindowLoader::open(s_confirmDeleteWindow, WindowTable::ConfirmDelete, this,
                       &ConversationWindows::onConfirmDeleteWindowClosing,
                       {{QStringLiteral("conversationRef"), objectValue(m_conversation)}},
                       WindowTable::title(WindowTable::ConfirmDelete, m_conversation->getDisplayName()));
    connect(s_confirmDeleteWindow, &QObject::destroyed, this, &ConversationWindows::onConfirmDeleteWindowDestroyed);
    showInFront(s_confirmDeleteWindow, WindowTable::ConfirmDelete);
}

void ConversationWindows::onDetailsWindowClosing(QQuickCloseEvent *)
{
    forgetWindow(s_detailsWindow, s_detailsOwner);
}

void ConversationWindows::onDetailsWindowDestroyed()
{
    forgetWindow(s_detailsWindow, s_detailsOwner);
}

void ConversationWindows::onEditWindowClosing(QQuickCloseEvent *)
{
    forgetWindow(s_editWindow, s_editOwner);
}

void ConversationWindows::onEditWindowDestroyed()
{
    forgetWindow(s_editWindow, s_editOwner);
}

void ConversationWindows::onConfirmDeleteWindowClosing(QQuickCloseEvent *)
{
    forgetWindow(s_confirmDeleteWindow, s_confirmDeleteOwner);
}

void ConversationWindows::onConfirmDeleteWindowDestroyed()
{
    forgetWindow(s_confirmDeleteWindow, s_confirmDeleteOwner);
}

void ConversationWindows::releaseAll()
{
    if (m_passwordWindow) {
        disconnect(m_passwordWindow, nullptr, this, nullptr);
        m_passwordWindow->setSource(QUrl());
        m_passwordWindow->close();
        m_passwordWindow->deleteLater();
        m_passwordWindow = nullptr;
    }
    dropConversationWindow();
    // The process-wide windows opened for this conversation show it no more.
    const std::pair<QQuickView **, const ConversationWindows **> shared[] = {
        {&s_detailsWindow, &s_detailsOwner},
        {&s_editWindow, &s_editOwner},
        {&s_confirmDeleteWindow, &s_confirmDeleteOwner}};
    for (const auto &entry : shared) {
        if (*entry.second == this && *entry.first) {
            QQuickView *window = *entry.first;
            *entry.first = nullptr;
            *entry.second = nullptr;
            disconnect(window, nullptr, this, nullptr);
            // Hidden, not closed: its QML must not act on a conversation
            // that is ending.
            window->hide();
            window->deleteLater();
        }
    }
    stopGeometryTimer();
}
