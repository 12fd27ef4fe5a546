// A clickable text in the style's link colour; emits clicked, and opens
// `url` in the browser when one is set. Tab reaches it; Enter, Return or
// Space press it as a click does, and it is framed while it has the
// keyboard.

import QtQuick 2.15
import QtQuick.Controls 1.4
import "../components"
import "../components/keyrows.js" as KeyRows

Label {
    id: link
    property string url: ""
    property string toolTip: ""
    property real fontSize: styleManager.smallFontSize
    signal clicked()

    function press() {
        link.clicked()
        if (link.url.length > 0)
            Qt.openUrlExternally(link.url)
    }

    color: linkArea.containsMouse ? styleManager.linkHoverColor : styleManager.linkBaseColor
    font.family: styleManager.condensedFont
    font.pointSize: fontSize
    font.underline: linkArea.containsMouse
    activeFocusOnTab: true
    Keys.onPressed: {
        if (KeyRows.presses(event)) {
            event.accepted = true
            link.press()
        }
    }

    MouseArea {
        id: linkArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.press()
        DToolTip {
            text: link.toolTip
        }
    }
    KeyFocusFrame {
        anchors.margins: -2
        radius: 4
    }
}
