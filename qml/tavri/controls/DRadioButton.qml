// A radio button in the style's colours, with a tool tip.

import QtQuick 2.15
import QtQuick.Controls 1.4

RadioButton {
    id: radio
    property string toolTip: ""
    style: DRadioButtonStyle {}
    DToolTip {
        text: radio.toolTip
    }
}
