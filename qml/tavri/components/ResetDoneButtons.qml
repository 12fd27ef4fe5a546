// The Reset and Done buttons at the bottom right of a settings page. The
// page says what each does: Reset puts its settings back, Done ends its
// work and hides its window.
// Context properties: mainApp.

import QtQuick 2.15
import "../controls"

Row {
    id: buttons

    property alias resetEnabled: resetButton.enabled
    // Reset is drawn as a default button, as Done is.
    property alias resetIsDefault: resetButton.isDefault
    property alias doneEnabled: doneButton.enabled

    signal resetClicked()
    signal doneClicked()

    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.rightMargin: 5
    anchors.bottomMargin: 17
    spacing: 13

    DButton {
        id: resetButton
        objectName: "resetButton"
        height: 20
        isDefault: true
        text: mainApp.languageUpdatedString + qsTr("Reset")
        onClicked: buttons.resetClicked()
    }
    DButton {
        id: doneButton
        objectName: "doneButton"
        height: 20
        isDefault: true
        text: mainApp.languageUpdatedString + qsTr("Done")
        onClicked: buttons.doneClicked()
    }
}
