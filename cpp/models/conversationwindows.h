#pragma once

// ConversationWindows: a conversation's windows - the chat window and its
// stored geometry, the password prompt, the find dialogs of the settings
// window, and the details, settings and delete-confirmation windows, of which
// the process has one each, held for the conversation that opened them last.
// Each window is a frameless view of the application's QML engine opened from
// its row of the window table; without the application's engine (a headless
// run, tests of the realm alone) nothing is shown.
//
// Owned by its conversation, as a member: the conversation forwards to it what
// QML and the rest of the program ask of its windows by the conversation, and
// lets go of the windows here as it ends. What a window does to the
// conversation (a closed chat window leaves it, a dismissed password question
// abandons the join) goes through the conversation's own interface. No window
// has a parent: this object schedules a window's deletion when it lets go of
// it. GUI thread only.

#include <QObject>
#include <QPointer>

class Conversation;
class QQuickCloseEvent;
class QQuickView;
class QTimerEvent;

class ConversationWindows : public QObject
{
    Q_OBJECT

public:
    // The windows of conversation, a child of it.
    explicit ConversationWindows(Conversation *conversation);

    // A call made while the same opener is still setting up its window (from
    // the QML it loads) returns at once.
    //
    // The chat window: made once, placed from the stored geometry, and
    // brought forward by later calls. Closing it leaves the conversation.
    void showConversationWindow();
    // Asks for the channel's password; a second request re-targets the open
    // window. Dismissing it while the password is asked abandons the join.
    void showPasswordWindow();
    // Closes the password window for the program (the join goes on).
    void closePasswordWindow();
    // Asks the user to confirm deleting the channel; a yes calls
    // requestDelete(true).
    void showDeleteConfirmation();
    // The channel-details and channel-settings windows. There is one of each
    // in the process: opening one for any conversation replaces the other.
    // Both ask the voice service for the member, moderator and ban lists again.
    void showConversationDetails();
    void showEditProperties();
    // Stores the chat window's position and size (only the values that
    // changed), while the window is shown.
    void saveWindowGeometry();
    // Titles an open chat window after the conversation's realm and name as
    // they are now.
    void updateConversationWindowTitle();
    // The chat window's moves and closing reach this object no more.
    void detachConversationWindow();
    // Hides the chat window and lets go of it (a new one is made for the next
    // stay).
    void dropConversationWindow();
    // Lets go of every window of the conversation as it ends: the process-wide
    // windows opened for it are hidden, not closed, so that their QML does not
    // act on a conversation that is ending.
    void releaseAll();

    // Set by the conversation for the length of a showConversationWindow
    // call when a join that the person did not start shows the chat window:
    // it appears and asks for attention without taking the keyboard.
    bool &showsQuietly() { return m_showQuietly; }

    QQuickView *conversationWindow() const { return m_window; }
    QQuickView *passwordWindow() const { return m_passwordWindow; }
    static QQuickView *detailsWindow() { return s_detailsWindow; }
    static QQuickView *editWindow() { return s_editWindow; }
    static QQuickView *confirmDeleteWindow() { return s_confirmDeleteWindow; }
    // The access, moderator and ban find dialogs of the settings window; null
    // until the first settings window.
    QObject *memberFindDialog() const { return m_memberFindDialog; }
    QObject *moderatorFindDialog() const { return m_moderatorFindDialog; }
    QObject *banFindDialog() const { return m_banFindDialog; }
    // The places of the chat and password windows, for a test that gives the
    // conversation windows it made itself.
    QQuickView *&conversationWindowSlot() { return m_window; }
    QQuickView *&passwordWindowSlot() { return m_passwordWindow; }

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    // The windows' moves, closes and ends.
    void onWindowDimensionsChanged(int);
    void onWindowClosing(QQuickCloseEvent *);
    void onWindowDestroyed();
    void onPasswordWindowClosing(QQuickCloseEvent *);
    void onPasswordWindowDestroyed();
    void onDetailsWindowClosing(QQuickCloseEvent *);
    void onDetailsWindowDestroyed();
    void onEditWindowClosing(QQuickCloseEvent *);
    void onEditWindowDestroyed();
    void onConfirmDeleteWindowClosing(QQuickCloseEvent *);
    void onConfirmDeleteWindowDestroyed();

private:
    // Writes the window's position and size, shown or hidden, to the
    // settings (only the values that changed).
    void storeWindowGeometry(const QQuickView &window);
    void stopGeometryTimer();
    // True when the program shows windows; a conversation without the
    // application (tests of the realm alone) shows none.
    static bool windowsShown();
    // The chat window's position and size from the stored geometry, or,
    // when none is stored, beside the main frame where the screen has room
    // and else cascaded from it.
    void placeConversationWindow();
    // The chat window's title: the realm's name, the word "Conversation" and
    // the conversation's name.
    QString conversationWindowTitle() const;
    // Shows a hidden or minimised chat window without taking the keyboard
    // and asks for attention; a window on screen is left as it is.
    void showWindowQuietly();
    // Closes a process-wide window (its QML sees the close) and lets it go.
    static void discardWindow(QQuickView *&window);
    // Lets go of a process-wide window that has closed or ended.
    void forgetWindow(QQuickView *&window, const ConversationWindows *&owner);
    // Closes the process-wide window and takes its place for this
    // conversation, for a new one to be opened; false without the
    // application.
    bool replaceSharedWindow(QQuickView *&window, const ConversationWindows *&owner);
    // The settings window's find dialogs, made on first use.
    void ensureFindDialogs();

    Conversation *const m_conversation;
    // The chat window and the password window, made and shown here.
    QQuickView *m_window = nullptr;
    QQuickView *m_passwordWindow = nullptr;
    // Set while showConversationWindow sets up and shows the chat window.
    bool m_showingWindow = false;
    bool m_showQuietly = false;
    int m_windowGeometryTimerId = 0;
    // Children of the conversation, which they edit.
    QPointer<QObject> m_memberFindDialog;
    QPointer<QObject> m_moderatorFindDialog;
    QPointer<QObject> m_banFindDialog;
    // The process-wide windows, the conversation's windows each was opened
    // for, and the guards of their openers.
    static QQuickView *s_detailsWindow;
    static QQuickView *s_editWindow;
    static QQuickView *s_confirmDeleteWindow;
    static const ConversationWindows *s_detailsOwner;
    static const ConversationWindows *s_editOwner;
    static const ConversationWindows *s_confirmDeleteOwner;
    static bool s_openingDetails;
    static bool s_openingEdit;
};
