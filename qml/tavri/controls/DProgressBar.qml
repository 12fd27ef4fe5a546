// A progress bar in the style's colours.

import QtQuick 2.15
import QtQuick.Controls 1.4

ProgressBar {
    style: DProgressBarStyle {}
}
