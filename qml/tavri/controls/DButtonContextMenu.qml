// An icon button that pops up its menu when clicked. Put in a Tab chain
// (activeFocusOnTab), Enter, Return or Space press it too, and it is framed
// while it has the keyboard.

import QtQuick 2.15
import "../components"
import "../components/keyrows.js" as KeyRows

Rectangle {
    id: button
    property url iconSource: styleManager.contextMenuButton
    property url hoverIconSource: styleManager.contextMenuButtonHovered
    property var menu: null
    property string toolTip: ""
    signal clicked()

    function press() {
        button.clicked()
        if (button.menu)
            button.menu.popup()
    }

    implicitWidth: 20
    implicitHeight: 20
    color: "transparent"

    Keys.onPressed: {
        if (KeyRows.presses(event)) {
            event.accepted = true
            button.press()
        }
    }

    ImageButton {
        anchors.fill: parent
        normalImage: button.iconSource
        hoverImage: button.hoverIconSource
        toolTip: button.toolTip
        onClicked: button.press()
    }
    KeyFocusFrame {
        anchors.margins: -2
        radius: 4
    }
}
