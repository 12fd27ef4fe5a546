// Invites people to Tavri (or to a channel) by e-mail: a list of addresses,
// an optional personal message, "Send" and "Cancel".
// Context properties: invitedChannel (the channel, or null for Tavri itself,
// set on every show), mainViewer (the window's view).

import QtQuick 2.15
import QtQuick.Layouts 1.1
import "controls"

DTitledWindowBasic {
    id: root
    title: root.view ? root.view.title : ""
    minimumWidth: 360
    minimumHeight: 260
    implicitWidth: 400
    implicitHeight: 292
    trackingCategory: "InviteFriendsViaEmail"

    readonly property var channel: typeof invitedChannel !== "undefined" ? invitedChannel : null
    // The addresses typed, split at commas, semicolons and white space:
    // those that look like an address (something@domain.tld) ...
    readonly property var addresses: sorted.valid
    // ... and the rest; nothing is sent while there is any of the rest.
    readonly property var badAddresses: sorted.invalid
    readonly property var sorted: sortAddresses(addressField.effectiveText)
    // The address refused at the last Send, shown until the text changes.
    property string refusedAddress: ""

    function sortAddresses(text) {
        var valid = []
        var invalid = []
        var parts = text.split(/[\s,;]+/)
        for (var i = 0; i < parts.length; ++i) {
            if (parts[i] === "")
                continue
            var list = /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(parts[i]) ? valid : invalid
            if (list.indexOf(parts[i]) < 0)
                list.push(parts[i])
        }
        return { valid: valid, invalid: invalid }
    }
    function addressList(text) {
        return sortAddresses(text).valid
    }

    function send() {
        if (root.badAddresses.length > 0) {
            // Sending the rest would drop what the person typed unnoticed.
            root.refusedAddress = root.badAddresses[0]
            addressField.forceActiveFocus()
            return
        }
        if (root.addresses.length === 0)
            return
        localUser.requestInviteUsersViaEmail(root.addresses, messageArea.text.trim(),
                                             root.channel ? root.channel.sipURI : "")
        mainApp.trackEvent("InviteFriendsViaEmail", "Send", ["count:" + root.addresses.length])
        reset()
        root.close("Send")
    }

    function reset() {
        addressField.text = ""
        messageArea.clear()
        refusedAddress = ""
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        DLabel {
            text: qsTr("E-mail addresses (separated by commas)")
        }
        DTextField {
            id: addressField
            objectName: "addressField"
            Layout.fillWidth: true
            maximumLength: 2000
            placeholderText: qsTr("friend@example.org, another@example.org")
            onAccepted: root.send()
            onTextChanged: root.refusedAddress = ""
        }
        DLabel {
            objectName: "addressError"
            Layout.fillWidth: true
            visible: root.refusedAddress !== ""
            color: "red"
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            text: qsTr("\"%1\" is not a valid e-mail address").arg(root.refusedAddress)
        }
        DLabel {
            text: qsTr("Personal message (optional)")
        }
        DTextArea {
            id: messageArea
            objectName: "messageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            maximumLength: 1000
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            DButton {
                objectName: "sendButton"
                text: qsTr("Send")
                enabled: root.addresses.length > 0 || root.badAddresses.length > 0
                onClicked: root.send()
            }
            DButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: {
                    root.reset()
                    root.close("Cancel")
                }
            }
        }
    }
}
