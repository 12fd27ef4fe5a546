// ServiceHooks: what the voice service and the web client ask of the built-in realm and the local user.

#include "servicehooks.h"

#include "conversation.h"
#include "localuser.h"
#include "realmuserinterface.h"
#include "tavriidentityrealm.h"

VoiceManager::Hooks ServiceHooks::voice()
{
    VoiceManager::Hooks hooks;
    hooks.hasVoice = [](const QString &uri) {
        const Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(uri);
        return conversation && conversation->getVoiceState() == Conversation::VoiceEnabled;
    };
    hooks.userNotOffline = [](const QString &uri) {
        Tavri::RealmUserInterface *user = TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(uri);
        return user && user->getPresenceState() != Tavri::RealmUserInterface::Offline;
    };
    hooks.stopParticipantPolling = [](const QString &uri) {
        if (Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(uri))
            conversation->stopPendingTimer();
    };
    hooks.localAudio = &ServiceHooks::localAudio;
    return hooks;
}

QSocialManager::Hooks ServiceHooks::social()
{
    using Stage = QSocialManager::LoginStage;
    QSocialManager::Hooks hooks;
    hooks.loginStage = [] {
        switch (LocalUser::getLocalUser()->getLoginState()) {
        case LocalUser::LoggingIn:
            return Stage::LoggingIn;
        case LocalUser::LoggingInVoice:
        case LocalUser::LoggedIn:
            return Stage::LoggedIn;
        case LocalUser::LoggingOut:
            return Stage::LoggingOut;
        default:
            return Stage::Other;
        }
    };
    hooks.ownUri = [] { return LocalUser::getLocalUser()->getSipURI(); };
    return hooks;
}

CallSessionStat::LocalAudio ServiceHooks::localAudio()
{
    CallSessionStat::LocalAudio audio;
    if (const LocalUser *user = LocalUser::getLocalUser()) {
        audio.volumeAdjust = user->getVolumeAdjust();
        audio.speakerAdjust = user->getSpeakerVolumeAdjust();
        audio.vadNoiseFloor = user->getVadNoiseFloor();
        audio.vadSensitivity = user->getVadSensitivity();
        audio.vadHangoverSecs = user->getVadHangoverSecs();
        audio.globalMuted = user->getGlobalMuted();
        audio.audioEnabled = user->getAudioEnabled();
    }
    return audio;
}
