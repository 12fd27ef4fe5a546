// A window message in the shape the native event filter of a Windows build receives, so that filters keep one code
// path.

#include "nativemessage.h"

namespace host {

QByteArray NativeMessage::eventType()
{
    return QByteArrayLiteral("windows_generic_MSG");
}

} // namespace host
