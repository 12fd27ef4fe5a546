// WindowTable: the rows of the program's windows.

#include "windowtable.h"

#include <iterator>

namespace {

using W = WindowTable;

constexpr QSize kNone;
constexpr bool kCentred = true;
constexpr bool kSelf = true;
constexpr bool kEachShowing = true;
constexpr Qt::WindowFlags kMinimizable = Qt::WindowMinimizeButtonHint;
constexpr W::Groups kNoGroup = W::NoGroup;
constexpr W::Group kSession = W::HiddenWithSession;
constexpr W::Group kForLogin = W::HiddenForLogin;
constexpr W::Group kOnExit = W::ClosedOnExit;

// In the order of WindowTable::Window. Each row: the window, its QML file,
// the title's translation context and text, the properties the opener
// gives; the size on loading, the least and the most size; the parent, the
// centring, the step after a close, the extra window flags, whether the QML
// reads the window as "self", whether the size is given at every showing
// and the groups of the application's windows it goes with (the windows of
// the conversations, the searches and the profiles are in none).
// clang-format off
constexpr WindowTable::Row kRows[] = {
    {W::Login, "Login.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Tavri: Login"), "",
     QSize(560, 308), kNone, kNone,
     W::NoParent, kCentred, W::KeepWindow, kMinimizable, !kSelf, !kEachShowing, kSession},
    {W::MainFrame, "MainFrame.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Tavri: Main"),
     "findInstance isInviteFriends",
     kNone, QSize(325, 600), kNone,
     W::NoParent, !kCentred, W::KeepWindow, kMinimizable, !kSelf, !kEachShowing, kSession | kForLogin},
    {W::Settings, "settings/SettingsWindow.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Settings"),
     "renderDevices captureDevices",
     QSize(880, 540), QSize(800, 520), kNone,
     W::NoParent, kCentred, W::DeleteWindow, {}, kSelf, !kEachShowing, kSession | kForLogin | kOnExit},
    {W::About, "AboutDialog.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "About Tavri"), "",
     QSize(600, 410), QSize(600, 410), QSize(600, 410),
     W::OverMainFrame, kCentred, W::KeepWindow, {}, kSelf, !kEachShowing, kSession | kForLogin | kOnExit},
    {W::EditPresenceMessages, "EditPresenceMessages.qml",
     "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Edit presence messages"), "",
     QSize(360, 200), kNone, kNone,
     W::OverMainFrame, kCentred, W::KeepWindow, {}, !kSelf, !kEachShowing, kForLogin},
    {W::ReportIssue, "ReportIssue.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Report Issue"),
     "reason",
     QSize(720, 460), QSize(720, 460), kNone,
     W::OverMainFrame, kCentred, W::UnloadQml, {}, !kSelf, !kEachShowing, kSession | kForLogin | kOnExit},
    // Titled by the opener: with or without the channel.
    {W::InviteFriendsViaEmail, "InviteFriendsViaEmail.qml", "TavriApplication", nullptr,
     "invitedChannel",
     QSize(400, 292), kNone, kNone,
     W::OverMainFrame, kCentred, W::UnloadQml, {}, !kSelf, !kEachShowing, kForLogin},
    {W::Hidden, "HiddenWindow.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Internal Use Only"), "",
     QSize(640, 480), kNone, kNone,
     W::OverMainFrame, kCentred, W::KeepWindow, {}, !kSelf, !kEachShowing, kOnExit},
    // With the session's windows: it asks about a call of the session that
    // ends as they hide (sign-out, reconnect, exit).
    {W::PostCallSurvey, "PostCallSurvey.qml",
     "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Quality Survey"), "",
     QSize(480, 300), kNone, kNone,
     W::OverMainFrame, kCentred, W::KeepWindow, {}, !kSelf, !kEachShowing, kSession | kOnExit},
    {W::VoiceDataBlocked, "warnings/NetworkTrafficBlockedWarningDialog.qml",
     "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Tavri Alert: Voice data blocked"), "",
     QSize(320, 240), kNone, kNone,
     W::OverMainFrame, kCentred, W::UnloadQml, {}, !kSelf, !kEachShowing, kNoGroup},
    {W::Tutorial, "Tutorial.qml", "TavriApplication", QT_TRANSLATE_NOOP("TavriApplication", "Tavri: Tutorial"), "",
     kNone, kNone, kNone,
     W::NoParent, kCentred, W::UnloadQml, {}, !kSelf, !kEachShowing, kNoGroup},
    // Titled by the opener, from the file's conversation and time; it takes
    // the size the person left it at and is centred over the main frame.
    {W::ChatLog, "ChatLog.qml", "TavriApplication", nullptr,
     "filename",
     kNone, kNone, kNone,
     W::OverMainFrame, kCentred, W::KeepWindow, {}, !kSelf, !kEachShowing, kSession | kOnExit},
    // Titled by the opener, from the realm and the conversation; placed
    // where the person left it, or beside the main frame.
    {W::Conversation, "ConversationPane.qml", "Conversation", nullptr,
     "conversationRef",
     kNone, kNone, kNone,
     W::NoParent, !kCentred, W::DeleteWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    {W::ChannelPassword, "ChannelPasswordRequested.qml",
     "Conversation", QT_TRANSLATE_NOOP("Conversation", "Password required to join %1"),
     "requestedChannel savePassword",
     QSize(320, 200), kNone, kNone,
     W::NoParent, kCentred, W::DeleteWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    {W::ChannelDetails, "ChannelDetails.qml", "Conversation", QT_TRANSLATE_NOOP("Conversation", "Channel details: %1"),
     "channelToShow",
     QSize(480, 480), kNone, kNone,
     W::NoParent, kCentred, W::DeleteWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    // Titled by the opener: a new channel, a channel still unnamed or a
    // channel's settings.
    {W::ChannelSettings, "ChannelSettings.qml", "Conversation", nullptr,
     "parentChannelURI channelToEdit memberFindInstance moderatorFindInstance banFindInstance",
     QSize(640, 480), kNone, kNone,
     W::NoParent, kCentred, W::DeleteWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    {W::ConfirmDelete, "warnings/PermanentConversationDeleteConfirmDialog.qml",
     "Conversation", QT_TRANSLATE_NOOP("Conversation", "Confirm delete: %1"),
     "conversationRef",
     QSize(320, 240), kNone, kNone,
     W::NoParent, kCentred, W::DeleteWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    // Titled by the opener, after the list it edits.
    {W::FindUsers, "FindUsers.qml", "CFindUsers", nullptr,
     "findInstance isInviteFriends userRef buttonTextAdd buttonTextRemove statusTextAdd statusTextRemove",
     QSize(640, 550), kNone, kNone,
     W::NoParent, kCentred, W::KeepWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    {W::FindChannels, "FindChannels.qml", "FindChannels", QT_TRANSLATE_NOOP("FindChannels", "Find Channels"),
     "channelSearchResults",
     QSize(680, 550), QSize(540, 320), kNone,
     W::NoParent, kCentred, W::KeepWindow, {}, !kSelf, !kEachShowing, kNoGroup},
    {W::UserDetails, "UserDetails.qml",
     "TavriIdentityRealmUser", QT_TRANSLATE_NOOP("TavriIdentityRealmUser", "User Profile: %1"),
     "userToShow",
     QSize(360, 270), kNone, kNone,
     W::OverMainFrame, kCentred, W::DeleteWindow, {}, !kSelf, kEachShowing, kNoGroup},
};
// clang-format on

// Whether each row stands at the place of its window.
constexpr bool rowsInWindowOrder()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].window != WindowTable::Window(i))
            return false;
    }
    return true;
}

static_assert(std::size(kRows) == WindowTable::WindowCount, "one row per window");
static_assert(rowsInWindowOrder(), "the rows in the order of WindowTable::Window");

} // namespace

const WindowTable::Row &WindowTable::row(Window window)
{
    return kRows[window];
}

QString WindowTable::title(Window window, const QString &argument)
{
    const Row &entry = row(window);
    if (!entry.title)
        return QString();
    const QString text = QCoreApplication::translate(entry.titleContext, entry.title);
    return argument.isNull() ? text : text.arg(argument);
}
