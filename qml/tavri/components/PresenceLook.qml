// The look of a presence state wherever the program shows one: the name of
// the group it shows as, the colour of its bubble and the picture of its
// dot. The states are RealmUser's: online, chatty and in a game show as
// online; away and extended away as away; do not disturb as busy; anything
// else (offline, unknown, or -1 for no state) as offline. The colours are
// the style's, given by the caller, as each window has its own style object.
pragma Singleton

import QtQuick 2.15
import RealmUser 1.0

QtObject {
    function name(state) {
        switch (state) {
        case RealmUser.Online:
        case RealmUser.Chatty:
        case RealmUser.InGame:
            return "online"
        case RealmUser.Away:
        case RealmUser.ExtendedAway:
            return "away"
        case RealmUser.DoNotDisturb:
            return "busy"
        default:
            return "offline"
        }
    }

    function color(state, style) {
        var group = name(state)
        return group === "online" ? style.presenceOnlineColor
             : group === "away" ? style.presenceAwayColor
             : group === "busy" ? style.presenceBusyColor : style.presenceOfflineColor
    }

    // There is no busy dot: busy shows the offline one.
    function texture(state) {
        var group = name(state)
        return group === "online" ? "qrc:/textures/user_online_9px-01.png"
             : group === "away" ? "qrc:/textures/user_away_9px-01.png"
             : "qrc:/textures/user_offline_9px-01.png"
    }

    // The local user's own dot: the state the user's peers see, as the
    // presence is published to them. Offline (appearing offline) shows
    // offline; away, extended away and do not disturb reach them as away;
    // every other state reaches them as online.
    function ownTexture(state) {
        switch (state) {
        case RealmUser.Offline:
            return texture(RealmUser.Offline)
        case RealmUser.Away:
        case RealmUser.ExtendedAway:
        case RealmUser.DoNotDisturb:
            return texture(RealmUser.Away)
        default:
            return texture(RealmUser.Online)
        }
    }
}
