// A menu entry; with `presenceState` set (a RealmUser state) the dot of that
// presence stands before the text.

import QtQuick 2.15
import QtQuick.Controls 1.4
import "../components"

MenuItem {
    property int presenceState: -1
    iconSource: presenceState < 0 ? "" : PresenceLook.texture(presenceState)
}
