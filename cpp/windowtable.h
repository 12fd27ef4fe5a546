#pragma once

// WindowTable: every window of the program as one row - its QML file, its
// title, the context properties its QML reads, its size, the window it
// stands over, what becomes of it once its closing has been handled and the
// groups of the application's windows it goes with. WindowLoader::open
// builds a window from its row and WindowLoader::show places it by the row;
// ApplicationWindows keeps its windows by their row and hides or closes
// each group by the rows' groups. The code that owns a window adds only what
// is its own (the values of the properties, a title that names something, a
// stored placement). A new window is a new value of Window and its row, in
// the same place of both: the table does not compile until they agree.

#include <QCoreApplication>
#include <QSize>
#include <QString>

class WindowTable
{
public:
    enum Window {
        Login,
        MainFrame,
        Settings,
        About,
        EditPresenceMessages,
        ReportIssue,
        InviteFriendsViaEmail,
        Hidden,
        PostCallSurvey,
        VoiceDataBlocked,
        Tutorial,
        ChatLog,
        Conversation,
        ChannelPassword,
        ChannelDetails,
        ChannelSettings,
        ConfirmDelete,
        FindUsers,
        FindChannels,
        UserDetails,
        // The number of windows, not a window.
        WindowCount
    };

    // The window a window is shown over (its transient parent); the values
    // are those of the application's TransientParent.
    enum Parent {
        NoParent = 0,
        OverMainFrame = 1,
        OverFindUsers = 2,
    };

    // What becomes of a window once its closing handler has returned.
    enum AfterClose {
        KeepWindow,   // the handler decides (hides, keeps or exits)
        UnloadQml,    // the QML goes; the window is kept for the next showing
        DeleteWindow, // the window goes, its QML with it
    };

    // The groups of the application's own windows that go out of sight
    // together; a window may be in several, or in none.
    enum Group {
        NoGroup = 0,
        // Hidden with the session's windows (signing out, a reconnection,
        // the exit).
        HiddenWithSession = 0x1,
        // Hidden when the login window opens in place of the others.
        HiddenForLogin = 0x2,
        // Closed, and their QML gone, first as the program closes down.
        ClosedOnExit = 0x4,
    };
    Q_DECLARE_FLAGS(Groups, Group)

    struct Row {
        Window window;
        // A file of the program's QML folder.
        const char *qmlFile;
        // The translation context and text of the title; a text with "%1"
        // names something the opener gives, and a null text leaves the
        // title to the opener.
        const char *titleContext;
        const char *title;
        // The context properties the opener gives the window's QML, besides
        // those every window has, separated by spaces.
        const char *properties;
        // The size on loading (none when empty), the least and the most size.
        QSize size;
        QSize minimumSize;
        QSize maximumSize;
        Parent parent;
        bool centred;
        AfterClose afterClose;
        // Flags added to the program's window flags.
        Qt::WindowFlags extraFlags;
        // The QML reads the window itself as "self".
        bool publishesSelf;
        // The size is given again at every showing, not only on loading.
        bool sizeEachShowing;
        // The groups of the application's windows that it goes with.
        Groups groups;
    };

    static const Row &row(Window window);
    // The row's title, translated, with "%1" replaced by argument.
    static QString title(Window window, const QString &argument = QString());

private:
    WindowTable() = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowTable::Groups)
