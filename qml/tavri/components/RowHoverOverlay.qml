// The style's highlight behind a list row under the pointer: its left cap
// (aspect kept) and its right piece stretched over the rest of the row.
// Context properties: styleManager.

import QtQuick 2.15

Item {
    anchors.fill: parent

    Image {
        id: leftCap
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        fillMode: Image.PreserveAspectFit
        source: styleManager.mainFrameItemSelectHoverlayLeft
    }
    Image {
        anchors.left: leftCap.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        fillMode: Image.Stretch
        source: styleManager.mainFrameItemSelectHoverlayRight
    }
}
