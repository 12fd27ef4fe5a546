// A single-line input. effectiveText is the text without leading and
// trailing white space, kept up to date on every change. The placeholder
// stays shown (dimmed) while the field is empty, focused or not.

import QtQuick 2.15
import QtQuick.Controls 1.4

TextField {
    id: field
    property string effectiveText: text.trim()
    property string toolTip: ""
    style: DTextFieldStyle {}
    // No edit menu on a right click: the controls' own one fails in its
    // click handler with "mouse is not defined" on this Qt.
    menu: null
    DToolTip {
        text: field.toolTip
    }
}
