// The frame around the row that the keyboard acts on, drawn over the row
// while it holds the active focus.
// Context properties: styleManager.

import QtQuick 2.15

Rectangle {
    objectName: "keyFocusFrame"
    anchors.fill: parent
    visible: parent.activeFocus
    color: "transparent"
    border.color: styleManager.menuItemHighlightColor
    z: 1
}
