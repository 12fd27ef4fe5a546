// A scroll view with the style's scroll bars.

import QtQuick 2.15
import QtQuick.Controls 1.4

ScrollView {
    style: DScrollViewStyle {}
}
