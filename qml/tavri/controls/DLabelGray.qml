// A dimmed label for notes and secondary text.

import QtQuick 2.5

DLabel {
    color: styleManager.labelGrayTextColor
    fontSize: styleManager.smallFontSize
}
