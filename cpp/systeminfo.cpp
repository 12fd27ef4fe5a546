// SystemInfo: the computer's manufacturer and model, for the reports that the post-call survey and the report-issue
// window send.

#include "systeminfo.h"

SystemInfo::SystemInfo(QObject *parent)
    : QObject(parent)
{
}

SystemInfo::~SystemInfo() = default;
