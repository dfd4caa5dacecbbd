#pragma once
// The program's icon for its windows and the desktop: the build's drawings of the About logo
// at the sizes desktops ask for (16 to 256 pixels), read only when a size is first shown.
#include <QIcon>

QIcon ProgramIcon();
