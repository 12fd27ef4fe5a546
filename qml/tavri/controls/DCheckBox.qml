// A check box in the style's colours, with a tool tip.

import QtQuick 2.15
import QtQuick.Controls 1.4

CheckBox {
    id: box
    property string toolTip: ""
    property real fontSize: 0
    style: DCheckboxStyle {}
    DToolTip {
        text: box.toolTip
    }
}
