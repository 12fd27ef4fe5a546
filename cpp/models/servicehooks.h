#pragma once

// ServiceHooks: what the voice service and the web client ask of the layers
// above them - the built-in realm's conversations and users, the local
// user's login, address and audio settings - in the form their maker hands
// it to them once (VoiceManager::setHooks, QSocialManager::setHooks), so that
// neither service reaches up to those layers itself.
//
// Each hook reads the realm and the local user at its use, through
// TavriIdentityRealm::getInstance() and LocalUser::getLocalUser(), which make
// them on demand: the services neither hold them nor need them made first.
// GUI thread only.

#include "callsessionstat.h"
#include "socialmanager.h"
#include "voicemanager.h"

class ServiceHooks
{
public:
    // The built-in realm's conversations and users and the local user's
    // audio settings, for the voice service.
    static VoiceManager::Hooks voice();
    // The local user's login stage and address, for the web client.
    static QSocialManager::Hooks social();
    // The local user's audio settings now, as a call statistics sample keeps
    // them.
    static CallSessionStat::LocalAudio localAudio();
};
