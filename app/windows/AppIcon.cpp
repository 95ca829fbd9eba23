/*
 * Builds one icon from four PNGs held as Qt resources.
 */
#include "AppIcon.h"

QIcon LoadAppIcon()
{
    QIcon icon;
    for (const int nSize : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/pairwick/icons/pairwick-%1.png").arg(nSize), QSize(nSize, nSize));
    return icon;
}
