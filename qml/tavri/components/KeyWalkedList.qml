// A main frame pane's list whose rows come in blocks (a contact group's
// title and its contacts, a recent entry and its participants), walked with
// the keys as keyrows.js describes: each delegate is a FocusScope with
// keyRows(), and each row has choose(). Reached with Tab while it has rows:
// the arrows walk the rows on show, and Enter acts on the row as a click
// does. It scrolls as the panes' lists do, within its bounds.

import QtQuick 2.15
import "keyrows.js" as KeyRows

ListView {
    id: list

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    maximumFlickVelocity: 500
    activeFocusOnTab: count > 0 || activeFocus
    highlightFollowsCurrentItem: false
    onActiveFocusChanged: if (activeFocus) KeyRows.entered(list)
    Keys.onUpPressed: KeyRows.step(list, -1)
    Keys.onDownPressed: KeyRows.step(list, 1)
    Keys.onReturnPressed: KeyRows.choose(list)
    Keys.onEnterPressed: KeyRows.choose(list)
}
