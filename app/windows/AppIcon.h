#pragma once

#include <QIcon>

// The application icon (resource 128): the drawn sizes 16, 32, 48 and 256
// pixels, so no size is scaled from another.
QIcon LoadAppIcon();
