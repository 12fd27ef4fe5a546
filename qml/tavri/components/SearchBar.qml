// The search row of a find window or pane: the field for the term and, at
// its right, the Find button ("Find More" while the results go on). The field
// takes the width the button leaves. Buttons given as children of the bar
// stand in the button's place (anchors.fill: parent), above it; a pane that
// shows one of them hides Find with findShown.
// Context properties: mainApp.

import QtQuick 2.15
import "../controls"

Row {
    id: bar

    property alias text: searchField.text
    // The field itself, for its trimmed text and the keyboard focus.
    readonly property alias field: searchField
    readonly property alias findButton: button
    // Find can be pressed (Enter in the field is the caller's to handle).
    property bool canSearch: false
    // Find says "Find More" rather than "Find".
    property bool offersMore: false
    property alias findShown: button.visible
    // The width of the button's place: Find's own, 80 at the least.
    property alias buttonsWidth: buttons.width
    default property alias buttonData: buttons.data

    // Enter in the field.
    signal accepted()
    signal findClicked()

    width: parent.width
    spacing: 6

    DTextField {
        id: searchField
        objectName: "searchField"
        width: parent.width - buttons.width - parent.spacing
        height: 26
        placeholderText: mainApp.languageUpdatedString + qsTr("Type search criteria here")
        onAccepted: bar.accepted()
    }
    Item {
        id: buttons
        width: Math.max(button.implicitWidth, 80)
        height: 26

        DButton {
            id: button
            objectName: "findButton"
            anchors.fill: parent
            isDefault: true
            enabled: bar.canSearch
            text: bar.offersMore ? mainApp.languageUpdatedString + qsTr("Find More")
                                 : mainApp.languageUpdatedString + qsTr("Find")
            toolTip: mainApp.languageUpdatedString + qsTr("Click here to execute search")
            onClicked: bar.findClicked()
        }
    }
}
