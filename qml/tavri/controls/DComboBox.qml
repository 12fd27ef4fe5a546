// A combo box on the Quick Controls type, in the style's drop-down colours.

import QtQuick 2.15
import QtQuick.Controls 1.4

ComboBox {
    id: combo
    property string toolTip: ""
    style: DComboBoxStyle {}
    DToolTip {
        text: combo.toolTip
    }
}
