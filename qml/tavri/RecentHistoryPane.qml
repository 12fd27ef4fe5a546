// The Recent History pane of the main frame: the conversations the user took
// part in, newest first, each with its time span and, for group
// conversations, the people who were there.
// Context properties: mainApp, localUser, styleManager.
import QtQuick 2.15
import Conversation 1.0
import "controls"
import "components"
import "menus"

MainFramePane {
    id: root

    readonly property var recents: localUser.recentConversations
    readonly property alias listView: list

    function entryClicked(conversation, sipURI) {
        if (!conversation)
            return
        if (conversation.joinState === Conversation.NotJoined) {
            mainApp.trackEvent("MainFrame", "RecentChannelJoin", ["channelURI:" + sipURI])
            conversation.requestJoinConversation()
        } else {
            mainApp.trackEvent("MainFrame", "RecentChannelRejoin",
                               ["channelURI:" + sipURI, "s:" + conversation.joinState])
        }
    }
    // A participant row's click: a private chat with that person.
    function participantClicked(realmID, userUUID) {
        mainApp.requestConversation(realmID, userUUID)
        mainApp.trackEvent("MainFrame", "RecentParticipantClick", ["remoteUser:" + userUUID, "remoteRealm:" + realmID])
    }
    function timeSpan(joinedAt, leftAt) {
        var text = joinedAt ? Qt.formatDateTime(joinedAt, "MM/dd hh:mm a") : ""
        return text + " ... " + (leftAt ? Qt.formatDateTime(leftAt, "hh:mm a") : "")
    }

    title: mainApp.languageUpdatedString + qsTr("Recent Conversations")
    onTitleClicked: mainApp.trackEvent("MainFrame", "RecentsHeaderClick", [])

    tools: [
        ImageButton {
            objectName: "clearRecentButton"
            width: 20
            height: 20
            activeFocusOnTab: true
            normalImage: styleManager.clearAllIcon
            hoverImage: styleManager.clearAllIconHovered
            toolTip: mainApp.languageUpdatedString + qsTr("Clear recent activity")
            onClicked: {
                mainApp.trackEvent("MainFrame", "ClearAllRecentActivity", ["count:" + list.count])
                root.recents.removeAll()
            }
        }
    ]

    RecentActivityEntryContextMenu {
        id: entryMenu
        objectName: "recentEntryMenu"
    }

    // The keys walk the entries and the participants on show; Enter acts
    // on a row as a left click does.
    KeyWalkedList {
        id: list
        objectName: "recentList"
        anchors.fill: parent
        anchors.topMargin: 8
        model: root.recents

        delegate: FocusScope {
            id: entry

            property bool expanded: false
            readonly property var conversation: model.conversationRef
            readonly property string sipURI: conversation ? conversation.sipURI : ""
            readonly property var participants: model.participants
            readonly property int participantCount: participants && participants.visibleCount !== undefined
                                                    ? participants.visibleCount : 0
            readonly property bool isPersonalChat: !!model.isPersonalChat
            readonly property bool canExpand: !isPersonalChat && participantCount > 0

            // The entry's rows on show, for the keys.
            function keyRows() {
                var rows = [entryRow]
                for (var i = 0; i < participantRows.count; ++i) {
                    var row = participantRows.itemAt(i)
                    if (row)
                        rows.push(row)
                }
                return rows
            }

            objectName: "recentEntry"
            width: list.width
            height: entryColumn.height

            Column {
                id: entryColumn
                width: parent.width

                Item {
                    id: entryRow
                    objectName: "recentEntryRow"

                    readonly property string sipURI: entry.sipURI
                    function choose() {
                        root.entryClicked(entry.conversation, entry.sipURI)
                    }

                    width: parent.width
                    height: 46

                    KeyFocusFrame {}

                    RowHoverOverlay {
                        visible: entryArea.containsMouse
                    }
                    MouseArea {
                        id: entryArea
                        objectName: "recentEntryArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: {
                            if (mouse.button === Qt.RightButton) {
                                entryMenu.itemData = {
                                    conversationRef: model.conversationRef,
                                    conversationUUID: model.conversationUUID,
                                    displayName: model.displayName,
                                    joinedAt: model.joinedAt,
                                    logfile: model.logfile
                                }
                                entryMenu.popup()
                                mainApp.trackEvent("MainFrame", "RecentActivityContextMenuOpen", [])
                            } else {
                                entryRow.choose()
                            }
                        }
                    }
                    Image {
                        id: caret
                        objectName: "recentCaret"
                        anchors.left: parent.left
                        anchors.leftMargin: 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        visible: entry.canExpand
                        source: entry.expanded ? styleManager.channelExpandedIcon : styleManager.channelCollapsedIcon
                        MouseArea {
                            id: caretArea
                            anchors.fill: parent
                            anchors.margins: -3
                            hoverEnabled: true
                            onClicked: entry.expanded = !entry.expanded
                            DToolTip {
                                text: entry.expanded ? mainApp.languageUpdatedString + qsTr("Click to hide participants")
                                                     : mainApp.languageUpdatedString + qsTr("Click to show participants")
                            }
                        }
                    }
                    DAvatarImage {
                        id: entryAvatar
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        size: 42
                        showHover: false
                        source: model.profileImageURI !== undefined ? model.profileImageURI : ""
                    }
                    Column {
                        anchors.left: entryAvatar.right
                        anchors.leftMargin: 8
                        anchors.right: rejoin.visible ? rejoin.left : parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter

                        DLabel {
                            objectName: "recentName"
                            width: parent.width
                            text: model.displayName !== undefined ? model.displayName : ""
                            textFormat: Text.PlainText
                            elide: model.isPersonalChat ? Text.ElideLeft : Text.ElideMiddle
                        }
                        DLabel {
                            width: parent.width
                            text: root.timeSpan(model.joinedAt, model.leftAt)
                            fontSize: styleManager.tinyFontSize
                        }
                    }
                    ImageButton {
                        id: rejoin
                        objectName: "rejoinButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        visible: !!model.canRejoin
                        normalImage: styleManager.startConversationIcon
                        hoverImage: styleManager.startConversationIconHovered
                        toolTip: mainApp.languageUpdatedString + qsTr("Rejoin conversation")
                        onClicked: entryRow.choose()
                    }
                }

                Repeater {
                    id: participantRows
                    model: entry.expanded && !entry.isPersonalChat ? entry.participants : null

                    delegate: Item {
                        id: participantRow

                        function choose() {
                            root.participantClicked(model.realmID, model.userUUID)
                        }

                        objectName: "recentParticipant"
                        width: entry.width
                        height: 24

                        KeyFocusFrame {}
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: participantRow.choose()
                        }
                        DAvatarImage {
                            id: participantAvatar
                            x: 62
                            anchors.verticalCenter: parent.verticalCenter
                            size: participantRow.height - 3
                            radius: 6
                            source: model.profileImageURI !== undefined ? model.profileImageURI : ""
                            name: model.displayName !== undefined ? model.displayName : ""
                            onClicked: mainApp.showRealmUserProfile(model.realmID, model.userUUID)
                        }
                        DLabel {
                            objectName: "participantName"
                            anchors.left: participantAvatar.right
                            anchors.leftMargin: 6
                            anchors.right: chatIcon.left
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            text: model.displayName !== undefined ? model.displayName : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        // Starts the private chat, as a click on the row does.
                        ImageButton {
                            id: chatIcon
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            normalImage: styleManager.startConversationIcon
                            hoverImage: styleManager.startConversationIconHovered
                            toolTip: mainApp.languageUpdatedString + qsTr("Start private chat")
                            onClicked: participantRow.choose()
                        }
                    }
                }
            }
        }
    }
    ScrollIndicator {
        flickable: list
    }
}
