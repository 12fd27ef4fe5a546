// A drawn drop-down chooser. `index` (0 at creation) is the selected row;
// the shown text follows it and the model (the role `textRole`, or the
// row's own text for plain lists). Choosing a row with the pointer or the
// keys sets `index` and emits activated; so does setting `index` from code,
// which behaves exactly like a user's choice. Typing a row's first letters
// chooses it. Escape with the list open
// closes only the list; so does a click outside the list, which has no
// other effect.

import QtQuick 2.15
import QtQuick.Window 2.2

FocusScope {
    id: combo
    property var model: []
    property string textRole: ""
    property int index: 0
    property int textAlign: Text.AlignLeft
    property color textColor: styleManager.dropdownTextColor
    property string toolTip: ""
    property int rowHeight: 20
    property int maximumRows: 8
    readonly property string currentText: list.currentItem ? list.currentItem.itemText : ""
    readonly property int count: list.count
    readonly property bool popupVisible: popup.visible
    signal activated(int index)

    implicitWidth: 160
    implicitHeight: 22
    activeFocusOnTab: true

    function openPopup() {
        if (combo.enabled && list.count > 0) {
            // Lift the list onto the window's content so that it draws
            // over whatever follows the box.
            var top = combo.Window.contentItem
            if (top) {
                var at = combo.mapToItem(top, 0, combo.height)
                shield.parent = top
                popup.parent = top
                popup.x = at.x
                // Opens upwards when the window has no room below the box.
                var above = at.y - combo.height - popup.height
                popup.y = at.y + popup.height > top.height && above >= 0 ? above : at.y
            }
            popup.visible = true
            combo.forceActiveFocus()
        }
    }
    function closePopup() {
        popup.visible = false
    }
    function choose(row) {
        closePopup()
        if (row >= 0 && row < list.count)
            combo.index = row
    }

    onIndexChanged: combo.activated(combo.index)
    // The list floats over the window's content: it goes when the box is
    // hidden (another page shows) or the window goes.
    onVisibleChanged: if (!visible) combo.closePopup()
    Connections {
        target: combo.Window.window
        function onVisibleChanged() {
            if (!combo.Window.window.visible)
                combo.closePopup()
        }
        // Another window taking the focus closes the list too.
        function onActiveChanged() {
            if (!combo.Window.window.active)
                combo.closePopup()
        }
    }

    // Escape with the list open belongs to the list, not to the window's
    // own Escape (which closes the window).
    Keys.onShortcutOverride: event.accepted = event.key === Qt.Key_Escape && popup.visible
    Keys.onPressed: {
        if (event.key === Qt.Key_Down) {
            if (combo.index < list.count - 1)
                combo.index = combo.index + 1
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            if (combo.index > 0)
                combo.index = combo.index - 1
            event.accepted = true
        } else if ((event.key === Qt.Key_Space && !typingPause.running) || event.key === Qt.Key_Return
                   || event.key === Qt.Key_Enter) {
            // (A space typed within a word is part of what is looked for.)
            popup.visible ? combo.closePopup() : combo.openPopup()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && popup.visible) {
            combo.closePopup()
            event.accepted = true
        } else if (event.text.length > 0 && event.text >= " "
                   && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
            // Letters typed find a row by its text; those typed within a
            // second of each other make one word.
            combo.typed = typingPause.running ? combo.typed + event.text : event.text
            typingPause.restart()
            var row = combo.findRow(combo.typed)
            if (row >= 0)
                combo.index = row
            event.accepted = true
        }
    }

    // What was typed to find a row, while typing goes on.
    property string typed: ""
    Timer {
        id: typingPause
        objectName: "typingPause"
        interval: 1000
    }
    // The first row whose text begins with `text` (case aside), from the
    // chosen row on, so that typing a row's first letter again moves on
    // to the next row that begins with it; -1 when none does.
    function findRow(text) {
        var wanted = text.toLowerCase()
        var count = list.count
        var from = wanted.length === 1 ? combo.index + 1 : combo.index
        for (var step = 0; step < count; ++step) {
            var row = (from + step) % count
            if (rowText(row).toLowerCase().indexOf(wanted) === 0)
                return row
        }
        return -1
    }
    // A row's text as the list shows it, read from the model.
    function rowText(row) {
        var model = combo.model
        var entry = !model ? undefined : model.get ? model.get(row) : model.length !== undefined ? model[row] : undefined
        if (entry === undefined || entry === null)
            return ""
        if (combo.textRole.length > 0)
            return entry[combo.textRole] !== undefined ? String(entry[combo.textRole]) : ""
        return String(entry)
    }

    Rectangle {
        id: box
        anchors.fill: parent
        color: popup.visible || combo.activeFocus ? styleManager.dropdownFocusColor
             : boxArea.containsMouse ? styleManager.dropdownHoverColor : styleManager.dropdownColor
        border.color: styleManager.dropdownBorderColor
        opacity: combo.enabled ? 1.0 : styleManager.disabledStyle.controlOpacity

        Text {
            anchors.left: parent.left
            anchors.right: arrow.left
            anchors.leftMargin: 6
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: combo.currentText
            // Rows are shown as written, whatever they hold (a voice's name
            // comes from the speech engine).
            textFormat: Text.PlainText
            color: combo.textColor
            horizontalAlignment: combo.textAlign
            elide: Text.ElideRight
            font.family: styleManager.condensedFont
            font.pointSize: styleManager.baseFontSize
        }
        Text {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: "\u25BE"
            color: styleManager.comboboxArrowColor
        }
        MouseArea {
            id: boxArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: popup.visible ? combo.closePopup() : combo.openPopup()
            DToolTip {
                text: combo.toolTip
            }
        }
    }

    // While the list is open, a click anywhere else in the window only
    // closes the list: the click does not reach what lies under it.
    MouseArea {
        id: shield
        visible: popup.visible
        z: 999
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        acceptedButtons: Qt.AllButtons
        onPressed: combo.closePopup()
    }

    Rectangle {
        id: popup
        visible: false
        z: 1000
        y: combo.height
        width: combo.width
        height: Math.min(list.count, combo.maximumRows) * combo.rowHeight + 2
        color: styleManager.dropdownColor
        border.color: styleManager.dropdownBorderColor

        ListView {
            id: list
            objectName: "comboList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: combo.model
            currentIndex: combo.index
            boundsBehavior: Flickable.StopAtBounds
            // A new or reset model (the rows retranslated after a language
            // switch, say) puts the view back on its first row; the box
            // keeps showing the chosen one.
            function followIndex() {
                if (currentIndex !== combo.index)
                    currentIndex = Qt.binding(function() { return combo.index })
            }
            onModelChanged: followIndex()
            onCountChanged: followIndex()
            delegate: Rectangle {
                readonly property string itemText: {
                    if (combo.textRole.length > 0)
                        return model[combo.textRole] !== undefined ? String(model[combo.textRole]) : ""
                    if (model.modelData !== undefined)
                        return String(model.modelData)
                    return model.display !== undefined ? String(model.display) : ""
                }
                width: list.width
                height: combo.rowHeight
                color: rowArea.containsMouse ? styleManager.dropdownHoverColor
                     : index === combo.index ? styleManager.dropdownFocusColor : "transparent"
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: combo.textAlign
                    text: parent.itemText
                    textFormat: Text.PlainText
                    color: combo.textColor
                    elide: Text.ElideRight
                    font.family: styleManager.condensedFont
                    font.pointSize: styleManager.baseFontSize
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: combo.choose(index)
                }
            }
        }
    }
}
