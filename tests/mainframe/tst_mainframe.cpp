// The main frame in a view with recording doubles: pane selection, the contacts pane, the update row, the
// title, language changes and the header. Any warning of a QML file fails the test.

#include "mainframefixture.h"
#include "tabchain.h"
#include "testenvironment.h"

#include <QDesktopServices>

class MainFrameTest : public MainFrameTestBase
{
    Q_OBJECT

    // Shows the Contacts pane with one group holding one contact of those
    // roles, and waits for its row.
    void showOneContact(const QVariantMap &contact)
    {
        auto *contacts = new FakeCountedList(contact.keys(), &world->contactGroups);
        contacts->append(contact);
        world->contactGroups.setRows({{{"displayName", "Work"},
                                       {"groupID", "g1"},
                                       {"realmID", "__Tavri"},
                                       {"contactList", QVariant::fromValue<QObject *>(contacts)}}});
        showPane("contactsTile");
        QTRY_VERIFY(findItem(frame, "contactRow"));
    }
    // Shows the Contacts pane with the group "Work" holding the contacts
    // `work`, and the contacts `loose` in no group.
    void showContacts(const QStringList &work, const QStringList &loose)
    {
        auto contacts = [this](const QStringList &names) {
            auto *list = new FakeCountedList({"displayName", "sipURI", "primaryRealmID", "primaryRealmUserUUID"},
                                             &world->contactGroups);
            for (const QString &name : names)
                list->append({{"displayName", name},
                              {"sipURI", "sip:u-" + name.toLower() + "@x"},
                              {"primaryRealmID", "__Tavri"},
                              {"primaryRealmUserUUID", "u-" + name.toLower()}});
            return QVariant::fromValue<QObject *>(list);
        };
        world->contactGroups.setRows(
            {{{"displayName", "Work"},
              {"groupID", "g1"},
              {"realmID", "__Tavri"},
              {"onlineCount", 1},
              {"totalCount", 2},
              {"contactList", contacts(work)}},
             {{"groupID", "ungrouped"}, {"realmID", "__Tavri"}, {"contactList", contacts(loose)}}});
        showPane("contactsTile");
        QTRY_VERIFY(findItem(frame, "contactRow"));
    }
    // Lists the channels in the Channels pane and waits for their rows.
    void listChannels(std::initializer_list<FakeConversation *> channels)
    {
        for (FakeConversation *c : channels)
            world->permanentConversations.append({{"displayName", c->objectName()},
                                                  {"sipURI", c->property("sipURI")},
                                                  {"conversationRef", QVariant::fromValue<QObject *>(c)}});
        QList<QObject *> rows;
        QTRY_VERIFY((rows.clear(), collectNamed(frame, "channelRow", &rows), rows.size() == int(channels.size())));
    }
    // The frame's window, active, with the keyboard in the status field;
    // null when the window does not become active.
    QQuickWindow *keyboardInStatusField()
    {
        QQuickWindow *window = frame->window();
        window->requestActivate();
        QQuickItem *status = findItem(frame, "presenceMessageField");
        if (!QTest::qWaitFor([&] { return window->isActive(); }) || !status)
            return nullptr;
        status->forceActiveFocus();
        return status->hasActiveFocus() ? window : nullptr;
    }
    // Presses Tab from where the keyboard is until it is on a row of a list,
    // past whatever controls come first; false when it never gets there.
    static bool tabToList(QQuickWindow *window)
    {
        static const QStringList rows{"channelRow",     "groupTitle",        "contactRow",
                                      "recentEntryRow", "recentParticipant", "notificationRow"};
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *item = window->activeFocusItem();
            if (item && rows.contains(item->objectName()))
                return true;
        }
        return false;
    }
    // The name a row of the frame's lists shows; empty for anything that
    // is not such a row (a list itself, say).
    static QString rowText(QQuickItem *row)
    {
        static const QMap<QString, QString> labels{{"groupTitle", "groupName"},
                                                   {"contactRow", "contactName"},
                                                   {"recentEntryRow", "recentName"},
                                                   {"recentParticipant", "participantName"},
                                                   {"notificationRow", "notificationText"}};
        QQuickItem *label = row ? findItem(row, labels.value(row->objectName())) : nullptr;
        return label ? label->property("text").toString() : QString();
    }

private slots:
    void startsOnChannelsAndEachTileShowsItsPane_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("shown");
        QTest::newRow("channels") << "channelsTile"
                                  << "channelsPane";
        QTest::newRow("contacts") << "contactsTile"
                                  << "contactsPane";
        QTest::newRow("add contacts") << "addContactsTile"
                                      << "addContactsPane";
        QTest::newRow("recent") << "recentTile"
                                << "recentPane";
    }
    void startsOnChannelsAndEachTileShowsItsPane()
    {
        QFETCH(QString, tile);
        QFETCH(QString, shown);
        const QStringList panes{"channelsPane", "contactsPane", "addContactsPane", "recentPane"};
        for (const QString &name : panes)
            QCOMPARE(findNamed(frame, name)->property("visible").toBool(), name == "channelsPane");

        QVERIFY(clickItem(findItem(frame, tile)));
        for (const QString &name : panes)
            QCOMPARE(findNamed(frame, name)->property("visible").toBool(), name == shown);
        // The tile of the pane on show draws its selected picture.
        const QUrl selected = findNamed(frame, tile)->property("source").toUrl();
        QVERIFY(!selected.isEmpty());
        QVERIFY(clickItem(findItem(frame, "channelsTile")) || shown == "channelsPane");
        if (shown != "channelsPane")
            QVERIFY(findNamed(frame, tile)->property("source").toUrl() != selected);
    }

    void contactsPaneExplainsAnEmptyList_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("no contacts") << 0 << "Click on the search icon to find and add contacts";
        QTest::newRow("none shown") << 3 << "No friends online";
    }
    void contactsPaneExplainsAnEmptyList()
    {
        QFETCH(int, total);
        QFETCH(QString, text);
        world->contactGroups.setCounts(0, total);
        showPane("contactsTile");
        QQuickItem *label = findItem(frame, "noContacts");
        QVERIFY(label->isVisible());
        QCOMPARE(label->property("text").toString(), text);
        // A group's row alone shows no contact: the hint stays.
        world->contactGroups.setRows({{{"displayName", "Work"}, {"groupID", "g1"}, {"realmID", "__Tavri"}}});
        QVERIFY(label->isVisible());
        QCOMPARE(label->property("text").toString(), text);
        // Contacts online are shown: no hint.
        world->contactGroups.setCounts(2, 3);
        QVERIFY(!label->isVisible());
    }

    void droppingOnTheTitleMovesTheContactOutOfItsGroup()
    {
        showPane("contactsTile");
        QObject *contacts = pane("contactsPane");
        QObject *ghost = findNamed(contacts, "contactDragGhost");
        QVERIFY(ghost);
        // The title's drop target moves into the ungrouped group.
        QQuickItem *titleDrop = findItem(contacts, "titleDropArea");
        QVERIFY(titleDrop);
        QCOMPARE(titleDrop->parentItem()->objectName(), QString("paneTitle"));

        auto drop = [&](const QString &payload, QObject *source) {
            QVariant accepted;
            const bool invoked = QMetaObject::invokeMethod(
                contacts, "dropPayload", Q_RETURN_ARG(QVariant, accepted), Q_ARG(QVariant, payload),
                Q_ARG(QVariant, QVariant::fromValue(source)), Q_ARG(QVariant, QString("ungrouped")));
            return invoked && accepted.toBool();
        };
        QVERIFY(drop("{realmID:__Tavri;groupID:g1;contactUUID:u-9}", ghost));
        QCOMPARE(world->log.calls(), QStringList{"contactGroups.requestMoveContact|__Tavri|u-9|ungrouped|g1"});

        // Drags that this frame did not start, and payloads of another
        // shape, move nothing.
        world->log.clear();
        QVERIFY(!drop("{realmID:__Tavri;groupID:g1;contactUUID:u-9}", nullptr));
        QVERIFY(!drop("{realmID:__Tavri;groupID:g1;contactUUID:u-9}", contacts));
        QVERIFY(!drop("realmID:__Tavri;groupID:g1;contactUUID:u-9", ghost));
        QVERIFY(!drop("{realmID:__Tavri;groupID:g1}", ghost));
        QVERIFY(world->log.calls().isEmpty());
    }

    // Channel names, contact names and presence messages are other people's
    // text: shown as typed, never read as markup or entities, and whole.
    void namesAreShownAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << "QA <b>Room</b> & Co <img src=x> <a href='http://x.test'>x</a>";
        QTest::newRow("entities") << "&amp; &lt;b&gt; &#65; &nbsp;";
        QTest::newRow("control characters") << QString::fromUtf8("tab\there bell\a esc\x1b[31m\r\nnext");
        QString long64k;
        while (long64k.size() < 64 * 1024)
            long64k += QStringLiteral("<i>64 KiB</i> & ");
        QTest::newRow("64 KiB") << long64k;
    }
    void namesAreShownAsTyped()
    {
        QFETCH(QString, text);
        FakeConversation room(&world->log, "sip:confctl-r@x", text);
        world->permanentConversations.append({{"displayName", text},
                                              {"sipURI", room.property("sipURI")},
                                              {"conversationRef", QVariant::fromValue<QObject *>(&room)}});
        QTRY_VERIFY(findItem(frame, "channelRow"));
        showOneContact({{"displayName", text}, {"presenceMessage", text}, {"sipURI", "sip:u-bob@x"}});
        for (QQuickItem *label : {findItem(findItem(frame, "channelRow"), "channelName"),
                                  findItem(findItem(frame, "contactRow"), "contactName"),
                                  findItem(findItem(frame, "contactRow"), "contactPresenceMessage")}) {
            QVERIFY(label);
            QCOMPARE(label->property("text").toString(), text);
            QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        }
        world->contactGroups.setRows({});
        showPane("channelsTile");
        // Out of the pointer's way, the row shows neither highlight nor toolbar.
        QVERIFY(!findItem(frame, "channelToolbar")->isVisible());
        QVERIFY(!findItem(frame, "channelHover")->isVisible());
    }

    // A click on a channel or a recent entry joins it when it is not
    // joined and only tracks otherwise; a click on a contact opens its menu.
    void rowClicksJoinOrOpenTheirMenu()
    {
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        FakeConversation den(&world->log, "sip:confctl-d@x", "Den");
        den.setState(4, false, false, false, false);
        listChannels({&lobby, &den});
        QList<QObject *> rows;
        collectNamed(frame, "channelRow", &rows);
        for (QObject *row : rows)
            QVERIFY(clickItem(qobject_cast<QQuickItem *>(row)));
        QCOMPARE(world->log.calls(),
                 (QStringList{"mainApp.trackEvent|MainFrame|RequestChannelJoin|channelURI:sip:confctl-l@x",
                              "Lobby.requestJoinConversation",
                              "mainApp.trackEvent|MainFrame|RequestChannelRejoin|channelURI:sip:confctl-d@x|s:4"}));

        world->log.clear();
        world->recentConversations.append(
            {{"displayName", "Den"}, {"canRejoin", true}, {"conversationRef", QVariant::fromValue<QObject *>(&lobby)}});
        showPane("recentTile");
        QTRY_VERIFY(findItem(frame, "recentEntryArea"));
        QVERIFY(clickItem(findItem(frame, "rejoinButton")));
        QCOMPARE(world->log.calls(),
                 (QStringList{"mainApp.trackEvent|MainFrame|RecentChannelJoin|channelURI:sip:confctl-l@x",
                              "Lobby.requestJoinConversation"}));

        world->log.clear();
        showOneContact({{"displayName", "Bob"},
                        {"sipURI", "sip:u-bob@x"},
                        {"primaryRealmID", "__Tavri"},
                        {"primaryRealmUserUUID", "u-bob"}});
        QVERIFY(clickItem(findItem(frame, "contactRow")));
        QCOMPARE(world->log.calls(), QStringList{"mainApp.trackEvent|MainFrame|ContactListEntryOuterClick"});
        QObject *menu = findNamed(frame, "friendMenu");
        QCOMPARE(menu->property("friendUri").toString(), QString("sip:u-bob@x"));
        QCOMPARE(menu->property("userUUID").toString(), QString("u-bob"));
    }

    // Tab leaves the status field for the list (the stops on the way are
    // tabReachesEveryControlInReadingOrder's); the arrows pick a row and
    // Enter joins it as a click does.
    void tabWalksTheFrameAndEnterJoinsARow()
    {
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        FakeConversation den(&world->log, "sip:confctl-d@x", "Den");
        listChannels({&lobby, &den});
        QQuickWindow *window = keyboardInStatusField();
        QVERIFY(window);

        // A row of the list (the one under the pointer, if any).
        QVERIFY(tabToList(window));
        QCOMPARE(window->activeFocusItem()->objectName(), QString("channelRow"));
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(window->activeFocusItem()->property("sipURI").toString(), QString("sip:confctl-l@x"));
        // And Shift+Tab goes back, to the pane's last button.
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(window->activeFocusItem(), findItem(frame, "createChannelButton"));
        QTest::keyClick(window, Qt::Key_Tab);

        world->log.clear();
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(world->log.calls(),
                 (QStringList{"mainApp.trackEvent|MainFrame|RequestChannelJoin|channelURI:sip:confctl-d@x",
                              "Den.requestJoinConversation"}));

        // Enter on a tile shows its pane.
        findItem(frame, "recentTile")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!findItem(frame, "channelsList")->isVisible());
    }

    // Tab walks what a person sees of the frame in reading order, from the
    // menu button at the top left round to it again: the title bar's
    // buttons, the header, the notifications, and the pane on show with its
    // title's buttons and its list; an empty list is passed over. Every
    // control it stops on shows that it has the keyboard.
    void tabReachesEveryControlInReadingOrder_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QStringList>("paneStops");
        QTest::newRow("channels, nothing listed")
            << "channelsTile" << false << QStringList{"findChannelsButton", "createChannelButton"};
        QTest::newRow("channels") << "channelsTile" << true
                                  << QStringList{"findChannelsButton", "createChannelButton", "channelRow"};
        QTest::newRow("contacts") << "contactsTile" << true
                                  << QStringList{"addGroupButton", "addContactButton", "groupTitle"};
        QTest::newRow("add contacts") << "addContactsTile" << false << QStringList{"searchField"};
        QTest::newRow("recent") << "recentTile" << true << QStringList{"clearRecentButton", "recentEntryRow"};
    }
    void tabReachesEveryControlInReadingOrder()
    {
        QFETCH(QString, tile);
        QFETCH(bool, filled);
        QFETCH(QStringList, paneStops);
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        if (filled) {
            world->mainApp.announceUpdate("2.0", "New", "https://example.org/update");
            notificationRows({{{"notificationType", int(Notification::NotificationTypeFriended)},
                               {"notificationUID", "3"},
                               {"senderURI", "sip:u-bob@x"},
                               {"defaultMessage", "Bob added you"}}});
        }
        if (filled && tile == "channelsTile")
            listChannels({&lobby});
        if (filled && tile == "contactsTile")
            showContacts({"Ann"}, {});
        if (filled && tile == "recentTile")
            world->recentConversations.append(
                {{"displayName", "Lobby"}, {"conversationRef", QVariant::fromValue<QObject *>(&lobby)}});
        if (tile != "channelsTile" && tile != "contactsTile")
            showPane(qPrintable(tile));
        QQuickWindow *window = frame->window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));

        QStringList stops{"contextMenuButton",
                          "closeButton",
                          "minimizeButton",
                          "settingsButton",
                          "avatar",
                          "nameRow",
                          "presenceMessageField",
                          "skinButton",
                          "reportButton",
                          "channelsTile",
                          "contactsTile",
                          "addContactsTile",
                          "recentTile",
                          "clearNotificationsButton"};
        if (filled)
            stops << "updateLink"
                  << "updateClose"
                  << "notificationRow";
        stops << paneStops;
        // A list's rows are made as the window lays it out, some time after
        // its model has them: the walk starts once every stop is there.
        for (const QString &stop : qAsConst(stops))
            QTRY_VERIFY2_WITH_TIMEOUT(findItem(frame, stop) && findItem(frame, stop)->isVisible(), qPrintable(stop),
                                      30000);
        QQuickItem *first = findItem(frame, stops.first());
        QVERIFY(first);
        first->forceActiveFocus();
        QVERIFY(first->hasActiveFocus());

        const QString fault = tavritest::tabChainFault(window, stops);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        world->recentConversations.clear();
        notificationRows({});
    }

    // Enter, Return and Space press the title bar's and the header's buttons
    // as a click does: a button acts, a menu button pops up its menu.
    void keysPressTheFramesButtons_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("menu");
        QTest::newRow("settings") << "settingsButton" << int(Qt::Key_Return)
                                  << QStringList{"mainApp.showGeneralSettings|0",
                                                 "mainApp.trackEvent|MainFrame|SettingsClick"}
                                  << "";
        QTest::newRow("picture") << "avatar" << int(Qt::Key_Enter)
                                 << QStringList{"mainApp.showGeneralSettings|2",
                                                "mainApp.trackEvent|MainFrame|avatarClick"}
                                 << "";
        QTest::newRow("report") << "reportButton" << int(Qt::Key_Space) << QStringList{"mainApp.showReportIssue"} << "";
        QTest::newRow("clear notifications")
            << "clearNotificationsButton" << int(Qt::Key_Return)
            << QStringList{"localUser.requestMarkAllNotifications|3",
                           "mainApp.trackEvent|MainFrame|ClearAllNotifications|count:0"}
            << "";
        QTest::newRow("create channel") << "createChannelButton" << int(Qt::Key_Return)
                                        << QStringList{"mainApp.showCreateChannel|",
                                                       "mainApp.trackEvent|MainFrame|CreateNewChannelContextMenu"}
                                        << "";
        QTest::newRow("update link")
            << "updateLink" << int(Qt::Key_Return)
            << QStringList{"mainApp.trackEvent|Notifications|UpdateLinkClick|link:https://example.org/update"} << "";
        // The row goes; the keyboard moves on to the next control.
        QTest::newRow("update close")
            << "updateClose" << int(Qt::Key_Space)
            << QStringList{"mainApp.trackEvent|Notifications|UpdateCloseClick|link:https://example.org/update"} << "";
        QTest::newRow("frame menu") << "contextMenuButton" << int(Qt::Key_Return) << QStringList()
                                    << "localUserContextMenu";
        QTest::newRow("presence menu") << "nameRow" << int(Qt::Key_Space) << QStringList() << "presenceMenu";
        QTest::newRow("skin menu") << "skinButton" << int(Qt::Key_Return)
                                   << QStringList{"mainApp.trackEvent|MainFrame|ShowThemeSettings"} << "skinMenu";
    }
    void keysPressTheFramesButtons()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QStringList, calls);
        QFETCH(QString, menu);
        world->mainApp.announceUpdate("2.0", "New", "https://example.org/update");
        QQuickWindow *window = frame->window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem *button = findItem(frame, control);
        QVERIFY(button);
        button->forceActiveFocus();
        QVERIFY(button->hasActiveFocus());
        world->log.clear();
        QVERIFY(tavritest::keyClick(window, Qt::Key(key)));
        if (!menu.isEmpty()) {
            QObject *popup = findNamed(frame, menu);
            QVERIFY(popup);
            QTRY_VERIFY_WITH_TIMEOUT(popup->property("__popupVisible").toBool(), 20000);
            QMetaObject::invokeMethod(popup, "__dismissMenu");
            QTRY_VERIFY_WITH_TIMEOUT(!popup->property("__popupVisible").toBool(), 20000);
        }
        QCOMPARE(world->log.calls(), calls);
        if (control == "updateClose") {
            QVERIFY(!findItem(frame, "updateRow")->isVisible());
            QCOMPARE(tavritest::focusedControl(window), findItem(frame, "findChannelsButton"));
        }
    }

    // In each list that Tab reaches, the arrows walk its rows on show and
    // stop at its ends; the row the keys act on is framed, and kept while
    // the keyboard is elsewhere; Enter does what a click on that row does.
    void arrowsWalkEachListAndEnterActsAsAClick_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("contact") << "contactsTile" << QStringList{"Work ( 1 / 2 )", "Ann", "Bob", "Cid"} << 2
                                 << QStringList{"mainApp.trackEvent|MainFrame|ContactListEntryOuterClick"};
        const QStringList recents{"Den", "Ann", "Bob", "Lobby"};
        QTest::newRow("recent entry")
            << "recentTile" << recents << 3
            << QStringList{"mainApp.trackEvent|MainFrame|RecentChannelJoin|channelURI:sip:confctl-l@x",
                           "Lobby.requestJoinConversation"};
        QTest::newRow("recent participant")
            << "recentTile" << recents << 2
            << QStringList{"mainApp.requestConversation|r1|u-bob",
                           "mainApp.trackEvent|MainFrame|RecentParticipantClick|remoteUser:u-bob|remoteRealm:r1"};
        // The notifications come before the pane, whichever is on show.
        QTest::newRow("notification")
            << "" << QStringList{"Bob added you", "Join Lobby"} << 1
            << QStringList{"Lobby.requestJoinConversation",
                           "mainApp.trackEvent|Notifications|JoinChannel|channel:sip:confctl-l@x|nid:4",
                           "localUser.requestMarkNotification|4|2|true"};
    }
    void arrowsWalkEachListAndEnterActsAsAClick()
    {
        QFETCH(QString, tile);
        QFETCH(QStringList, rows);
        QFETCH(int, chosen);
        QFETCH(QStringList, calls);
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        FakeConversation den(&world->log, "sip:confctl-d@x", "Den");
        FakeCountedList people({"displayName", "realmID", "userUUID"});
        if (tile == "contactsTile") {
            showContacts({"Ann", "Bob"}, {"Cid"});
        } else if (tile == "recentTile") {
            people.append({{"displayName", "Ann"}, {"realmID", "r1"}, {"userUUID", "u-ann"}});
            people.append({{"displayName", "Bob"}, {"realmID", "r1"}, {"userUUID", "u-bob"}});
            world->recentConversations.append({{"displayName", "Den"},
                                               {"conversationRef", QVariant::fromValue<QObject *>(&den)},
                                               {"participants", QVariant::fromValue<QObject *>(&people)}});
            world->recentConversations.append({{"displayName", "Lobby"},
                                               {"canRejoin", true},
                                               {"conversationRef", QVariant::fromValue<QObject *>(&lobby)}});
            showPane("recentTile");
            QTRY_VERIFY(findItem(frame, "recentCaret"));
            QVERIFY(clickItem(findItem(frame, "recentCaret")));
            QTRY_VERIFY(findItem(frame, "recentParticipant"));
        } else {
            notificationRows({{{"notificationType", int(Notification::NotificationTypeFriended)},
                               {"notificationUID", "3"},
                               {"senderURI", "sip:u-bob@x"},
                               {"defaultMessage", "Bob added you"}},
                              {{"notificationType", int(Notification::NotificationTypeChannelInvite)},
                               {"notificationUID", "4"},
                               {"channelURI", "sip:confctl-l@x"},
                               {"channelRef", QVariant::fromValue<QObject *>(&lobby)},
                               {"defaultMessage", "Join Lobby"}}});
        }
        QQuickWindow *window = keyboardInStatusField();
        QVERIFY(window);
        auto press = [&](Qt::Key key) {
            QTest::keyClick(window, key);
            return rowText(window->activeFocusItem());
        };

        // Past the controls before it, the list's first row.
        QVERIFY(tabToList(window));
        QCOMPARE(rowText(window->activeFocusItem()), rows.first());
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(press(Qt::Key_Down), rows.at(i));
        QCOMPARE(press(Qt::Key_Down), rows.last());
        for (int i = rows.size() - 2; i >= 0; --i)
            QCOMPARE(press(Qt::Key_Up), rows.at(i));
        QCOMPARE(press(Qt::Key_Up), rows.first());
        for (int i = 1; i <= chosen; ++i)
            QCOMPARE(press(Qt::Key_Down), rows.at(i));

        QQuickItem *row = window->activeFocusItem();
        QVERIFY(findItem(row, "keyFocusFrame")->isVisible());
        QTest::keyClick(window, Qt::Key_Backtab);
        QVERIFY(window->activeFocusItem() != row);
        QVERIFY(!findItem(row, "keyFocusFrame")->isVisible());
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), row);

        world->log.clear();
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(world->log.calls(), calls);
        if (tile == "contactsTile") {
            // Bob's menu, as a click on his row opens it.
            QObject *menu = findNamed(frame, "friendMenu");
            QCOMPARE(menu->property("friendUri").toString(), QString("sip:u-bob@x"));
            QMetaObject::invokeMethod(menu, "__dismissMenu");
        }
        world->recentConversations.clear();
        notificationRows({});
    }

    // Enter on a group's title folds the group as a click does; the arrows
    // then pass over its hidden contacts.
    void enterOnAGroupTitleFoldsTheGroup()
    {
        showContacts({"Ann", "Bob"}, {"Cid"});
        QQuickWindow *window = keyboardInStatusField();
        QVERIFY(window);
        QVERIFY(tabToList(window));
        QCOMPARE(rowText(window->activeFocusItem()), QString("Work ( 1 / 2 )"));
        QQuickItem *ann = findItem(frame, "contactRow");
        QCOMPARE(rowText(ann), QString("Ann"));

        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!ann->isVisible());
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(rowText(window->activeFocusItem()), QString("Cid"));
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(rowText(window->activeFocusItem()), QString("Work ( 1 / 2 )"));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(ann->isVisible());
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(window->activeFocusItem(), ann);
        QVERIFY(world->log.calls().isEmpty());
    }

    // Walked past the rows on show, the list scrolls to keep the keys' row
    // in view, down and back up.
    void theListFollowsTheKeysRow()
    {
        QStringList many;
        for (int i = 0; i < 12; ++i)
            many.append(QString("Contact %1").arg(i));
        showContacts(many, {"Cid"});
        auto *list = qobject_cast<QQuickItem *>(findNamed(frame, "contactGroupsList"));
        QVERIFY(list && list->height() < 13 * 46);
        QQuickWindow *window = keyboardInStatusField();
        QVERIFY(window);
        QVERIFY(tabToList(window));
        auto inView = [&] {
            QQuickItem *row = window->activeFocusItem();
            const qreal top = row->mapToItem(list, QPointF(0, 0)).y();
            return top >= 0 && top + row->height() <= list->height();
        };
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(window, Qt::Key_Down);
            QVERIFY(inView());
        }
        QCOMPARE(rowText(window->activeFocusItem()), QString("Cid"));
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(window, Qt::Key_Up);
            QVERIFY(inView());
        }
        QCOMPARE(rowText(window->activeFocusItem()), QString("Work ( 1 / 2 )"));
    }

    // The participants pop-up opens on the row's participants area only,
    // not anywhere on the row.
    void participantsPopUpOpensOnTheParticipantsArea()
    {
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        FakeParticipantList participants({"displayName", "sipURI"});
        participants.append({{"displayName", "Bob"}, {"sipURI", "sip:u-bob@x"}});
        lobby.setParticipants(&participants);
        world->permanentConversations.append({{"displayName", "Lobby"},
                                              {"sipURI", "sip:confctl-l@x"},
                                              {"conversationRef", QVariant::fromValue<QObject *>(&lobby)}});
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findItem(frame, "channelRow")) != nullptr);
        QObject *popup = findNamed(frame, "participantsPopup");
        QVERIFY(popup);
        QObject *list = findNamed(frame, "channelsList");
        QQuickWindow *window = row->window();
        // Hover reaches a window on the screen only.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Elsewhere on the row, its name included: the row is current, the
        // pop-up stays hidden.
        for (const QPoint &at : {row->mapToScene(QPointF(2, row->height() / 2)).toPoint(),
                                 findItem(row, "channelName")->mapToScene(QPointF(2, 2)).toPoint()}) {
            QTest::mouseMove(window, at);
            QTRY_COMPARE(list->property("currentIndex").toInt(), 0);
            QVERIFY(!popup->property("visible").toBool());
        }
        // On the participants area: it shows, below the row.
        QQuickItem *area = findItem(row, "participantsArea");
        QVERIFY(area && area->isVisible());
        QTest::mouseMove(window, area->mapToScene(QPointF(2, area->height() / 2)).toPoint());
        QTRY_VERIFY(popup->property("visible").toBool());
        QCOMPARE(popup->property("rows").toInt(), 1);
        QVERIFY(popup->property("y").toInt() > window->y() + row->mapToScene(QPointF(0, 0)).y());
        QMetaObject::invokeMethod(popup, "hide");
        QTest::mouseMove(window, QPoint(0, 0));
    }

    // The pointer over a channel row lights it and shows its toolbar; moved
    // away, both go. The toolbar's star marks the channel once, and does not
    // join it.
    void channelRowHoverShowsItsToolbar()
    {
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        world->permanentConversations.append({{"displayName", "Lobby"},
                                              {"sipURI", "sip:confctl-l@x"},
                                              {"conversationRef", QVariant::fromValue<QObject *>(&lobby)}});
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findItem(frame, "channelRow")) != nullptr);
        QQuickItem *toolbar = findItem(row, "channelToolbar");
        QQuickItem *highlight = findItem(row, "channelHover");
        QVERIFY(toolbar && highlight);
        QQuickWindow *window = row->window();
        // Hover reaches a window on the screen only.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!toolbar->isVisible());
        QVERIFY(!highlight->isVisible());

        const QPoint onName = findItem(row, "channelName")->mapToScene(QPointF(2, 2)).toPoint();
        const QPoint below = row->mapToScene(QPointF(row->width() / 2, row->height() + 40)).toPoint();
        QTest::mouseMove(window, onName);
        QTRY_VERIFY(toolbar->isVisible());
        QVERIFY(highlight->isVisible());
        QTest::mouseMove(window, below);
        QTRY_VERIFY(!toolbar->isVisible());
        QVERIFY(!highlight->isVisible());

        QTest::mouseMove(window, onName);
        QTRY_VERIFY(toolbar->isVisible());
        QQuickItem *star = findItem(row, "channelFavorite");
        const QPoint onStar = star->mapToScene(QPointF(star->width() / 2, star->height() / 2)).toPoint();
        QTest::mouseMove(window, onStar);
        QVERIFY(toolbar->isVisible());
        world->log.clear();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onStar);
        QCOMPARE(world->log.calls(), QStringList{"Lobby.isFavorite|true"});
        // Still under the pointer, the toolbar stays for a second click.
        QVERIFY(toolbar->isVisible());
        QTest::mouseMove(window, below);
        QTRY_VERIFY(!toolbar->isVisible());
    }

    void addGroupWindowCreatesATrimmedGroup()
    {
        showPane("contactsTile");
        QVERIFY(clickItem(findItem(frame, "addGroupButton")));
        QObject *window = findNamed(frame, "addContactGroup");
        QVERIFY(window);
        QTRY_VERIFY(window->property("visible").toBool());
        QQuickItem *field = findItem(window, "groupNameField");
        QQuickItem *add = findItem(window, "addGroupConfirm");
        QVERIFY(field && add);
        QVERIFY(!add->isEnabled());
        field->setProperty("text", "   ");
        QVERIFY(!add->isEnabled());
        field->setProperty("text", QString(80, 'x'));
        QCOMPARE(field->property("text").toString(), QString(50, 'x'));
        field->setProperty("text", "  Raid team ");
        QVERIFY(add->isEnabled());
        QVERIFY(clickItem(add));
        QCOMPARE(world->log.calls(), (QStringList{"mainApp.trackEvent|MainFrame|ShowAddGroupClick",
                                                  "realm.requestCreateContactGroup|Raid team"}));
        QVERIFY(!window->property("visible").toBool());

        // Shown again it starts empty; Cancel closes without a request.
        world->log.clear();
        QVERIFY(clickItem(findItem(frame, "addGroupButton")));
        QTRY_VERIFY(window->property("visible").toBool());
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(clickItem(findItem(window, "addGroupCancel")));
        QVERIFY(!window->property("visible").toBool());
        QCOMPARE(world->log.calls(), QStringList{"mainApp.trackEvent|MainFrame|ShowAddGroupClick"});
    }

    void updateRowShowsUntilClosed()
    {
        QQuickItem *row = findItem(frame, "updateRow");
        QVERIFY(!row->isVisible());
        QVERIFY(findItem(frame, "noNotifications")->isVisible());
        const qreal areaHeight = findItem(frame, "notificationsArea")->height();
        world->mainApp.announceUpdate("2.0", "New", "https://example.org/update");
        QVERIFY(row->isVisible());
        QCOMPARE(findItem(frame, "notificationsArea")->height(), areaHeight + 20);
        QVERIFY(!findItem(frame, "noNotifications")->isVisible());

        QVERIFY(clickItem(findItem(frame, "updateLink")));
        QCOMPARE(urls.opened, QStringList{"https://example.org/update"});
        QCOMPARE(world->log.calls(),
                 QStringList{"mainApp.trackEvent|Notifications|UpdateLinkClick|link:https://example.org/update"});

        world->log.clear();
        QVERIFY(clickItem(findItem(frame, "updateClose")));
        QCOMPARE(world->log.calls(),
                 QStringList{"mainApp.trackEvent|Notifications|UpdateCloseClick|link:https://example.org/update"});
        QVERIFY(!row->isVisible());
        world->mainApp.announceUpdate("2.1", "Newer", "https://example.org/update2");
        QVERIFY(!row->isVisible());
        // The user's own check that finds it shows it again.
        emit world->mainApp.updateCheckFoundUpdate();
        QVERIFY(row->isVisible());
    }

    void updateCheckResultShowsInTheTitleForTwoSeconds_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title");
        QTest::newRow("up to date") << QByteArray("noUpdateAvailable()") << "Tavri is up to date";
        QTest::newRow("update found") << QByteArray("updateCheckFoundUpdate()") << "Update available";
        QTest::newRow("failed") << QByteArray("updateCheckFailed()") << "Could not check for updates";
    }
    void updateCheckResultShowsInTheTitleForTwoSeconds()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        const int signal = world->mainApp.metaObject()->indexOfSignal(answer.constData());
        QVERIFY(signal >= 0);
        QVERIFY(world->mainApp.metaObject()->method(signal).invoke(&world->mainApp, Qt::DirectConnection));
        QCOMPARE(frame->property("title").toString(), title);
        QVERIFY(findNamed(frame, "upToDateTimer")->property("running").toBool());
        QCOMPARE(findNamed(frame, "upToDateTimer")->property("interval").toInt(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(frame->property("title").toString(), QString(), 10000);
    }

    void languageChangeRetranslatesTexts()
    {
        QObject *channels = pane("channelsPane");
        QCOMPARE(channels->property("title").toString(), QString("Channels"));
        world->mainApp.changeLanguage(QStringLiteral("\u00bb"));
        QCOMPARE(channels->property("title").toString(), QString("\u00bbChannels"));
        QCOMPARE(findNamed(frame, "noChannels")->property("text").toString(),
                 QString("\u00bbClick on the add channel icon to create a root channel"));
    }

    void headerActions()
    {
        QVERIFY(clickItem(findItem(frame, "avatar")));
        QVERIFY(clickItem(findItem(frame, "reportButton")));
        QVERIFY(clickItem(findItem(frame, "reportButton"), Qt::LeftButton, Qt::ControlModifier));
        QVERIFY(clickItem(findItem(frame, "findChannelsButton")));
        QVERIFY(clickItem(findItem(frame, "findChannelsButton"), Qt::LeftButton, Qt::AltModifier));
        QCOMPARE(world->log.calls(),
                 (QStringList{"mainApp.showGeneralSettings|2", "mainApp.trackEvent|MainFrame|avatarClick",
                              "mainApp.showReportIssue", "mainApp.showHiddenWindow", "findChannels.showChannelSearch",
                              "mainApp.trackEvent|MainFrame|FindMoreFavoriteChannels", "mainApp.showPostCallSurvey"}));

        world->log.clear();
        QQuickItem *field = findItem(frame, "presenceMessageField");
        field->setProperty("text", "Busy coding");
        field->forceActiveFocus();
        QTest::keyClick(world->view, Qt::Key_Return);
        QCOMPARE(world->log.calls(), (QStringList{"localUser.setPresenceMessage|5|Busy coding",
                                                  "mainApp.trackEvent|LocalUserHeader|ChangePresenceMessage|i:5"}));
        QVERIFY(!field->hasActiveFocus());
    }

    // The header's own dot shows the state the user's peers see: choosing
    // "APPEAR OFFLINE" in the frame's presence menu shows the offline dot.
    void ownDotShowsWhatPeersSee_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("dot");
        QTest::newRow("appear offline") << "presenceOffline"
                                        << "qrc:/textures/user_offline_9px-01.png";
        QTest::newRow("away") << "presenceAway"
                              << "qrc:/textures/user_away_9px-01.png";
        QTest::newRow("online") << "presenceOnline"
                                << "qrc:/textures/user_online_9px-01.png";
    }
    void ownDotShowsWhatPeersSee()
    {
        QFETCH(QString, entry);
        QFETCH(QString, dot);
        // Starts from a state other than the one chosen.
        world->localUser.setPresenceState(entry == "presenceOnline" ? 1 : 5);
        QVERIFY(clickItem(findItem(frame, "nameArea")));
        QObject *item = findNamed(findNamed(frame, "presenceMenu"), entry);
        QVERIFY(item);
        QVERIFY(QMetaObject::invokeMethod(item, "trigger"));
        QCOMPARE(findItem(frame, "presenceDot")->property("source").toUrl(), QUrl(dot));
    }

    // The channel "Lobby" in the channel list, with Ann in it.
    void listLobbyWithAnn(FakeParticipantList &people, FakeConversation &lobby)
    {
        people.append({{"displayName", "Ann"},
                       {"isMuted", false},
                       {"isSpeaking", false},
                       {"participantIdentityRef", QVariant::fromValue<QObject *>(nullptr)},
                       {"profileImageURI", ""}});
        lobby.setParticipants(&people);
        world->permanentConversations.append({{"displayName", "Lobby"},
                                              {"sipURI", "sip:confctl-l@x"},
                                              {"conversationRef", QVariant::fromValue<QObject *>(&lobby)}});
    }

    void participantsPopUpGivesWayToAMenu()
    {
        FakeParticipantList people(
            {"displayName", "isMuted", "isSpeaking", "participantIdentityRef", "profileImageURI"});
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        listLobbyWithAnn(people, lobby);
        world->view->show();
        QVERIFY(QTest::qWaitForWindowExposed(world->view));
        QList<QObject *> rows;
        QTRY_VERIFY((rows.clear(), collectNamed(frame, "channelRow", &rows), rows.size() == 1));
        auto *row = qobject_cast<QQuickItem *>(rows.first());
        QWindow *popup = qobject_cast<QWindow *>(findNamed(frame, "participantsPopup"));
        QVERIFY(popup);
        QQuickItem *area = findItem(row, "participantsArea");
        QVERIFY(area && area->isVisible());
        const QPoint centre = area->mapToScene(QPointF(2, area->height() / 2)).toPoint();

        // The pointer over the row's participants shows who is in the channel.
        QTest::mouseMove(world->view, QPoint(1, 1));
        QTest::mouseMove(world->view, centre);
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 20000);

        // The row's menu takes its place, and the pointer moving on the row
        // while the menu is open brings no pop-up over it.
        QObject *menu = findNamed(frame, "channelMenu");
        QVERIFY(clickItem(row, Qt::RightButton));
        QTRY_VERIFY_WITH_TIMEOUT(menu->property("__popupVisible").toBool(), 20000);
        QVERIFY(!popup->isVisible());
        QTest::mouseMove(world->view, centre + QPoint(5, 0));
        QVERIFY(!popup->isVisible());
        QMetaObject::invokeMethod(menu, "__dismissMenu");
        QTRY_VERIFY_WITH_TIMEOUT(!menu->property("__popupVisible").toBool(), 20000);
        QVERIFY(!popup->isVisible());
        world->permanentConversations.clear();
        world->view->hide();
    }

    // The pop-up goes once the pointer leaves the participants area for the
    // rest of the row, and when another window comes up over the frame.
    void participantsPopUpGoesWithThePointerAndTheFrame()
    {
        FakeParticipantList people(
            {"displayName", "isMuted", "isSpeaking", "participantIdentityRef", "profileImageURI"});
        FakeConversation lobby(&world->log, "sip:confctl-l@x", "Lobby");
        listLobbyWithAnn(people, lobby);
        world->view->show();
        world->view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(world->view));
        QList<QObject *> rows;
        QTRY_VERIFY((rows.clear(), collectNamed(frame, "channelRow", &rows), rows.size() == 1));
        auto *row = qobject_cast<QQuickItem *>(rows.first());
        QWindow *popup = qobject_cast<QWindow *>(findNamed(frame, "participantsPopup"));
        QQuickItem *area = findItem(row, "participantsArea");
        QVERIFY(popup && area && area->isVisible());
        const QPoint onArea = area->mapToScene(QPointF(2, area->height() / 2)).toPoint();
        const QPoint onName = findItem(row, "channelName")->mapToScene(QPointF(2, 2)).toPoint();

        QTest::mouseMove(world->view, QPoint(1, 1));
        QTest::mouseMove(world->view, onArea);
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 20000);
        // Still on the row, off its participants.
        QTest::mouseMove(world->view, onName);
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 20000);

        // Back on the participants, then a window (channel settings, an
        // invitation) comes up: the pop-up does not stay on top of it.
        QTest::mouseMove(world->view, onArea);
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 20000);
        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 20000);
        other.hide();
        world->permanentConversations.clear();
        world->view->hide();
    }

    void closeButtonHidesToTheTrayElseMinimises_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("tray") << true << "Click to minimize to system tray";
        QTest::newRow("no tray") << false << "Click to minimize to taskbar";
    }
    void closeButtonHidesToTheTrayElseMinimises()
    {
        QFETCH(bool, tray);
        QFETCH(QString, toolTip);
        world->mainApp.m_trayIconShown = tray;
        emit world->mainApp.trayIconShownChanged();
        world->view->show();
        QVERIFY(QTest::qWaitForWindowExposed(world->view));
        QQuickItem *close = findItem(frame, "closeButton");
        QCOMPARE(close->property("toolTip").toString(), toolTip);

        QVERIFY(clickItem(close));
        if (tray) {
            QTRY_VERIFY_WITH_TIMEOUT(!world->view->isVisible(), 20000);
        } else {
            // Still a window the user can bring back from the taskbar.
            QTRY_COMPARE_WITH_TIMEOUT(world->view->windowState(), Qt::WindowMinimized, 20000);
            QVERIFY(world->view->isVisible());
        }
        world->view->showNormal();
        world->mainApp.m_trayIconShown = true;
        emit world->mainApp.trayIconShownChanged();
    }
};

TAVRI_TEST_MAIN(MainFrameTest)
#include "moc_mainframefakes.cpp"
#include "moc_mainframefixture.cpp"
#include "tst_mainframe.moc"
