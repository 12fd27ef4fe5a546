// The keyboard walk of a list whose rows come in blocks: a contact group's
// title and its contacts, a recent entry and its participants. Each delegate
// of the list is a FocusScope with keyRows(), its rows on show in order, and
// each row has choose(), what a click on it does. The row the keys act on
// holds the focus inside its delegate, so the list comes back to it after
// Tab has been elsewhere.
.pragma library

// Whether the key presses the control that has the keyboard, as a click on
// it does: Enter, Return or Space.
function presses(event) {
    return event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
}

function rowsOf(item) {
    return item && item.keyRows ? item.keyRows() : []
}

function focusedSlot(rows) {
    for (var i = 0; i < rows.length; ++i) {
        if (rows[i].focus)
            return i
    }
    return -1
}

// Scrolls the list just enough to show `row` whole.
function reveal(list, row) {
    var top = row.mapToItem(list.contentItem, 0, 0).y
    if (top < list.contentY)
        list.contentY = top
    else if (top + row.height > list.contentY + list.height)
        list.contentY = top + row.height - list.height
}

function focusRow(list, row) {
    row.forceActiveFocus()
    reveal(list, row)
}

// Moves the keys' row by `delta` (1 down, -1 up), on into the next block
// where a block ends; at either end of the list it stays.
function step(list, delta) {
    var start = list.currentIndex
    var index = start
    var rows = rowsOf(list.currentItem)
    var slot = focusedSlot(rows)
    slot = slot < 0 && delta < 0 ? rows.length - 1 : slot + delta
    while (slot < 0 || slot >= rows.length) {
        index += delta
        if (index < 0 || index >= list.count) {
            list.currentIndex = start
            return false
        }
        list.currentIndex = index
        rows = rowsOf(list.currentItem)
        slot = delta > 0 ? 0 : rows.length - 1
    }
    focusRow(list, rows[slot])
    return true
}

// The list took the keyboard: the row picked last, else the first row.
function entered(list) {
    if (list.count === 0)
        return
    if (list.currentIndex < 0)
        list.currentIndex = 0
    var rows = rowsOf(list.currentItem)
    var slot = focusedSlot(rows)
    if (slot >= 0)
        focusRow(list, rows[slot])
    else if (rows.length > 0)
        focusRow(list, rows[0])
    else
        step(list, 1)
}

// Enter: acts on the keys' row as a click on it does.
function choose(list) {
    var rows = rowsOf(list.currentItem)
    var slot = focusedSlot(rows)
    if (slot >= 0 && rows[slot].activeFocus)
        rows[slot].choose()
}
