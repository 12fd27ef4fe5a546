// A slider in the style's colours, with a tool tip.

import QtQuick 2.15
import QtQuick.Controls 1.4

Slider {
    id: slider
    property string toolTip: ""
    style: DSliderStyle {}
    DToolTip {
        text: slider.toolTip
    }
}
