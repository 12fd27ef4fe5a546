// A pop-up menu in the style's menu colours.

import QtQuick 2.15
import QtQuick.Controls 1.4

Menu {
    style: DMenuStyle {}
}
