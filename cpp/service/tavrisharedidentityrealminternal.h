#pragma once

// What TavriSharedIdentityRealm's source files share: short names for a
// request and an output, and the mask for secrets in the log.

#include "tavrisharedidentityrealm.h"

#include <QString>

namespace {

using Request = TavriSharedIdentityRealmRequest;
using Output = TavriSharedIdentityRealmOutput;

const QString kHidden = QStringLiteral("<hidden>");

inline QString hidden(const QString &secret)
{
    return secret.isEmpty() ? QString() : kHidden;
}

} // namespace
