// A tab view in the style's tab colours.

import QtQuick 2.15
import QtQuick.Controls 1.4

TabView {
    style: DTabViewStyle {}
}
