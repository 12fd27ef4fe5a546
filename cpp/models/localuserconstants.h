#pragma once

// The presence a user signs in with before choosing one, and the address form
// of a permanent channel, shared by LocalUser's source files.

#include "realmuserinterface.h"

#include <QString>

// The presence chosen last, before the user has chosen one.
constexpr int kDefaultPresence = Tavri::RealmUserInterface::Online;

const QString kChannelURIPrefix = QStringLiteral("sip:confctl-");
