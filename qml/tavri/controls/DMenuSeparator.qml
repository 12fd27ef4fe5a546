// A line between groups of menu entries.

import QtQuick 2.15
import QtQuick.Controls 1.4

MenuSeparator {
}
