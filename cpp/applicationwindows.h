#pragma once

// ApplicationWindows: the application's own windows (login, main frame,
// settings, about, the dialogs and the chat log) - building each from its
// row of the WindowTable, placing and showing them, the main frame's and
// the chat log's stored geometry, and what each window's closing does. It is
// the WindowLoader's host: every window of the program, the conversations'
// and the searches' too, is placed through it. The application owns the one
// instance and keeps its QML interface, which forwards here; what the
// windows need of the rest of the application comes through the Shell
// given at construction and goes back through signals. Its windows are kept
// by their row of the WindowTable, and the rows' groups say which of them
// hide or close together, so that a new window is its row, its QML file and
// its showing here. GUI thread only.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWindow>

#include <array>
#include <functional>

#include "windowloader.h"
#include "windowtable.h"

class CFindUsers;
class LocalUser;
class QQmlComponent;
class QQmlContext;
class QQmlEngine;
class QQuickCloseEvent;
class QQuickView;
class TavriFilePicker;
class VirtualKeyCaptureWindow;

class ApplicationWindows : public QObject, public WindowLoader::Host
{
    Q_OBJECT

public:
    // What the windows read of the application, asked when needed (the
    // application makes these after the windows object).
    struct Shell {
        std::function<QQmlEngine *()> engine;
        std::function<void(QQmlContext *)> commonContextProperties;
        // Whether the program's icon shows in the desktop's tray.
        std::function<bool()> trayIconShown;
        std::function<LocalUser *()> localUser;
        std::function<CFindUsers *()> findUsers;
        // The main frame's friend search, its "findInstance".
        std::function<QObject *()> friendsDialog;
        std::function<TavriFilePicker *()> filePicker;
    };

    ApplicationWindows(Shell shell, QObject *parent);
    ~ApplicationWindows() override;

    // The window of each row while it is made, else null.
    QQuickView *loginPrompt() const { return m_views[WindowTable::Login]; }
    QQuickView *mainFrame() const { return m_views[WindowTable::MainFrame]; }
    VirtualKeyCaptureWindow *settingsWindow() const;
    QQuickView *aboutWindow() const { return m_views[WindowTable::About]; }
    QQuickView *reportIssueWindow() const { return m_views[WindowTable::ReportIssue]; }
    QQuickView *inviteFriendsViaEmailWindow() const { return m_views[WindowTable::InviteFriendsViaEmail]; }
    QQuickView *editPresenceMessagesWindow() const { return m_views[WindowTable::EditPresenceMessages]; }
    QQuickView *hiddenWindow() const { return m_views[WindowTable::Hidden]; }
    QQuickView *postCallSurveyWindow() const { return m_views[WindowTable::PostCallSurvey]; }
    QQuickView *tutorialWindow() const { return m_views[WindowTable::Tutorial]; }
    QQuickView *chatLogWindow() const { return m_views[WindowTable::ChatLog]; }
    QQuickView *voiceDataBlockedWindow() const { return m_views[WindowTable::VoiceDataBlocked]; }
    // The places of the windows that the application itself opens or
    // unloads (the voice-data warning, the login window).
    QQuickView *&loginPromptSlot() { return m_views[WindowTable::Login]; }
    QQuickView *&voiceDataBlockedSlot() { return m_views[WindowTable::VoiceDataBlocked]; }
    // The id of the pending save of the main frame's and the chat log's
    // geometry; 0 when none is pending.
    int geometrySaveTimer() const { return m_geometrySaveTimer; }
    void stopGeometrySave();

    // The top-left corner of a frame of `size` placed at `position`, kept on
    // the desktop: negative coordinates become 0, an x beyond the virtual
    // desktop's width is pulled back so the right edge meets it, a y beyond
    // the available height likewise.
    static QPoint clampFramePosition(const QPoint &position, const QSize &size, int virtualWidth, int availableHeight);
    // The title of the chat-log window for a log file: "Chat log", then ": "
    // and the conversation's display name when one is given, then " " and
    // the local time the file name carries. Log files are named
    // "<folders>/<conversation>/<msecs>.txt" or "<conversation>_<msecs>.txt";
    // a name of neither shape carries no time.
    static QString chatLogTitle(const QString &filename, const QString &conversationName);
    // The moment a chat-log file name carries; invalid when it carries none.
    static QDateTime chatLogTime(const QString &filename);

    // Starts reading the login window's document while the splash shows.
    void preloadLoginWindow(QQmlEngine *engine);
    // Opens the login window, not yet shown (hiding the find window and the
    // windows of the rows' HiddenForLogin group first when asked); returns
    // it, and whether it loaded its QML now.
    QQuickView *openLoginPrompt(bool hideOtherWindows, bool *loaded);
    void showMainFrame(bool bringToFront);
    // Shows the main frame minimised, as a window that maps minimised: one
    // mapped first and minimised after leaves the window manager to do the
    // two in turn, and a restore that comes at once can end before both.
    void showMainFrameMinimized();
    void showGeneralSettings(QObject *renderDevices, QObject *captureDevices);
    void showAbout();
    void showEditPresenceMessages();
    void showReportIssue(const QString &reason);
    // Titled after the channel, or after the program without one.
    void showInviteFriendsViaEmail(QObject *channel, const QString &channelName);
    void showHiddenWindow();
    void showPostCallSurvey();
    void showTutorial();
    void closeTutorial();
    void showChatLog(const QString &filename, const QString &title);
    // Hides the file picker's dialogs, the find window and the windows of
    // the rows' HiddenWithSession group.
    void hideAllFrames();
    // Minimizes every loaded window that is shown and not minimized yet.
    void minimizeAllFrames();
    // Sets the transient parent, centres the frame when asked, keeps it on
    // the desktop, shows it and, when raiseWindow, brings it to the front.
    void showFrame(QQuickView &frame, WindowTable::Parent parent, bool centered, bool raiseWindow);
    // Places a newly opened window beside the main frame when the main
    // frame's screen has room, else cascaded from it, and off any window
    // shown on that spot (newWindowPlace). A screen too small for the window
    // is logged once.
    void cascadeWindow(QWindow *window);
    // The application is closing down. First the login window and the main
    // frame close, and the main frame's QML goes.
    void closeLoginAndMainFrame();
    // Then the windows of the rows' ClosedOnExit group close: the settings
    // window, which its row deletes after a close, goes; About, Report
    // Issue, the survey, the hidden window and the chat log lose their QML.
    // The other windows' QML goes too, and no window reports to this object
    // any more.
    void unloadAll();
    // Deletes every window; they go before the engine they were made with.
    void deleteAll();

    // WindowLoader::Host
    QQmlEngine *sharedEngine() const override;
    void setCommonContextProperties(QQmlContext *context) override;
    void placeAndShow(QQuickView &view, WindowTable::Parent parent, bool centred, bool raise) override;
    void cascade(QWindow *window) override;

signals:
    void hideFramesRequested();
    void minimizeFramesRequested();
    // A usage event for the web service's event log.
    void trackRequested(const QString &category, const QString &label, const QMap<QString, QString> &params);
    // The main frame came into view or went out of it.
    void mainViewVisibleChanged(bool visible);
    // The settings window is closing; it is deleted once this returns.
    void settingsClosing();
    // A window was shown again for a new question: the QML starts over.
    void reportIssueShown();
    void postCallSurveyShown();
    // The main frame came back from hidden or minimized: the QML checks its
    // height.
    void mainFrameRestored();

protected slots:
    // The main frame: its closing (run also when it is hidden), its
    // visibility, and its moves and resizes, which restart the saving of
    // its place (the value is not read).
    void onMainScreenClosing(QQuickCloseEvent *close);
    void onMainScreenVisibilityChanged(QWindow::Visibility visibility);
    void onMainScreenVisibleChanged(bool visible);
    void onMainScreenPositionXChanged(int x);
    void onMainScreenPositionYChanged(int y);
    void onMainScreenWidthChanged(int width);
    // The closing of the settings window, Report Issue, the invitation by
    // e-mail and the tutorial.
    void onAudioSettingsScreenClosing(QQuickCloseEvent *close);
    void onReportIssueClosing(QQuickCloseEvent *close);
    void onInviteFriendsViaEmailClosing(QQuickCloseEvent *close);
    void onTutorialScreenClosing(QQuickCloseEvent *close);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void showMainFrameAs(bool bringToFront, bool minimized);
    // Hides each window of the group that is made, in the order of the
    // table.
    void hideGroup(WindowTable::Group group);
    void loadMainFrameGeometry();
    void connectMainFrame();
    void disconnectMainFrame();
    void restartGeometrySave();
    // The display name of the conversation a chat-log file belongs to;
    // empty when it is not known.
    QString chatLogConversationName(const QString &filename) const;
    void trackEvent(const QString &category, const QString &label,
                    const QMap<QString, QString> &params = QMap<QString, QString>());

    Shell m_shell;
    // The application's windows by their row, null for those not made yet.
    // The rows of the windows that others own (the conversations', the
    // searches', the profile) stay null. The settings window is a
    // VirtualKeyCaptureWindow; the others are plain views.
    std::array<QQuickView *, WindowTable::WindowCount> m_views{};
    // The login window's document, read ahead while the splash shows; gone
    // once the window has loaded.
    QQmlComponent *m_loginPreload = nullptr;
    // The main frame's connections while it is loaded (closing, x, y, width,
    // height, visibility, visible).
    QList<QMetaObject::Connection> m_mainFrameConnections;
    int m_geometrySaveTimer = 0;
};
