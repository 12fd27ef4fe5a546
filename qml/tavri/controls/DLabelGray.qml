// A dimmed label for notes and secondary text.

import QtQuick 2.15

DLabel {
    color: styleManager.labelGrayTextColor
    fontSize: styleManager.smallFontSize
}
