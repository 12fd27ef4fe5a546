// The program's own icon, in the sizes of the desktop's icon theme.

#include "programicon.h"

#include "programiconengine.h"

QStringList ProgramIcon::pictures()
{
    return {QStringLiteral(":/textures/app_icon_16.png"),  QStringLiteral(":/textures/app_icon_32.png"),
            QStringLiteral(":/textures/app_icon_48.png"),  QStringLiteral(":/textures/app_icon_64.png"),
            QStringLiteral(":/textures/app_icon_128.png"), QStringLiteral(":/textures/app_icon_256.png")};
}

QIcon ProgramIcon::icon()
{
    QList<QPixmap> loaded;
    for (const QString &path : pictures())
        loaded.append(QPixmap(path));
    return QIcon(new ProgramIconEngine(loaded));
}
