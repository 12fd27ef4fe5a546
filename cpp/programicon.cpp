// The program's own icon, in the sizes of the desktop's icon theme.

#include "programicon.h"

QStringList ProgramIcon::pictures()
{
    return {QStringLiteral(":/textures/app_icon_16.png"),  QStringLiteral(":/textures/app_icon_32.png"),
            QStringLiteral(":/textures/app_icon_48.png"),  QStringLiteral(":/textures/app_icon_64.png"),
            QStringLiteral(":/textures/app_icon_128.png"), QStringLiteral(":/textures/app_icon_256.png")};
}

QIcon ProgramIcon::icon()
{
    QIcon icon;
    for (const QString &path : pictures())
        icon.addFile(path);
    return icon;
}
