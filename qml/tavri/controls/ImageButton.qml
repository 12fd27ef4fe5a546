// A button of three pictures: normal, under the pointer and pressed. A
// window that puts it in its Tab chain (activeFocusOnTab) gets a button
// that Enter, Return or Space press as a click does, framed while it has the
// keyboard; the key's modifiers stand for the click's.

import QtQuick 2.15
import "../components"
import "../components/keyrows.js" as KeyRows

Item {
    id: button
    property url normalImage: ""
    property url hoverImage: normalImage
    property url pressedImage: hoverImage
    property string toolTip: ""
    property int fillMode: Image.PreserveAspectFit
    property alias hovered: area.containsMouse
    property alias pressed: area.pressed
    property int acceptedButtons: Qt.LeftButton
    signal clicked(var mouse)

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight
    opacity: enabled ? 1.0 : styleManager.disabledStyle.imageOpacity

    Keys.onPressed: {
        if (KeyRows.presses(event)) {
            event.accepted = true
            button.clicked({ button: Qt.LeftButton, modifiers: event.modifiers, x: width / 2, y: height / 2 })
        }
    }

    Image {
        id: image
        anchors.fill: parent
        fillMode: button.fillMode
        source: area.pressed ? button.pressedImage : area.containsMouse ? button.hoverImage : button.normalImage
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: button.acceptedButtons
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked(mouse)
        DToolTip {
            text: button.toolTip
        }
    }
    KeyFocusFrame {
        anchors.margins: -2
        radius: 4
    }
}
