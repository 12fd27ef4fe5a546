// A presence bubble: a small dot in the colour of a presence state
// (RealmUser's; see PresenceLook), the offline colour when no state is given.

import QtQuick 2.15
import "../controls"

Rectangle {
    id: bubble
    property int presenceState: -1
    width: 9
    height: 9
    radius: width / 2
    color: PresenceLook.color(presenceState, styleManager)
    border.color: Qt.darker(color, 1.6)
    border.width: 1
}
