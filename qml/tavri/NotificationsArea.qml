// The notifications of the main frame's header: the update row and the list
// of the local user's notifications with their menu. Tab reaches the update
// row's link and close icon (Enter, Return or Space press them as a click
// does) and the list.
// Context properties: mainApp, localUser, storageManager,
// localUserNotifications, styleManager.
import QtQuick 2.15
import Settings 1.0
import Notification 1.0
import "controls"
import "components"
import "components/keyrows.js" as KeyRows
import "menus"

Item {
    id: root

    readonly property bool expanded: true
    readonly property int notificationListViewHeight: {
        if (typeof storageManager === "undefined" || !storageManager)
            return 80
        var stored = Number(storageManager.getSettingsValue(Settings.SettingsKeyNotificationsPaneHeight))
        return isNaN(stored) || stored <= 0 ? 80 : stored
    }
    // Once closed, the update row stays hidden while this frame is loaded,
    // until the user's own update check finds the update again.
    property bool updateRowClosed: false
    Connections {
        target: mainApp
        function onUpdateCheckFoundUpdate() {
            root.updateRowClosed = false
        }
    }
    readonly property bool updateRowShown: !updateRowClosed
                                           && (mainApp.availableUpdateMessage !== ""
                                               || mainApp.availableUpdateVersion !== "")
    readonly property alias listView: list
    readonly property alias count: list.count

    // The friend request types. The notification model may name no separate
    // invitation type; then only "friended" counts.
    function isFriendType(type) {
        return type === Notification.NotificationTypeFriended
               || (Notification.NotificationTypeFriendInvite !== undefined
                   && type === Notification.NotificationTypeFriendInvite)
    }
    // The addresses a custom action opens: each "u" value, with "http://" put
    // in front when it names no scheme. Only web addresses are opened: the
    // action comes from the web service, and another scheme (file:, smb:, a
    // custom handler) would reach programs and files of this machine.
    function customActionUrls(action) {
        var urls = []
        var pieces = String(action).split(";")
        for (var i = 0; i < pieces.length; ++i) {
            var colon = pieces[i].indexOf(":", 1)
            if (colon < 0)
                continue
            var key = pieces[i].substring(0, colon)
            var value = pieces[i].substring(colon + 1)
            if (key !== "u" || value === "")
                continue
            if (!/^.{1,5}s?:\/\//.test(value))
                value = "http://" + value
            if (!/^https?:\/\//i.test(value)) {
                console.log("NotificationsArea: custom action address ignored, not a web address:", value)
                continue
            }
            urls.push(value)
        }
        return urls
    }
    // A left click on a row's text.
    function activate(row) {
        var uid = row.notificationUID
        // Before the sender's record arrives only its user id is known.
        var sender = row.senderURI || row.senderUID
        if (isFriendType(row.notificationType) && sender) {
            localUser.requestAddFriend(sender)
            mainApp.trackEvent("Notifications", "AddFriend",
                               ["remote:" + sender, "type:" + row.notificationType, "nid:" + uid])
        } else if (row.channelRef) {
            row.channelRef.requestJoinConversation()
            mainApp.trackEvent("Notifications", "JoinChannel", ["channel:" + row.channelRef.sipURI, "nid:" + uid])
        } else if (row.customAction) {
            var urls = customActionUrls(row.customAction)
            for (var i = 0; i < urls.length; ++i) {
                Qt.openUrlExternally(urls[i])
                mainApp.trackEvent("Notifications", "CustomAction", ["nuid:" + uid, "u:" + urls[i]])
            }
        }
        localUser.requestMarkNotification(uid, Notification.NotificationStateRead, true)
    }
    // A right click on a row's text, or its menu button.
    function openMenu(row, label) {
        notificationMenu.fill(row)
        notificationMenu.popup()
        localUser.requestMarkNotification(row.notificationUID, Notification.NotificationStateRead)
        mainApp.trackEvent("Notifications", label, ["nid:" + row.notificationUID])
    }
    function openUpdateLink(label) {
        Qt.openUrlExternally(mainApp.availableUpdateLink)
        mainApp.trackEvent("Notifications", label, ["link:" + mainApp.availableUpdateLink])
    }
    function closeUpdateRow() {
        root.updateRowClosed = true
        mainApp.trackEvent("Notifications", "UpdateCloseClick", ["link:" + mainApp.availableUpdateLink])
    }

    height: notificationListViewHeight + (updateRowShown ? 20 : 0)

    Image {
        anchors.fill: parent
        source: styleManager.notificationFrameBackgroundFill
        fillMode: Image.Stretch
    }

    NotificationContextMenu {
        id: notificationMenu
        objectName: "notificationMenu"
    }

    Item {
        id: updateRow
        objectName: "updateRow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.updateRowShown ? 20 : 0
        visible: root.updateRowShown

        Image {
            id: updateIcon
            objectName: "updateIcon"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: styleManager.updateAvailableIcon
            opacity: updateIconArea.containsMouse ? 1.0 : 0.7
            MouseArea {
                id: updateIconArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.openUpdateLink("UpdateImageClick")
            }
        }
        DLabel {
            objectName: "updateLink"
            anchors.left: updateIcon.right
            anchors.leftMargin: 6
            anchors.right: updateClose.left
            anchors.verticalCenter: parent.verticalCenter
            text: mainApp.languageUpdatedString + qsTr("Update is available!")
            color: styleManager.paneHeaderTextColor
            elide: Text.ElideRight
            activeFocusOnTab: true
            Keys.onPressed: {
                if (KeyRows.presses(event)) {
                    event.accepted = true
                    root.openUpdateLink("UpdateLinkClick")
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.openUpdateLink("UpdateLinkClick")
            }
            KeyFocusFrame {
                anchors.margins: -2
                radius: 4
            }
        }
        Image {
            id: updateClose
            objectName: "updateClose"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            source: styleManager.paneCloseIcon
            opacity: updateCloseArea.containsMouse ? 1.0 : 0.7
            activeFocusOnTab: true
            // The row goes with the icon: the keyboard moves on first.
            Keys.onPressed: {
                if (KeyRows.presses(event)) {
                    event.accepted = true
                    var next = updateClose.nextItemInFocusChain(true)
                    root.closeUpdateRow()
                    if (next && next.visible)
                        next.forceActiveFocus()
                }
            }
            MouseArea {
                id: updateCloseArea
                anchors.fill: parent
                anchors.margins: -3
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.closeUpdateRow()
            }
            KeyFocusFrame {
                anchors.margins: -2
                radius: 4
            }
        }
    }

    ListView {
        id: list
        objectName: "notificationsList"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.top: updateRow.bottom
        anchors.bottom: parent.bottom
        topMargin: 4
        bottomMargin: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: localUserNotifications
        // Reached with Tab while it has rows: the arrows pick a row and
        // Enter acts on it as a left click on its text does. Emptied while
        // it has the keyboard, it keeps it until Tab moves on.
        activeFocusOnTab: count > 0 || activeFocus
        keyNavigationEnabled: true
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        Keys.onReturnPressed: chosen()
        Keys.onEnterPressed: chosen()
        function chosen() {
            if (currentItem)
                root.activate(currentItem.rowData)
        }

        delegate: Item {
            id: row

            // The row's roles, as the menu and the click handler read them.
            readonly property var rowData: ({
                notificationType: model.notificationType,
                notificationUID: model.notificationUID,
                senderURI: model.senderURI,
                senderUID: model.senderUID,
                channelURI: model.channelURI,
                senderRef: model.senderRef,
                channelRef: model.channelRef,
                customAction: model.customAction
            })
            readonly property bool clickable: root.isFriendType(model.notificationType) || !!model.channelRef
                                              || !!model.channelURI

            objectName: "notificationRow"
            width: list.width - 6
            height: Math.max(messageText.implicitHeight, 18) + 2

            KeyFocusFrame {}

            DLabel {
                id: timeLabel
                anchors.left: parent.left
                anchors.top: parent.top
                width: 52
                text: model.sentAt ? Qt.formatDateTime(model.sentAt, "MM/dd hh:mm") : ""
                font.letterSpacing: -0.5
                font.pointSize: styleManager.timestampFontSize
                color: "#cccccc"
            }
            DLabel {
                id: messageText
                objectName: "notificationText"
                anchors.left: timeLabel.right
                anchors.leftMargin: 12
                anchors.right: menuButton.left
                anchors.rightMargin: 2
                anchors.top: parent.top
                // Names and texts of other users are in the sentence: shown as
                // plain text, so no markup of theirs is interpreted.
                text: model.defaultMessage !== undefined ? model.defaultMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.clickable && messageArea.containsMouse ? styleManager.menuItemHighlightColor : styleManager.paneHeaderTextColor
                font.underline: row.clickable && messageArea.containsMouse
                MouseArea {
                    id: messageArea
                    objectName: "notificationTextArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: {
                        if (mouse.button === Qt.RightButton)
                            root.openMenu(row.rowData, "openContextMenu")
                        else
                            root.activate(row.rowData)
                    }
                    DToolTip {
                        text: model.customMessage ? model.customMessage
                                                  : mainApp.languageUpdatedString + qsTr("Right click for options")
                    }
                }
            }
            DButtonContextMenu {
                id: menuButton
                objectName: "notificationMenuButton"
                anchors.right: parent.right
                anchors.top: parent.top
                width: 18
                height: 18
                onClicked: root.openMenu(row.rowData, "openContextMenuBtn")
            }
        }
    }
    ScrollIndicator {
        flickable: list
    }

    DLabel {
        objectName: "noNotifications"
        anchors.centerIn: parent
        visible: list.count === 0 && !root.updateRowShown
        text: mainApp.languageUpdatedString + qsTr("* No new notifications")
        color: styleManager.paneHeaderTextColor
    }
}
