#pragma once

// WindowTable: every window of the program as one row - its QML file, its
// title, the context properties its QML reads, its size, the window it
// stands over and what becomes of it once its closing has been handled.
// WindowLoader::open builds a window from its row and WindowLoader::show
// places it by the row; the code that owns a window adds only what is its
// own (the values of the properties, a title that names something, a
// stored placement).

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
    };

    static const Row &row(Window window);
    // The row's title, translated, with "%1" replaced by argument.
    static QString title(Window window, const QString &argument = QString());

private:
    WindowTable() = delete;
};
