// ShellRequests: the one object through which the layers below the
// application shell ask it for something.

#include "shellrequests.h"

ShellRequests *ShellRequests::instance()
{
    // Made on first use and gone at the process's end, after the application
    // object: its connections to the application go with that object.
    static ShellRequests requests;
    return &requests;
}
