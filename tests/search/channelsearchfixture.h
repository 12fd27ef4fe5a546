#pragma once

// The channel search tests' start and end: the program's shell with the web
// fake, signed in (the web client handles answers only while the user is),
// and at the end signed out with the search window gone.

#include "findchannels.h"
#include "shellfixture.h"
#include "signedinuser.h"
#include "socialmanager.h"

#include <QCoreApplication>
#include <QEvent>

namespace searchtest {

// The web fake of the started shell; null when the sign-in failed.
inline FakeWebService *startSignedIn()
{
    FakeWebService *web = shelltest::start();
    if (!web || !QSocialManager::getInstance()
        || !signedin::signIn(*web, signedin::defaultUri(), signedin::LoginRequest::HeldOpen))
        return nullptr;
    return web;
}

inline void stop(FakeWebService *&web)
{
    signedin::signOut();
    if (FindChannels::getInstance()->window())
        FindChannels::getInstance()->hideChannelSearch();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete web;
    web = nullptr;
}

} // namespace searchtest
