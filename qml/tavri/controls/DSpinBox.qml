// A spin box in the style's input colours, with a tool tip.

import QtQuick 2.15
import QtQuick.Controls 1.4

SpinBox {
    id: spin
    property string toolTip: ""
    style: DSpinBoxStyle {}
    DToolTip {
        text: spin.toolTip
    }
}
